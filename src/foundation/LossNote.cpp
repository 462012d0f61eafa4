#include "foundation/LossNote.h"

#include "foundation/JsonError.h"
#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/LegacyLossLine.h"
#include "foundation/TakenRoom.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Past this many kinds in one record, the rest count together as changes of no known kind: only
// a note of an earlier version's words, or one written by hand, holds so many.
constexpr qsizetype kMostKinds = 12;

QString notePath(const QString& databasePath) { return databasePath + QLatin1String(LossNote::kSuffix); }
QString sparePath(const QString& databasePath) { return databasePath + QLatin1String(LossNote::kSpareSuffix); }

// The room's bytes as `fd` holds them.
QByteArray roomOf(int fd)
{
    QByteArray bytes(LossNote::kBytes, '\0');
    const ssize_t read = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.truncate(std::max<ssize_t>(read, 0));
    return bytes;
}

// The loss a line of the note tells, whichever version wrote it; nothing where it is no such line.
std::optional<LossRecord> lossOf(const QByteArray& line)
{
    if (!line.startsWith('{'))
        return LegacyLossLine::read(line);
    try {
        return LossRecord::fromJson(JsonReader::parse(line));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Whether the room's bytes may be the note, whole or damaged: they begin as its room (a zero) or
// its lines (a record, or a date where an earlier version wrote words) begin. A picture or a text
// of the user's under its name begins otherwise and is neither read nor written.
bool isNote(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    const char first = bytes.front();
    return first == '\0' || first == '{' || (first >= '0' && first <= '9');
}

int openNote(const QString& path, int flags) { return TakenRoom::openTaken(path, flags, LossNote::kBytes, isNote); }

// What the note holds: the records its lines tell, oldest first, after one record counting the
// lines that could not be read (a line cut short, zeros over it, words no version wrote), each one
// loss of what is not known, as of when the note was last written. `damaged` is set where there are
// such lines.
QList<LossRecord> recordsIn(int fd, bool* damaged = nullptr)
{
    QList<LossRecord> records;
    qsizetype unread = 0;
    for (const QByteArray& line : roomOf(fd).split('\n')) {
        // Zeros alone are the room not written yet; zeros before a line stood over what it
        // followed, at least one line's end.
        const qsizetype start = std::find_if(line.cbegin(), line.cend(), [](char byte) { return byte != '\0'; }) - line.cbegin();
        if (start == line.size())
            continue;
        const std::optional<LossRecord> loss = lossOf(line.mid(start));
        if (loss)
            records.append(*loss);
        if (!loss || start > 0)
            ++unread;
    }
    if (unread > 0) {
        struct stat info {};
        ::fstat(fd, &info);
        LossRecord unreadLines;
        unreadLines.at = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
        unreadLines.times = std::min(unread, LossRecord::kMostCounted);
        unreadLines.kinds = {{LossRecord::Of::Unread, {}, unreadLines.times, 0, {}}};
        records.prepend(unreadLines);
    }
    if (damaged)
        *damaged = unread > 0;
    return records;
}

QByteArray textOf(const QList<LossRecord>& records)
{
    QByteArray text;
    for (const LossRecord& record : records)
        text += JsonWriter::toBytes(record.toJson()) + '\n';
    return text;
}

bool fits(const QList<LossRecord>& records) { return textOf(records).size() <= LossNote::kBytes; }

// `records` made to fit the note, the last one (the session's own) kept apart from the others:
// names go first, the oldest record's first; then the others merge into one, which holds their
// runs; then each record keeps one reason and its first kinds, the rest counted as of no known
// kind; then the merged record lets go of its oldest runs. Every change and every end stays
// counted.
bool makeFit(QList<LossRecord>& records)
{
    for (LossRecord& record : records) {
        if (fits(records))
            return true;
        for (LossRecord::Kind& kind : record.kinds)
            kind.names.clear();
    }
    if (fits(records))
        return true;
    if (records.size() > 2) {
        LossRecord merged = records.takeFirst();
        while (records.size() > 1)
            merged.merge(records.takeFirst());
        merged.session.clear();
        for (LossRecord::Kind& kind : merged.kinds)
            kind.names.clear();
        records.prepend(merged);
    }
    for (LossRecord& record : records) {
        if (fits(records))
            return true;
        record.reasons = record.reasons.mid(0, 1);
        if (record.kinds.size() <= kMostKinds)
            continue;
        qsizetype rest = 0;
        for (const LossRecord::Kind& kind : record.kinds.mid(kMostKinds - 1))
            rest = LossRecord::counted(rest, kind.count());
        record.kinds.resize(kMostKinds - 1);
        record.add({LossRecord::Of::Unknown, {}, rest, 0, {}});
    }
    // Its times still count the ends of the runs it lets go of: the launch matches other stores'
    // records of them by that count (LossEnds).
    QStringList& runs = records.first().runs;
    for (qsizetype over = textOf(records).size() - LossNote::kBytes; over > 0 && runs.size() > 1;
         over = textOf(records).size() - LossNote::kBytes) {
        // Each run takes its bytes, quotes and comma: as many go at once as the excess needs.
        const qsizetype each = runs.first().toUtf8().size() + 3;
        runs.remove(0, std::clamp<qsizetype>(over / each, 1, runs.size() - 1));
    }
    return fits(records);
}

// `bytes` written whole into `fd` from its start, and synced.
bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, bytes.size() - done, done);
        if (written <= 0)
            return false;
        done += written;
    }
    return ::fdatasync(fd) == 0;
}

// The note, open as `fd`, made to hold `records` and zeros to its end. The new note is written
// into the spare room beside it and the two swapped in one step, so that no end (a kill, a power
// cut) leaves it torn: the next launch finds the note as it was or as it is now. The spare's room
// was taken with the note's, so a full disk takes it; only where there is none (a disk full
// before it was taken, something else under its name) is the note written in place.
bool rewrite(int fd, const QString& databasePath, const QList<LossRecord>& records)
{
    QByteArray bytes = textOf(records);
    bytes.append(QByteArray(LossNote::kBytes - bytes.size(), '\0'));
    const QString spare = sparePath(databasePath);
    int spareFd = openNote(spare, O_RDWR);
    if (spareFd < 0)
        spareFd = TakenRoom::makeTaken(spare, LossNote::kBytes);
    if (spareFd >= 0) {
        // Swapped in only once every byte is written, synced and the file closed without error.
        const bool written = writeAll(spareFd, bytes);
        const bool closed = ::close(spareFd) == 0;
        if (written && closed && TakenRoom::swap(spare, notePath(databasePath), LossNote::kBytes))
            return true;
    }
    return writeAll(fd, bytes);
}

// Rewrites the note without the records `leaves` picks, and without its damage, which is told
// from now on as a record; nothing where neither goes. The records it holds from now on.
QList<LossRecord> removeWhere(const QString& databasePath, const std::function<bool(const LossRecord&)>& leaves)
{
    const int fd = openNote(notePath(databasePath), O_RDWR);
    if (fd < 0)
        return {};
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    bool damaged = false;
    QList<LossRecord> records = recordsIn(fd, &damaged);
    if (records.removeIf(leaves) > 0 || damaged)
        rewrite(fd, databasePath, records);
    return records;
}

} // namespace

void LossNote::prepare(const QString& databasePath)
{
    TakenRoom::take(notePath(databasePath), kBytes);
    TakenRoom::take(sparePath(databasePath), kBytes);
}

bool LossNote::write(const QString& databasePath, const LossRecord& loss)
{
    // Into the room taken beforehand, or into a note made now where nothing stands under its name.
    int fd = openNote(notePath(databasePath), O_RDWR);
    if (fd < 0)
        fd = TakenRoom::makeTaken(notePath(databasePath), kBytes);
    if (fd < 0)
        return false;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    QList<LossRecord> records = recordsIn(fd);
    records.removeIf([&loss](const LossRecord& record) { return !loss.session.isEmpty() && record.session == loss.session; });
    LossRecord own = loss;
    own.bound();
    records.append(own);
    return makeFit(records) && rewrite(fd, databasePath, records);
}

QList<LossRecord> LossNote::read(const QString& databasePath)
{
    const int fd = openNote(notePath(databasePath), O_RDONLY);
    if (fd < 0)
        return {};
    const QList<LossRecord> records = recordsIn(fd);
    ::close(fd);
    return records;
}

QList<LossRecord> LossNote::settle(const QString& databasePath, const QString& kept)
{
    return removeWhere(databasePath, [&kept](const LossRecord& record) { return !kept.isEmpty() && record.session == kept; });
}

void LossNote::withdraw(const QString& databasePath, const QString& session)
{
    if (!session.isEmpty())
        removeWhere(databasePath, [&session](const LossRecord& record) { return record.session == session; });
}

void LossNote::keepOnly(const QString& databasePath, const QString& session)
{
    removeWhere(databasePath, [&session](const LossRecord& record) { return session.isEmpty() || record.session != session; });
}

bool LossNote::removeEmpty(const QString& databasePath)
{
    const bool removed = TakenRoom::giveBack(notePath(databasePath), kBytes);
    // The spare holds what the note held before its last change, or zeros: nothing of its own.
    struct stat info {};
    if (removed || ::lstat(QFile::encodeName(notePath(databasePath)).constData(), &info) != 0)
        TakenRoom::giveBack(sparePath(databasePath), kBytes, isNote);
    return removed;
}
