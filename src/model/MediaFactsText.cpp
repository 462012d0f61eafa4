/*
 * Writes the resolution, size and length shown in fact chips in one form. The numeric overloads
 * format directly. The text overloads parse another source's wording with a regular expression and
 * hand the parsed numbers to those same numeric overloads, so both paths end in the same form.
 */
#include "model/MediaFactsText.h"

#include "foundation/Text.h"

#include <QRegularExpression>

QString MediaFactsText::resolution(int width, int height) { return QStringLiteral("%1×%2").arg(width).arg(height); }

QString MediaFactsText::megabytes(double megabytes) { return Text::format("%.0fMB", megabytes); }

QString MediaFactsText::duration(qint64 seconds)
{
    // Minutes are never folded into hours: 90 seconds gives "1:30", and 5400 seconds gives
    // "90:00".
    return Text::format("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QString MediaFactsText::duration(const QString& written)
{
    // Only the earlier "m:ss" followed by "s" is rewritten: "0:04s" becomes "0:04", while "1:05"
    // or "4s" pass unchanged.
    static const QRegularExpression kEarlier(QStringLiteral("^(\\d+:\\d{2})s$"));
    const QRegularExpressionMatch match = kEarlier.match(written);
    return match.hasMatch() ? match.captured(1) : written;
}

std::optional<QString> MediaFactsText::resolution(const QString& written)
{
    static const QRegularExpression kPair(QStringLiteral("^\\s*(\\d{1,6})\\s*[x×X*]\\s*(\\d{1,6})\\s*$"));
    const QRegularExpressionMatch match = kPair.match(written);
    if (!match.hasMatch())
        return std::nullopt;
    return resolution(match.captured(1).toInt(), match.captured(2).toInt());
}

std::optional<QString> MediaFactsText::megabytes(const QString& written)
{
    // Commas between groups of three digits separate thousands ("1,536 MB"); a comma otherwise
    // is a decimal comma ("18,6 MB").
    static const QRegularExpression kSize(
        QStringLiteral("^\\s*(?:(\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?)|(\\d+(?:[.,]\\d+)?))\\s*(B|KB|MB|GB|KiB|MiB|GiB)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kSize.match(written);
    if (!match.hasMatch())
        return std::nullopt;
    // Group 1 is the thousands form, so "1,536 MB" reads as 1536; group 2 turns "18,6" into 18.6.
    const double value = match.hasCaptured(1) ? match.captured(1).remove(u',').toDouble()
                                              : match.captured(2).replace(u',', u'.').toDouble();
    const QString unit = match.captured(3).toUpper();
    double factor = 1; // a bare number is taken as megabytes, as the catalogue sends it
    // KB and KiB both divide by 1024, and GB and GiB multiply by it: "900 KB" is about 0.88 MB and
    // rounds to "1MB".
    if (unit == QLatin1String("B"))
        factor = 1.0 / (1024 * 1024);
    else if (unit.startsWith(u'K'))
        factor = 1.0 / 1024;
    else if (unit.startsWith(u'G'))
        factor = 1024;
    return megabytes(value * factor);
}
