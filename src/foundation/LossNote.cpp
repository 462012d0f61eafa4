#include "foundation/LossNote.h"

#include "foundation/TakenRoom.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray notePath(const QString& databasePath) { return QFile::encodeName(databasePath + QLatin1String(LossNote::kSuffix)); }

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

// What a stored record is called by the user: a wallpaper's title, a playlist's name.
QString calledOf(const QByteArray& record)
{
    const QJsonObject object = QJsonDocument::fromJson(record).object();
    const QString title = object.value(QStringLiteral("title")).toString();
    return title.isEmpty() ? object.value(QStringLiteral("name")).toString() : title;
}

constexpr qsizetype kNamesShown = 5;

QString tr(const char* text, int count = -1) { return QCoreApplication::translate("LossNote", text, nullptr, count); }

} // namespace

void LossNote::prepare(const QString& databasePath) { TakenRoom::take(databasePath + QLatin1String(kSuffix), kBytes); }

bool LossNote::write(const QString& databasePath, const Loss& loss, qint64* offset)
{
    const int fd = TakenRoom::openOwn(notePath(databasePath), O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    const QByteArray noted = notedText(fd);
    const qint64 at = *offset >= 0 && *offset <= noted.size() ? *offset : noted.size();
    const QByteArray head = loss.at.toUTC().toString(Qt::ISODateWithMs).toUtf8() + '\t' + QByteArray::number(loss.count)
        + '\t' + field(loss.reason) + '\t';
    if (at + head.size() + 1 > kBytes)
        return false;
    const QByteArray what = shortened(field(loss.what), kBytes - at - head.size() - 1);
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
    const int fd = TakenRoom::openOwn(notePath(databasePath), O_RDONLY);
    if (fd < 0)
        return {};
    const QByteArray noted = notedText(fd);
    ::close(fd);
    QList<Loss> losses;
    for (const QByteArray& line : noted.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            continue;
        bool counted = false;
        Loss loss{QDateTime::fromString(QString::fromUtf8(fields[0]), Qt::ISODateWithMs), fields[1].toLongLong(&counted),
            QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3])};
        if (loss.at.isValid() && counted)
            losses.append(loss);
    }
    return losses;
}

void LossNote::clear(const QString& databasePath, qint64 from)
{
    const int fd = TakenRoom::openOwn(notePath(databasePath), O_RDWR);
    if (fd < 0)
        return;
    const QByteArray noted = notedText(fd);
    if (noted.size() > from && writeAll(fd, QByteArray(noted.size() - from, '\0'), from))
        ::fdatasync(fd);
    ::close(fd);
}

bool LossNote::removeEmpty(const QString& databasePath) { return TakenRoom::giveBack(databasePath + QLatin1String(kSuffix), kBytes); }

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
    if (others > 0)
        parts.append(others == 1 ? tr("1 other setting") : tr("%n other settings", int(others)));
    return parts.join(QStringLiteral("; "));
}
