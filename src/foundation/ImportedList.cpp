#include "foundation/ImportedList.h"

#include <algorithm>

namespace {
// Rows between two notes of the commit: few enough that little waits to be let go, many enough
// that the notes cost nothing.
constexpr qsizetype kRowsPerStep = 256;
// A block's worth: the reader keeps up with the commit whatever its slices.
constexpr qsizetype kSliceBytesAtMost = 512 << 10;
} // namespace

ImportedList::ImportedList(std::shared_ptr<const void> owner, const ListRecords& rows) : owner_(std::move(owner)), rows_(rows) {}

void ImportedList::written(qsizetype count)
{
    if (count % kRowsPerStep == 0) {
        passed(written_, count);
        committing_.notify_all();
    }
}

void ImportedList::ended()
{
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    passed(written_, rows_.size());
    committing_.notify_all();
}

void ImportedList::read(qsizetype sliceBytes, const std::function<void(qsizetype begin, qsizetype end)>& slice)
{
    qsizetype begin = 0;
    qsizetype bytes = 0;
    for (qsizetype end = 1; end <= rows_.size(); ++end) {
        bytes += rows_.place(end - 1).second;
        const bool blockEnds = end == rows_.size() || rows_.firstRow(rows_.blockOf(end - 1) + 1) == end;
        if (bytes < std::min(sliceBytes, kSliceBytesAtMost) && !blockEnds)
            continue;
        {
            // At most one slice ahead of the commit.
            std::unique_lock lock(mutex_);
            committing_.wait(lock, [&] { return written_ >= begin || ended_; });
        }
        slice(begin, end);
        passed(read_, end);
        begin = end;
        bytes = 0;
    }
}

void ImportedList::passed(qsizetype& side, qsizetype rows)
{
    std::lock_guard lock(mutex_);
    side = rows;
    rows_.letGoBefore(std::min(written_, read_));
}
