/*
 * Reads wallpaper entries from a JSON reply, writes them back as JSON, and turns one into a
 * WallpaperModel for the screens. listFromJson passes each array element to fromJson; an element
 * that throws JsonError is left out and logged, so one bad item does not cost the rest of the
 * list. toJson writes the keys fromJson reads, leaving out the optional ones that are absent, so
 * its output reads back into an equal item. toWallpaperModel builds the asset addresses from the
 * host and the key, and fills the size, resolution and duration texts only when their values fall
 * within the bounds set here.
 */
#include "backend/WallpaperResponseItem.h"

#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "model/MediaFactsText.h"
#include "model/WallpaperAssets.h"

#include <QSet>

#include <mutex>

namespace {
// Binary megabytes: a file_size of 5242880 is shown as 5 MB.
constexpr double kBytesPerMegabyte = 1048576.0;
constexpr qint64 kWidth4k = 3840;
constexpr qint64 kHeight4k = 2160;
// Beyond these no wallpaper video goes: a larger value is a fault of the reply, not a fact.
constexpr qint64 kLargestSide = 16384;
// Upper bound for file_size; its 2^40 is written as a shift to keep the arithmetic in 64 bits.
constexpr qint64 kLargestFileBytes = qint64(1) << 40;
// One week, 604800 seconds; a longer duration is not shown.
constexpr qint64 kLongestSeconds = 7 * 24 * 3600;

// Both ends count: 0 and `largest` itself pass, while any negative value fails.
bool plausible(qint64 value, qint64 largest) { return value >= 0 && value <= largest; }

// The same reply is read again from the response cache and on every refresh: one line per fault.
void logLeftOut(const JsonReader& element, const JsonError& error)
{
    // Kept when the element has no key, or when reading it throws; that error is swallowed, so
    // logging the first fault never raises a second one.
    QString key = QStringLiteral("with an unreadable key");
    try {
        if (const auto value = element.optionalInt64("key"))
            key = QString::number(*value);
    } catch (const JsonError&) {
    }
    const QString message = QStringLiteral("Left out wallpaper %1: %2").arg(key, error.localizedDescription());
    // Function-local statics under a lock: the set of messages already logged lasts as long as the
    // program and is never emptied.
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        std::lock_guard lock(mutex);
        // The message carries the key, so the same fault on two wallpapers gives two lines, while
        // a re-read of the same reply gives none.
        if (logged.contains(message))
            return;
        logged.insert(message);
    }
    logLine(QStringLiteral("⚠️"), QStringLiteral("APIService"), message);
}
} // namespace

WallpaperResponseItem WallpaperResponseItem::fromJson(const JsonReader& json)
{
    WallpaperResponseItem item;
    // A required field that is absent or unreadable throws JsonError, and listFromJson then drops
    // the whole item.
    item.key = json.requiredInt64("key");
    item.title = json.optionalString("title");
    item.downloads = json.requiredInt64("downloads");
    item.creator = json.optionalString("creator");
    item.likes = json.requiredInt64("likes");
    item.categoryId = json.requiredInt64("category_id");
    item.resolutionHeight = json.requiredInt64("resolution_height");
    item.resolutionWidth = json.requiredInt64("resolution_width");
    item.fileSize = json.requiredInt64("file_size");
    item.durationSeconds = json.requiredInt64("duration_seconds");
    item.createdAt = json.requiredString("created_at");
    item.for_lockscreen = json.optionalBool("for_lockscreen");
    return item;
}

QList<WallpaperResponseItem> WallpaperResponseItem::listFromJson(const JsonReader& array)
{
    QList<WallpaperResponseItem> items;
    // Sized for every element; items left out only leave capacity unused.
    items.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const JsonReader element = array.at(i);
        try {
            items.append(fromJson(element));
        } catch (const JsonError& error) {
            logLeftOut(element, error);
        }
    }
    return items;
}

QJsonObject WallpaperResponseItem::toJson() const
{
    using namespace JsonWriter;
    QJsonObject json{
        {QStringLiteral("key"), encode(key)},
        {QStringLiteral("downloads"), encode(downloads)},
        {QStringLiteral("likes"), encode(likes)},
        {QStringLiteral("category_id"), encode(categoryId)},
        {QStringLiteral("resolution_height"), encode(resolutionHeight)},
        {QStringLiteral("resolution_width"), encode(resolutionWidth)},
        {QStringLiteral("file_size"), encode(fileSize)},
        {QStringLiteral("duration_seconds"), encode(durationSeconds)},
        {QStringLiteral("created_at"), createdAt},
    };
    // An absent optional is not written at all, so fromJson reads it back as absent rather than as
    // an empty value.
    insertIfPresent(json, QStringLiteral("title"), title);
    insertIfPresent(json, QStringLiteral("creator"), creator);
    insertIfPresent(json, QStringLiteral("for_lockscreen"), for_lockscreen);
    return json;
}

WallpaperModel WallpaperResponseItem::toWallpaperModel(const std::optional<QString>& host,
    const std::optional<QString>& categoryName) const
{
    using File = WallpaperAssets::File;
    const auto poster = WallpaperAssets::url(host, key, File::Poster);
    WallpaperModel model;
    // A fresh random id on each call: two models of the same item share the key but never the id.
    model.id = QUuid::createUuid();
    model.key = key;
    model.title = title.value_or(QStringLiteral("Live Wallpaper"));
    model.category = categoryName.value_or(QStringLiteral("Category"));
    model.imageUrl = poster;
    model.posterUrl = poster;
    model.videoUrl = WallpaperAssets::url(host, key, File::Preview);
    model.previewhdUrl = WallpaperAssets::url(host, key, File::PreviewHd);
    model.masterUrl = WallpaperAssets::url(host, key, File::Master);
    model.likes = likes;
    model.downloads = downloads;
    model.createdAt = createdAt;
    // Both sides must pass: a 20000x1080 reply shows no resolution at all, while 0x0 still passes.
    if (plausible(resolutionWidth, kLargestSide) && plausible(resolutionHeight, kLargestSide))
        model.resolution = MediaFactsText::resolution(resolutionWidth, resolutionHeight);
    if (plausible(fileSize, kLargestFileBytes))
        model.fileSize = MediaFactsText::megabytes(static_cast<double>(fileSize) / kBytesPerMegabyte);
    if (plausible(durationSeconds, kLongestSeconds))
        model.duration = MediaFactsText::duration(durationSeconds);
    // Compared on the raw values, so only exactly 3840x2160 counts; a portrait 2160x3840 does not.
    model.is_4k = resolutionWidth == kWidth4k && resolutionHeight == kHeight4k;
    model.isFromGravelnook = false;
    // An item without for_lockscreen counts as not meant for the lock screen.
    model.forLockscreen = for_lockscreen.value_or(false);
    return model;
}
