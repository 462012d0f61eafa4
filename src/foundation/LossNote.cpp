#include "foundation/LossNote.h"

#include "foundation/JsonError.h"
#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/LegacyLossLine.h"
#include "foundation/TakenRoom.h"

#include <QFile>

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

// Whatever a plain file of the user's under the note's (or the spare's) name and within its bound
// holds is the store's: a note an end emptied or cut short, one damaged in its first byte, one
// written by hand. Only what could not be the note (a link, a FIFO, a file with a second name,
// one past its bound) is left as found.
bool anyBytes(const QByteArray&) { return true; }

bool onlyZeros(const QByteArray& bytes) { return bytes.count('\0') == bytes.size(); }

int openNote(const QString& path, int flags) { return TakenRoom::openTaken(path, flags, LossNote::kBytes, anyBytes); }

// The note at `databasePath`, opened once a swap an end cut short is completed; -1 where it is not
// the store's own.
int openNoteOf(const QString& databasePath, int flags)
{
    TakenRoom::finishSwap(sparePath(databasePath), notePath(databasePath), LossNote::kBytes);
    return openNote(notePath(databasePath), flags);
}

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

// The room at `path` opened for writing: the one standing there, or one taken now (whole, or not
// at all), or, where the disk has no room for that, one made now that takes its blocks as it is
// written; -1 where something not the store's stands under its name.
int openRoom(const QString& path)
{
    int fd = openNote(path, O_RDWR);
    if (fd >= 0)
        return fd;
    TakenRoom::take(path, LossNote::kBytes);
    fd = openNote(path, O_RDWR);
    return fd >= 0 ? fd : TakenRoom::makeTaken(path, LossNote::kBytes);
}

// The note made to hold `records` and zeros to its end. The new note is written into the spare
// room beside it and the two swapped, so that no end (a kill, a power cut) leaves it torn: the
// next launch finds the note as it was or as it is now. The spare's room was taken with the
// note's, so a full disk takes it, and a swap keeps it; only where there is none (a disk full
// before it was taken, something not the store's under its name) is the note written in place.
bool rewrite(const QString& databasePath, const QList<LossRecord>& records)
{
    QByteArray bytes = textOf(records);
    bytes.append(QByteArray(LossNote::kBytes - bytes.size(), '\0'));
    const QString spare = sparePath(databasePath);
    const int spareFd = openRoom(spare);
    if (spareFd >= 0) {
        // Swapped in only once every byte is written, synced and the file closed without error.
        const bool written = writeAll(spareFd, bytes);
        const bool closed = ::close(spareFd) == 0;
        if (written && closed && TakenRoom::swap(spare, notePath(databasePath), LossNote::kBytes))
            return true;
    }
    const int fd = openNote(notePath(databasePath), O_RDWR);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

// The records the note holds, read with the note closed again (so that a swap frees what it
// held); nothing where no note is the store's own. `damaged` as recordsIn() sets it.
std::optional<QList<LossRecord>> notedIn(const QString& databasePath, bool* damaged = nullptr)
{
    const int fd = openNoteOf(databasePath, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    QList<LossRecord> records = recordsIn(fd, damaged);
    ::close(fd);
    return records;
}

// Rewrites the note without the records `leaves` picks, and without its damage, which is told
// from now on as a record; nothing where neither goes. The records it holds from now on.
QList<LossRecord> removeWhere(const QString& databasePath, const std::function<bool(const LossRecord&)>& leaves)
{
    bool damaged = false;
    std::optional<QList<LossRecord>> records = notedIn(databasePath, &damaged);
    if (!records)
        return {};
    if (records->removeIf(leaves) > 0 || damaged)
        rewrite(databasePath, *records);
    return *records;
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
    std::optional<QList<LossRecord>> noted = notedIn(databasePath);
    if (!noted) {
        const int fd = openRoom(notePath(databasePath));
        if (fd < 0)
            return false;
        noted = recordsIn(fd);
        ::close(fd);
    }
    QList<LossRecord> records = *noted;
    records.removeIf([&loss](const LossRecord& record) { return !loss.session.isEmpty() && record.session == loss.session; });
    LossRecord own = loss;
    own.bound();
    records.append(own);
    return makeFit(records) && rewrite(databasePath, records);
}

QList<LossRecord> LossNote::read(const QString& databasePath) { return notedIn(databasePath).value_or(QList<LossRecord>()); }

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
    TakenRoom::finishSwap(sparePath(databasePath), notePath(databasePath), kBytes);
    const bool removed = TakenRoom::giveBack(notePath(databasePath), kBytes, onlyZeros);
    // The spare holds what the note held before its last change, or zeros: nothing of its own.
    struct stat info {};
    if (removed || ::lstat(QFile::encodeName(notePath(databasePath)).constData(), &info) != 0)
        TakenRoom::giveBack(sparePath(databasePath), kBytes, anyBytes);
    return removed;
}
