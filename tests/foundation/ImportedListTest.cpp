#include "foundation/ImportedList.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qsizetype kRows = 3000;
constexpr qsizetype kRecordBytes = 700;

// A list's text as an import holds it, and its rows pointing into it.
struct Import {
    QByteArray text;
    QList<StoredRow> rows;
};

QByteArray expectedRecord(qsizetype row)
{
    const QByteArray head = "{\"key\":" + QByteArray::number(row) + ",\"title\":\"";
    return head + QByteArray(kRecordBytes - head.size() - 2, char('a' + row % 26)) + "\"}";
}

std::shared_ptr<Import> import()
{
    auto made = std::make_shared<Import>();
    QList<qsizetype> begins;
    made->text = "[";
    for (qsizetype row = 0; row < kRows; ++row) {
        if (row > 0)
            made->text += ',';
        begins.append(made->text.size());
        made->text += expectedRecord(row);
    }
    made->text += ']';
    for (qsizetype row = 0; row < kRows; ++row)
        made->rows.append({QString::number(row), row, QByteArray::fromRawData(made->text.constData() + begins.at(row), kRecordBytes)});
    return made;
}

// Whether a record lies wholly in pages given back: then it reads as zeros.
bool inPagesBehind(const StoredRow& row, const char* textStart, const char* behind)
{
    const auto page = quintptr(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<const char*>((quintptr(textStart) + page - 1) & ~(page - 1));
    const auto last = reinterpret_cast<const char*>(quintptr(behind) & ~(page - 1));
    return row.record.constData() >= first && row.record.constData() + row.record.size() <= last;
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
    } cases[] = {
        {"committed whole", kRows, false},
        {"the commit failing halfway", kRows / 2, false},
        {"the commit failing at once", 0, false},
        {"a text another holds", kRows, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Import> made = import();
        const QByteArray other = c.textHeldElsewhere ? made->text : QByteArray();
        const char* start = made->text.constData();
        auto list = std::make_shared<ImportedList>(made, made->text, made->rows);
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
                const StoredRow& stored = list->rows().at(row);
                if (!inPagesBehind(stored, start, list->rows().at(behind - 1).record.constData()))
                    continue;
                const bool zeros = std::all_of(stored.record.cbegin(), stored.record.cend(), [](char byte) { return byte == 0; });
                ASSERT_EQ(zeros, !c.textHeldElsewhere) << "row " << row << " of " << behind << " behind";
            }
        };
        std::thread reader([&] {
            list->read(20 * kRecordBytes, [&](qsizetype begin, qsizetype end) {
                ++slices;
                EXPECT_EQ(begin, nextRow);
                EXPECT_TRUE(begin <= written || ended) << "slice from row " << begin << " before the commit wrote it";
                for (qsizetype row = begin; row < end; ++row)
                    EXPECT_EQ(list->rows().at(row).record, expectedRecord(row)) << "row " << row;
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
        EXPECT_GT(slices, 100);
        expectGivenBack(lastBegin);
        for (qsizetype row = lastBegin; row < kRows; ++row)
            EXPECT_EQ(list->rows().at(row).record, expectedRecord(row)) << "the last slice's row " << row << " went before the list";
        if (c.textHeldElsewhere) {
            EXPECT_EQ(other, import()->text);
        }
    }
}

// The room a text leaves in its allocation goes back at once, and nothing past the allocation: a
// text whose front was cut off (a value taken where it lay in an earlier file) begins after its
// allocation does, by as much as was cut.
TEST(ImportedListTest, NothingPastTheTextsAllocationGoesBack)
{
    const auto page = qsizetype(::sysconf(_SC_PAGESIZE));
    const qsizetype neighbourBytes = 128 * page;
    // Each kept until the end, so that no case's mapping lands in a hole an earlier one left.
    QList<char*> neighbours;
    QList<QByteArray> texts;
    for (const qsizetype cut : {qsizetype(0), 8 * page, 60 * page}) {
        SCOPED_TRACE(cut);
        // Memory of another's right behind the text's: a block that large is mapped on its own
        // (by the sanitizers' allocator, which the tests run with), right below the mapping made
        // before it.
        void* mapped = ::mmap(nullptr, size_t(neighbourBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        char* neighbour = neighbours.emplace_back(static_cast<char*>(mapped));
        std::fill_n(neighbour, neighbourBytes, 'n');
        QByteArray& text = texts.emplace_back(1024 * page, 'x');
        const char* allocationEnd = text.constData() + text.capacity();
        text.remove(0, cut);
        text.truncate(text.size() / 2);
        // The allocator may keep a little room of its own in between (a sanitizer's red zone).
        if (neighbour - allocationEnd < 0 || neighbour - allocationEnd >= 4 * page) {
            ADD_FAILURE() << "the text's allocation does not end right before the neighbour's";
            continue;
        }
        const QList<StoredRow> rows;
        { ImportedList list(nullptr, text, rows); }
        EXPECT_EQ(std::count(neighbour, neighbour + neighbourBytes, 'n'), neighbourBytes);
        EXPECT_EQ(std::count(text.cbegin(), text.cend(), 'x'), text.size());
    }
    for (char* neighbour : neighbours)
        ::munmap(neighbour, size_t(neighbourBytes));
}

} // namespace
