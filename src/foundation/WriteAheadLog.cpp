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

// A frame that ends a transaction: it holds the database's size in pages after the commit.
bool commits(const char* frame) { return bigEndian(frame + 4) != 0; }

// A log's bytes as SQLite reads them: its header, and its whole frames after it.
class Frames {
public:
    explicit Frames(const QString& logPath)
    {
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly))
            log_ = file.readAll();
        if (log_.size() < kHeaderBytes)
            return;
        const char* header = log_.constData();
        const quint32 magic = bigEndian(header);
        const quint32 headerPageSize = bigEndian(header + 8);
        bigEndianWords_ = magic == kMagicBigEndian;
        headerReads_ = (magic == kMagicLittleEndian || magic == kMagicBigEndian) && validPageSize(headerPageSize)
            && add({}, header, 24, bigEndianWords_) == stored(header + 24);
        pageSize_ = validPageSize(headerPageSize) ? headerPageSize : kStorePageSize;
        count_ = (log_.size() - kHeaderBytes) / frameBytes();
    }

    qsizetype count() const { return count_; }
    bool headerReads() const { return headerReads_; }
    qsizetype frameBytes() const { return kFrameHeaderBytes + pageSize_; }
    const char* at(qsizetype frame) const { return log_.constData() + kHeaderBytes + frame * frameBytes(); }
    Checksum headerChecksum() const { return stored(log_.constData() + 24); }
    // A frame that carries the log's salts, as each frame written since the log began does.
    bool salted(const char* frame) const
    {
        const char* header = log_.constData();
        return bigEndian(frame + 8) == bigEndian(header + 16) && bigEndian(frame + 12) == bigEndian(header + 20);
    }
    // The checksum of `frame` run on from `previous`.
    Checksum sum(Checksum previous, const char* frame) const
    {
        const Checksum sum = add(previous, frame, 8, bigEndianWords_);
        return add(sum, frame + kFrameHeaderBytes, pageSize_, bigEndianWords_);
    }

private:
    QByteArray log_;
    bool bigEndianWords_ = false;
    bool headerReads_ = false;
    quint32 pageSize_ = kStorePageSize;
    qsizetype count_ = 0;
};
} // namespace

bool WriteAheadLog::losesCommits(const QString& logPath)
{
    const Frames frames(logPath);
    // SQLite reads no frame of a log whose header it cannot read: whatever was written after
    // the header is lost with it.
    if (!frames.headerReads())
        return frames.count() > 0;
    // SQLite replays frames while each carries the header's salts and its checksum follows from
    // the one before, and stops silently at the first that does not. That frame alone proves
    // nothing: a crash leaves one where it cut a frame's writes short. A commit frame after it
    // whose checksum follows from the stored one before it was written whole after the break, so
    // the break lies in a transaction that committed: its frames went bad after they were
    // written. That holds for a transaction larger than the page cache too, which spills pages
    // into the log before it commits and writes some of them again in place: SQLite then writes
    // every later frame of it, its commit frame last, with neither salts nor checksums, and fills
    // them in from the first page written again on only once its commit frame is written, so an
    // end during that rewrite leaves no commit frame that checks. Frames of an earlier log left
    // past the end carry other salts; frames a transaction spilled into the log before it rolled
    // back carry no commit.
    Checksum previous = frames.headerChecksum();
    bool broken = false;
    for (qsizetype frame = 0; frame < frames.count(); ++frame) {
        const char* at = frames.at(frame);
        const bool checks = frames.salted(at) && frames.sum(previous, at) == stored(at + 16);
        if (broken && checks && commits(at))
            return true;
        broken = broken || !checks;
        // Up to the break the running checksum is the stored one; past it, each frame is held
        // against what the frame before it stores.
        previous = stored(at + 16);
    }
    return false;
}

qint64 WriteAheadLog::replayedBytes(const QString& logPath)
{
    const Frames frames(logPath);
    if (!frames.headerReads())
        return 0;
    Checksum previous = frames.headerChecksum();
    qint64 replayed = 0;
    for (qsizetype frame = 0; frame < frames.count(); ++frame) {
        const char* at = frames.at(frame);
        previous = frames.sum(previous, at);
        if (!frames.salted(at) || previous != stored(at + 16))
            break;
        if (commits(at))
            replayed = kHeaderBytes + (frame + 1) * frames.frameBytes();
    }
    return replayed;
}
