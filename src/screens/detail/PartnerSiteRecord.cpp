/*
 * Turns a partner-site record into a WallpaperModel: a key from the record's id (an unusable id
 * throws), a cleaned and shortened title, parsed URLs, and the size, resolution and duration
 * written the app's way, the raw text kept where it cannot be read.
 */
#include "screens/detail/PartnerSiteRecord.h"

#include "foundation/AppError.h"
#include "foundation/Text.h"
#include "model/MediaFactsText.h"
#include "model/PartnerSiteKey.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

namespace {
constexpr qsizetype kLongestTitle = 35;

// Empty text or a URL that fails strict parsing gives no URL.
std::optional<QUrl> parsed(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}
} // namespace

// Drops the noise words in any case: "Ocean Live Wallpaper 4K" becomes "Ocean".
QString PartnerSiteRecord::cleanTitle(const QString& title)
{
    static const QSet<QString> kNoise{QStringLiteral("wallpaper"), QStringLiteral("live"), QStringLiteral("4k"),
        QStringLiteral("hd"), QStringLiteral("8k")};
    QStringList kept;
    for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!kNoise.contains(word.toLower()))
            kept.append(word);
    }
    return Text::trimmedSpaces(kept.join(QLatin1Char(' ')));
}

std::optional<QString> PartnerSiteRecord::durationText(std::optional<qint64> seconds)
{
    // A missing or negative duration gives no text.
    if (!seconds || *seconds < 0)
        return std::nullopt;
    return MediaFactsText::duration(*seconds);
}

bool PartnerSiteRecord::is4k(const std::optional<QString>& resolution)
{
    // Both numbers may appear anywhere in the text, so "3840x2160" and "2160x3840" both count.
    return resolution && resolution->contains(QLatin1String("3840")) && resolution->contains(QLatin1String("2160"));
}

WallpaperModel PartnerSiteRecord::make(const GravelnookData& record, const std::optional<QString>& resolution,
    const std::optional<QString>& duration)
{
    const std::optional<qint64> key = PartnerSiteKey::key(record.id);
    if (!key)
        throw MessageError(
            QCoreApplication::translate("PartnerSiteRecord", "The partner site sent a wallpaper number that cannot be used: %1")
                .arg(record.id));
    WallpaperModel model;
    model.id = QUuid::createUuid();
    model.key = key;
    const QString cleaned = cleanTitle(record.title);
    // A title made only of noise words falls back to the raw title; either is cut to 35
    // characters.
    model.title = Text::truncated(cleaned.isEmpty() ? record.title : cleaned, kLongestTitle);
    model.category = record.category;
    // The thumbnail serves as both image and poster, the preview as both video and HD preview.
    model.imageUrl = model.posterUrl = parsed(record.thumbnailUrl);
    model.videoUrl = model.previewhdUrl = parsed(record.previewUrl);
    model.masterUrl = parsed(record.videoUrl);
    // Written the partner's way; the chips show every record's facts one way.
    model.resolution = resolution;
    if (resolution)
        model.resolution = MediaFactsText::resolution(*resolution).value_or(*resolution);
    // A size that cannot be read as megabytes is kept as sent.
    model.fileSize = MediaFactsText::megabytes(record.fileSize).value_or(record.fileSize);
    model.duration = duration;
    model.is_4k = is4k(resolution);
    model.isFromGravelnook = true;
    return model;
}
