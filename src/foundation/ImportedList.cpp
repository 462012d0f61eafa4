#include "foundation/ImportedList.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace {
// Rows between two notes of the commit: few enough that little text waits to go back, many
// enough that the notes cost nothing.
constexpr qsizetype kRowsPerStep = 256;
// The reader keeps up with the commit whatever its slices, and the text of the slice it decodes
// stays until it is done: small slices hand the text back close behind the commit.
constexpr qsizetype kSliceBytesAtMost = 512 << 10;

quintptr pageSize()
{
    static const quintptr size = quintptr(::sysconf(_SC_PAGESIZE));
    return size;
}

const char* pageBefore(const char* at) { return reinterpret_cast<const char*>(quintptr(at) & ~(pageSize() - 1)); }
const char* pageAfter(const char* at) { return pageBefore(at + pageSize() - 1); }

// Read as zeros if ever touched again.
void giveBack(const char* from, const char* to)
{
    if (to > from)
        ::madvise(const_cast<char*>(from), size_t(to - from), MADV_DONTNEED);
}
} // namespace

ImportedList::ImportedList(std::shared_ptr<const void> owner, const RowsInText& rows)
    : owner_(std::move(owner))
    , rows_(rows)
    , own_(rows.text().isDetached())
    // The first page holds what the allocation keeps in front of the text: never given back.
    , givenBackTo_(pageAfter(rows.text().constData()))
{
    const QByteArray& text = rows.text();
    // Room the text does not fill (an earlier file's Base64 decoded where it lay: a quarter of
    // it) goes back at once. It ends where the allocation's free space ends: capacity() counts
    // from the allocation's start, which lies before the text when its front was cut off.
    if (own_) {
        const char* end = text.constData() + text.size();
        // Only read: Qt gives no const way to its free space.
        const qsizetype room = const_cast<QByteArray&>(text).data_ptr().freeSpaceAtEnd();
        giveBack(pageAfter(end + 1), pageBefore(end + room));
    }
}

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
        bytes += rows_.recordEnd(end - 1) - rows_.recordBegin(end - 1);
        if (bytes < std::min(sliceBytes, kSliceBytesAtMost) && end < rows_.size())
            continue;
        {
            // At most one slice ahead of the commit: the text behind both goes back as they go.
            std::unique_lock lock(mutex_);
            committing_.wait(lock, [&] { return written_ >= begin || ended_; });
        }
        slice(begin, end);
        passed(read_, begin); // the slice before this one is done with
        begin = end;
        bytes = 0;
    }
}

void ImportedList::passed(qsizetype& side, qsizetype rows)
{
    std::lock_guard lock(mutex_);
    side = rows;
    if (!own_)
        return;
    const qsizetype behind = std::min(written_, read_);
    const char* end = rows_.text().constData() + (behind == 0 ? 0 : rows_.recordEnd(behind - 1));
    if (pageBefore(end) <= givenBackTo_)
        return;
    giveBack(givenBackTo_, pageBefore(end));
    givenBackTo_ = pageBefore(end);
}
