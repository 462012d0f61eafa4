#include "foundation/ImportedList.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr qsizetype kRows = 3000;
constexpr qsizetype kRecordBytes = 700;

QByteArray expectedRecord(qsizetype row)
{
    const QByteArray head = "{\"key\":" + QByteArray::number(row) + ",\"title\":\"";
    return head + QByteArray(kRecordBytes - head.size() - 2, char('a' + row % 26)) + "\"}";
}

// A list's rows as an import holds them, in their text.
std::shared_ptr<RowsInText> import()
{
    QList<qsizetype> begins;
    QByteArray text = "[";
    for (qsizetype row = 0; row < kRows; ++row) {
        if (row > 0)
            text += ',';
        begins.append(text.size());
        text += expectedRecord(row);
    }
    text += ']';
    auto made = std::make_shared<RowsInText>(text);
    for (qsizetype row = 0; row < kRows; ++row)
        made->append(QByteArray::number(row), begins.at(row), kRecordBytes);
    return made;
}

// Whether a record lies wholly in pages given back: then it reads as zeros.
bool inPagesBehind(const QByteArray& record, const char* textStart, const char* behind)
{
    const auto page = quintptr(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<const char*>((quintptr(textStart) + page - 1) & ~(page - 1));
    const auto last = reinterpret_cast<const char*>(quintptr(behind) & ~(page - 1));
    return record.constData() >= first && record.constData() + record.size() <= last;
}

// A list an import brings, read while it is committed: a slice is handed on only once the commit
// wrote the rows before it, every row comes whole and in order whatever the commit does, and the
// text both are done with reads as zeros (given back), the slice being read excepted, unless
// another holds the text too.
TEST(ImportedListTest, ARowIsReadWholeAndItsTextGoesOnceBothAreDone)
{
    const struct {
        const char* name;
        // The commit stops reporting after this many rows, and ends (a failure); kRows: all.
        qsizetype commitEndsAt;
        bool textHeldElsewhere;
        // What the reader asks for, and the least number of slices it gets: the text goes back
        // close behind the commit however large the slices asked for.
        qsizetype sliceBytes;
        qsizetype leastSlices;
    } cases[] = {
        {"committed whole", kRows, false, 20 * kRecordBytes, 101},
        {"the commit failing halfway", kRows / 2, false, 20 * kRecordBytes, 101},
        {"the commit failing at once", 0, false, 20 * kRecordBytes, 101},
        {"a text another holds", kRows, true, 20 * kRecordBytes, 101},
        {"slices asked for larger than the list", kRows, false, qsizetype(1) << 30, kRows * kRecordBytes / (512 << 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<RowsInText> made = import();
        const QByteArray other = c.textHeldElsewhere ? made->text() : QByteArray();
        const char* start = made->text().constData();
        auto list = std::make_shared<ImportedList>(made, *made);
        // Set before the commit's report (the latest the reader may be at), and after it (the
        // least it may have given back behind).
        std::atomic<qsizetype> written = 0;
        std::atomic<qsizetype> reported = 0;
        std::atomic<bool> ended = false;
        std::atomic<bool> endReported = false;
        qsizetype nextRow = 0;
        qsizetype slices = 0;
        qsizetype lastBegin = 0;
        // Rows wholly in the pages behind `behind` read as zeros, unless another holds the text.
        const auto expectGivenBack = [&](qsizetype behind) {
            for (qsizetype row = 0; behind > 0 && row < behind; ++row) {
                const QByteArray record = list->rows().record(row);
                if (!inPagesBehind(record, start, list->rows().record(behind - 1).constData()))
                    continue;
                const bool zeros = std::all_of(record.cbegin(), record.cend(), [](char byte) { return byte == 0; });
                ASSERT_EQ(zeros, !c.textHeldElsewhere) << "row " << row << " of " << behind << " behind";
            }
        };
        std::thread reader([&] {
            list->read(c.sliceBytes, [&](qsizetype begin, qsizetype end) {
                ++slices;
                EXPECT_EQ(begin, nextRow);
                EXPECT_TRUE(begin <= written || ended) << "slice from row " << begin << " before the commit wrote it";
                for (qsizetype row = begin; row < end; ++row)
                    EXPECT_EQ(list->rows().record(row), expectedRecord(row)) << "row " << row;
                nextRow = end;
                // The commit notes its rows a step at a time.
                expectGivenBack(std::min(lastBegin, endReported ? kRows : reported / 256 * 256));
                lastBegin = begin;
            });
        });
        for (qsizetype row = 1; row <= c.commitEndsAt; ++row) {
            written = row;
            list->written(row);
            reported = row;
        }
        ended = true;
        list->ended();
        endReported = true;
        reader.join();
        EXPECT_EQ(nextRow, kRows);
        EXPECT_GE(slices, c.leastSlices);
        expectGivenBack(lastBegin);
        for (qsizetype row = lastBegin; row < kRows; ++row)
            EXPECT_EQ(list->rows().record(row), expectedRecord(row)) << "the last slice's row " << row << " went before the list";
        if (c.textHeldElsewhere) {
            EXPECT_EQ(other, import()->text());
        }
    }
}

// The memory given back while `recording` is set, as [begin, end) addresses.
std::mutex givenBackMutex;
QList<std::pair<quintptr, quintptr>>* recording = nullptr;

} // namespace

// Every part of this process that gives memory back through the C library does it here: noted,
// then done as the C library would.
extern "C" int madvise(void* address, size_t length, int advice) noexcept
{
    {
        std::lock_guard lock(givenBackMutex);
        if (recording && advice == MADV_DONTNEED)
            recording->append({quintptr(address), quintptr(address) + length});
    }
    return int(::syscall(SYS_madvise, address, length, advice));
}

namespace {

// The room a text leaves in its allocation goes back at once, and nothing past the allocation: a
// text whose front was cut off (a value taken where it lay in an earlier file) begins after its
// allocation does, by as much as was cut.
TEST(ImportedListTest, NothingPastTheTextsAllocationGoesBack)
{
    const auto page = qsizetype(::sysconf(_SC_PAGESIZE));
    for (const qsizetype cut : {qsizetype(0), 8 * page, 60 * page}) {
        SCOPED_TRACE(cut);
        QByteArray text(1024 * page, 'x');
        const auto allocationBegin = quintptr(text.constData());
        const auto allocationEnd = quintptr(text.constData() + text.capacity());
        text.remove(0, cut);
        text.truncate(text.size() / 2);
        QList<std::pair<quintptr, quintptr>> givenBack;
        {
            std::lock_guard lock(givenBackMutex);
            recording = &givenBack;
        }
        const RowsInText rows(std::move(text));
        { ImportedList list(nullptr, rows); }
        {
            std::lock_guard lock(givenBackMutex);
            recording = nullptr;
        }
        EXPECT_FALSE(givenBack.isEmpty()) << "the room after the text stays";
        for (const auto& [begin, end] : givenBack)
            EXPECT_TRUE(begin >= allocationBegin && end <= allocationEnd) << "gave back " << (end - begin) << " bytes from "
                                                                          << qint64(begin - allocationBegin) << " into the allocation";
        EXPECT_EQ(std::count(rows.text().cbegin(), rows.text().cend(), 'x'), rows.text().size());
    }
}

} // namespace
