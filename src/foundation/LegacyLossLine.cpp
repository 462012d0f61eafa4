#include "foundation/LegacyLossLine.h"

#include "foundation/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QChar kOpen(u'“');
const QChar kClose(u'”');

// `text` split at `separator` where it lies outside a name: a name may hold anything.
QStringList outsideNames(const QString& text, const QString& separator)
{
    QStringList pieces;
    qsizetype start = 0;
    bool inName = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at) == kOpen) {
            inName = true;
        } else if (text.at(at) == kClose) {
            inName = false;
        } else if (!inName && QStringView(text).sliced(at).startsWith(separator)) {
            pieces.append(text.mid(start, at - start));
            start = at + separator.size();
            at = start - 1;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

// The names a part of the sentence gives, each up to its closing mark or, where a cut took that,
// the end.
QStringList namesIn(const QString& part)
{
    QStringList names;
    for (qsizetype open = part.indexOf(kOpen); open >= 0; open = part.indexOf(kOpen, open + 1)) {
        const qsizetype close = part.indexOf(kClose, open + 1);
        if (const QString name = part.mid(open + 1, close < 0 ? -1 : close - open - 1); !Text::showsNothing(name))
            names.append(name);
        if (close < 0)
            break;
        open = close;
    }
    return names;
}

// A count the words give (digits only), read as a stored count is: past kMostCounted, as it.
qsizetype countIn(const QRegularExpressionMatch& match)
{
    if (!match.hasMatch())
        return 0;
    bool fits = false;
    const qint64 count = match.captured(1).toLongLong(&fits);
    return fits ? std::min(count, qint64(LossRecord::kMostCounted)) : LossRecord::kMostCounted;
}

// Counts the sentence into `record`, never past `count`, the line's own total: a name holds
// anything, closing marks and counts too, and can make words of a kind it is not.
void countInto(LossRecord& record, const QString& what, qsizetype count)
{
    static const QRegularExpression settings(QStringLiteral("^(\\d+) (?:other )?settings?$"));
    static const QRegularExpression added(QStringLiteral("^(\\d+) added or changed"));
    static const QRegularExpression removed(QStringLiteral("(?:^|, )(\\d+) removed$"));
    qsizetype left = count;
    const auto take = [&left](qsizetype said) {
        const qsizetype taken = std::min(said, left);
        left -= taken;
        return taken;
    };
    for (const QString& part : outsideNames(what, QStringLiteral("; "))) {
        if (const QRegularExpressionMatch match = settings.match(part); match.hasMatch()) {
            if (const qsizetype values = take(countIn(match)); values > 0)
                record.add({LossRecord::Of::Settings, {}, values, 0, {}});
            continue;
        }
        const qsizetype colon = part.indexOf(QStringLiteral(": "));
        if (colon <= 0 || part.left(colon).contains(kOpen))
            continue;
        const QString said = part.mid(colon + 2);
        const QRegularExpressionMatch put = added.match(said);
        const QRegularExpressionMatch gone = removed.match(said);
        const qsizetype putCount = take(countIn(put));
        const qsizetype goneCount = take(countIn(gone));
        if (putCount + goneCount > 0)
            record.add({LossRecord::Of::List, part.left(colon), putCount, goneCount, namesIn(said)});
    }
}

} // namespace

std::optional<LossRecord> LegacyLossLine::read(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 4)
        return std::nullopt;
    bool counted = false;
    LossRecord record;
    record.at = QDateTime::fromString(QString::fromUtf8(fields[0]), Qt::ISODateWithMs);
    const qsizetype count = std::min(fields[1].toLongLong(&counted), qint64(LossRecord::kMostCounted));
    if (!record.at.isValid() || !counted || count < 0)
        return std::nullopt;
    record.reasons = {QString::fromUtf8(fields[2])};
    // A sentence the note cut for room lost its later kinds: the line's count still holds them.
    countInto(record, QString::fromUtf8(fields[3]), count);
    if (const qsizetype untold = count - record.count(); untold > 0)
        record.add({LossRecord::Of::Unknown, {}, untold, 0, {}});
    record.bound();
    return record;
}
