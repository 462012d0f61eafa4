#include "foundation/LossNote.h"

#include "foundation/JsonError.h"
#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/LegacyLossLine.h"
#include "foundation/TakenRoom.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Past this many kinds in one record, the rest count together as changes of no known kind: only
// a note of an earlier version's words, or one written by hand, holds so many.
constexpr qsizetype kMostKinds = 12;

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

QList<LossRecord> recordsIn(const QByteArray& noted)
{
    QList<LossRecord> records;
    for (const QByteArray& line : noted.split('\n'))
        if (std::optional<LossRecord> loss = lossOf(line))
            records.append(*loss);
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
// names go first, the oldest record's first; then the others merge into one; then each record
// keeps one reason and its first kinds, the rest counted as of no known kind. Every change stays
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
            rest += kind.count();
        record.kinds.resize(kMostKinds - 1);
        record.add({LossRecord::Of::Unknown, {}, rest, 0, {}});
    }
    return fits(records);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, bytes.size() - done, done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The note rewritten whole into its room: its records, then zeros to its end.
bool rewrite(int fd, const QList<LossRecord>& records)
{
    QByteArray bytes = textOf(records);
    bytes.append(QByteArray(LossNote::kBytes - bytes.size(), '\0'));
    return writeAll(fd, bytes) && ::fdatasync(fd) == 0;
}

// Rewrites the note without the records `leaves` picks; nothing where none goes.
void removeWhere(const QString& databasePath, const std::function<bool(const LossRecord&)>& leaves)
{
    const int fd = openNote(databasePath, O_RDWR);
    if (fd < 0)
        return;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    QList<LossRecord> records = recordsIn(notedText(fd));
    if (records.removeIf(leaves) > 0 || (records.isEmpty() && !notedText(fd).isEmpty()))
        rewrite(fd, records);
}

} // namespace

void LossNote::prepare(const QString& databasePath) { TakenRoom::take(notePath(databasePath), kBytes); }

bool LossNote::write(const QString& databasePath, const LossRecord& loss)
{
    // Into the room taken beforehand, or into a note made now where nothing stands under its name.
    int fd = openNote(databasePath, O_RDWR);
    if (fd < 0)
        fd = TakenRoom::makeTaken(notePath(databasePath), kBytes);
    if (fd < 0)
        return false;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    QList<LossRecord> records = recordsIn(notedText(fd));
    records.removeIf([&loss](const LossRecord& record) { return !loss.session.isEmpty() && record.session == loss.session; });
    LossRecord own = loss;
    own.bound();
    records.append(own);
    return makeFit(records) && rewrite(fd, records);
}

QList<LossRecord> LossNote::read(const QString& databasePath)
{
    const int fd = openNote(databasePath, O_RDONLY);
    if (fd < 0)
        return {};
    const QByteArray noted = notedText(fd);
    ::close(fd);
    return recordsIn(noted);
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

bool LossNote::removeEmpty(const QString& databasePath) { return TakenRoom::giveBack(notePath(databasePath), kBytes); }
