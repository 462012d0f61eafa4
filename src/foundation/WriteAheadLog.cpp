#include "foundation/WriteAheadLog.h"

#include <QFile>
#include <QtEndian>

namespace {
constexpr qsizetype kHeaderBytes = 32;
constexpr qsizetype kFrameHeaderBytes = 24;
constexpr quint32 kMagicLittleEndian = 0x377f0682;
constexpr quint32 kMagicBigEndian = 0x377f0683;
// The store's pages: what a log whose header no longer says its page size was written with.
constexpr quint32 kStorePageSize = 4096;

quint32 bigEndian(const char* bytes) { return qFromBigEndian<quint32>(bytes); }

struct Checksum {
    quint32 s0 = 0;
    quint32 s1 = 0;
    bool operator==(const Checksum&) const = default;
};

// SQLite's checksum: pairs of 32-bit words in the log's byte order, added into the running sums.
Checksum add(Checksum sum, const char* bytes, qsizetype size, bool bigEndianWords)
{
    for (qsizetype at = 0; at + 8 <= size; at += 8) {
        const quint32 x0 = bigEndianWords ? qFromBigEndian<quint32>(bytes + at) : qFromLittleEndian<quint32>(bytes + at);
        const quint32 x1 = bigEndianWords ? qFromBigEndian<quint32>(bytes + at + 4) : qFromLittleEndian<quint32>(bytes + at + 4);
        sum.s0 += x0 + sum.s1;
        sum.s1 += x1 + sum.s0;
    }
    return sum;
}

Checksum stored(const char* bytes) { return {bigEndian(bytes), bigEndian(bytes + 4)}; }

bool validPageSize(quint32 size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// A frame that carries the log's salts, as each frame written since the log began does.
bool salted(const char* header, const char* frame)
{
    return bigEndian(frame + 8) == bigEndian(header + 16) && bigEndian(frame + 12) == bigEndian(header + 20);
}

// A frame that ends a transaction: it holds the database's size in pages after the commit.
bool commits(const char* frame) { return bigEndian(frame + 4) != 0; }
} // namespace

bool WriteAheadLog::losesCommits(const QString& logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray log = file.readAll();
    if (log.size() < kHeaderBytes)
        return false;
    const char* header = log.constData();
    const quint32 magic = bigEndian(header);
    const quint32 headerPageSize = bigEndian(header + 8);
    const bool bigEndianWords = magic == kMagicBigEndian;
    const bool headerReads = (magic == kMagicLittleEndian || magic == kMagicBigEndian) && validPageSize(headerPageSize)
        && add({}, header, 24, bigEndianWords) == stored(header + 24);
    const quint32 pageSize = validPageSize(headerPageSize) ? headerPageSize : kStorePageSize;
    const qsizetype frameBytes = kFrameHeaderBytes + pageSize;
    const qsizetype frames = (log.size() - kHeaderBytes) / frameBytes;
    // SQLite reads no frame of a log whose header it cannot read: whatever was written after
    // the header is lost with it.
    if (!headerReads)
        return frames > 0;
    // SQLite replays frames while each carries the header's salts and its checksum follows from
    // the one before, and stops silently at the first that does not. A frame of this log whose
    // salts changed while its checksum still follows was written, and with a sync at every commit
    // what it held was saved: every change from there on is lost. At any other break, a commit is
    // lost when a frame from there on carries the log's salts and ends a transaction: a flipped
    // bit or a zeroed sector in a committed transaction's frames stops SQLite before that
    // transaction's commit frame. Without one nothing saved is lost: a transaction a crash cut
    // short, frames of an earlier log left past the end (other salts), or the frames a transaction
    // spilled into the log before it rolled back, partly written over by a shorter commit (their
    // checksums follow the frames they were first written after).
    Checksum previous = stored(header + 24);
    const auto frameAt = [&](qsizetype frame) { return header + kHeaderBytes + frame * frameBytes; };
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const char* at = frameAt(frame);
        Checksum sum = add(previous, at, 8, bigEndianWords);
        sum = add(sum, at + kFrameHeaderBytes, pageSize, bigEndianWords);
        const bool follows = sum == stored(at + 16);
        if (salted(header, at) && follows) {
            previous = sum;
            continue;
        }
        if (follows)
            return true;
        for (qsizetype later = frame; later < frames; ++later)
            if (salted(header, frameAt(later)) && commits(frameAt(later)))
                return true;
        return false;
    }
    return false;
}
