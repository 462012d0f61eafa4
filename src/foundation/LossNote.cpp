#include "foundation/LossNote.h"

#include "foundation/TakenRoom.h"
#include "foundation/Text.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString notePath(const QString& databasePath) { return databasePath + QLatin1String(LossNote::kSuffix); }

// The lines noted: the text before the first zero.
QByteArray notedText(int fd)
{
    QByteArray bytes(LossNote::kBytes, '\0');
    const ssize_t read = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.truncate(std::max<ssize_t>(read, 0));
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return bytes;
}

// The loss a line of the note tells; nothing where it is no such line.
std::optional<LossNote::Loss> lossOf(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 4)
        return std::nullopt;
    bool counted = false;
    LossNote::Loss loss{QDateTime::fromString(QString::fromUtf8(fields[0]), Qt::ISODateWithMs), fields[1].toLongLong(&counted),
        QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3])};
    if (!loss.at.isValid() || !counted)
        return std::nullopt;
    return loss;
}

// The note as the store keeps it: its room all zeros, or lines of losses, the first one whole,
// and zeros after the last. A file of the user's under its name (a text, a picture, any file
// that is not all zeros in this shape) is none: it is neither read nor written.
bool isNote(const QByteArray& bytes)
{
    // A note its lines fill to the last byte has no zeros.
    const qsizetype zero = bytes.indexOf('\0');
    const qsizetype end = zero < 0 ? bytes.size() : zero;
    if (bytes.count('\0') != bytes.size() - end)
        return false;
    const qsizetype firstEnd = bytes.indexOf('\n');
    return end == 0 || (firstEnd >= 0 && firstEnd < end && lossOf(bytes.left(firstEnd)));
}

int openNote(const QString& databasePath, int flags) { return TakenRoom::openTaken(notePath(databasePath), flags, LossNote::kBytes, isNote); }

bool writeAll(int fd, const QByteArray& bytes, qint64 at)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, bytes.size() - done, at + done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// A field of a line: tabs and line ends would split it.
QByteArray field(const QString& text)
{
    QString flat = text;
    flat.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ').remove(QChar(0));
    return flat.toUtf8();
}

// `text` cut to at most `bytes` bytes of UTF-8, between two characters, marked as cut.
QByteArray shortened(const QByteArray& text, qsizetype bytes)
{
    if (text.size() <= bytes)
        return text;
    const QByteArray mark = QStringLiteral("…").toUtf8();
    qsizetype end = std::max<qsizetype>(bytes - mark.size(), 0);
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    return end == 0 ? QByteArray() : text.left(end) + mark;
}

// What a stored record is called by the user: a wallpaper's title, a playlist's name, as it goes
// inside a sentence (one line, isolated); empty where it shows nothing.
QString calledOf(const QByteArray& record)
{
    const QJsonObject object = QJsonDocument::fromJson(record).object();
    QString called = object.value(QStringLiteral("title")).toString();
    if (called.isEmpty())
        called = object.value(QStringLiteral("name")).toString();
    return Text::showsNothing(called) ? QString() : Text::inSentence(called);
}

// Isolates a cut left open are closed: the words after the loss keep their place.
QByteArray closedIsolates(const QByteArray& text)
{
    const QString words = QString::fromUtf8(text);
    const qsizetype open = words.count(QChar(0x2068)) - words.count(QChar(0x2069));
    return open > 0 ? text + QString(open, QChar(0x2069)).toUtf8() : text;
}

constexpr qsizetype kNamesShown = 5;

// A note's words as a label shows them, whichever version wrote it: an earlier one wrote the
// names raw, so a name's bidi override, escape sequence or bell would reach the sentence. The
// words between the names go on one line, and each name (“…”, or to the end where a cut took
// its closing mark) goes on one line, isolated.
QString readable(const QString& what)
{
    QString shown;
    for (qsizetype at = 0; at < what.size();) {
        const qsizetype open = what.indexOf(u'“', at);
        shown += Text::oneLine(what.mid(at, open < 0 ? -1 : open - at));
        if (open < 0)
            break;
        const qsizetype close = what.indexOf(u'”', open + 1);
        shown += QStringLiteral("“") + Text::inSentence(what.mid(open + 1, close < 0 ? -1 : close - open - 1));
        if (close < 0)
            break;
        shown += QStringLiteral("”");
        at = close + 1;
    }
    return shown;
}

QString tr(const char* text, int count = -1) { return QCoreApplication::translate("LossNote", text, nullptr, count); }

} // namespace

void LossNote::prepare(const QString& databasePath) { TakenRoom::take(notePath(databasePath), kBytes); }

bool LossNote::write(const QString& databasePath, const Loss& loss, qint64* offset)
{
    // Into the room taken beforehand, or into a note made now where nothing stands under its name.
    int fd = openNote(databasePath, O_RDWR);
    if (fd < 0)
        fd = TakenRoom::makeTaken(notePath(databasePath), kBytes);
    if (fd < 0)
        return false;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    const QByteArray noted = notedText(fd);
    const qint64 at = *offset >= 0 && *offset <= noted.size() ? *offset : noted.size();
    const QByteArray head = loss.at.toUTC().toString(Qt::ISODateWithMs).toUtf8() + '\t' + QByteArray::number(loss.count)
        + '\t' + field(loss.reason) + '\t';
    // Room for the isolates a cut closes, three bytes each, is kept.
    const QByteArray full = field(loss.what);
    const qsizetype isolates = QString::fromUtf8(full).count(QChar(0x2068)) * 3;
    if (at + head.size() + 1 + isolates > kBytes)
        return false;
    const QByteArray what = closedIsolates(shortened(full, kBytes - at - head.size() - 1 - isolates));
    const QByteArray line = head + what + '\n';
    // The line this one replaces may have been longer: what is left of it goes.
    const QByteArray rest(std::max<qint64>(noted.size() - at - line.size(), 0), '\0');
    if (!writeAll(fd, line + rest, at) || ::fdatasync(fd) != 0)
        return false;
    *offset = at;
    return true;
}

QList<LossNote::Loss> LossNote::read(const QString& databasePath)
{
    const int fd = openNote(databasePath, O_RDONLY);
    if (fd < 0)
        return {};
    const QByteArray noted = notedText(fd);
    ::close(fd);
    QList<Loss> losses;
    for (const QByteArray& line : noted.split('\n'))
        if (std::optional<Loss> loss = lossOf(line)) {
            loss->reason = Text::oneLine(loss->reason);
            loss->what = readable(loss->what);
            losses.append(*loss);
        }
    return losses;
}

void LossNote::clear(const QString& databasePath, qint64 from)
{
    const int fd = openNote(databasePath, O_RDWR);
    if (fd < 0)
        return;
    const QByteArray noted = notedText(fd);
    if (noted.size() > from && writeAll(fd, QByteArray(noted.size() - from, '\0'), from))
        ::fdatasync(fd);
    ::close(fd);
}

bool LossNote::removeEmpty(const QString& databasePath) { return TakenRoom::giveBack(notePath(databasePath), kBytes); }

QString LossNote::describe(const SettingsChange& change, const QHash<QString, QString>& listNouns)
{
    QStringList lists = change.lists.keys();
    std::sort(lists.begin(), lists.end());
    QStringList parts;
    qsizetype others = change.entries.size();
    for (const QString& list : lists) {
        const SettingsChange::ListChange& rows = change.lists[list];
        const auto noun = listNouns.constFind(list);
        if (noun == listNouns.cend()) {
            others += rows.put.size() + rows.removed.size();
            continue;
        }
        QStringList said;
        if (!rows.put.isEmpty()) {
            // A few names say which; more would not be read.
            QStringList called;
            for (qsizetype row = 0; row < rows.put.size() && called.size() < kNamesShown; ++row)
                if (const QString name = calledOf(rows.put[row].record); !name.isEmpty())
                    called.append(QStringLiteral("“%1”").arg(name));
            if (!called.isEmpty() && rows.put.size() > called.size())
                called.append(tr("%n more", int(rows.put.size() - called.size())));
            said.append(tr("%n added or changed", int(rows.put.size()))
                + (called.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(called.join(QStringLiteral(", ")))));
        }
        if (!rows.removed.isEmpty())
            said.append(tr("%n removed", int(rows.removed.size())));
        parts.append(QStringLiteral("%1: %2").arg(*noun, said.join(QStringLiteral(", "))));
    }
    // Settings alone are settings; beside a list's records, the other ones.
    if (others > 0 && parts.isEmpty())
        parts.append(others == 1 ? tr("1 setting") : tr("%n settings", int(others)));
    else if (others > 0)
        parts.append(others == 1 ? tr("1 other setting") : tr("%n other settings", int(others)));
    return parts.join(QStringLiteral("; "));
}
