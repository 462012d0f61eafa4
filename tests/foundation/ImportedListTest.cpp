#include "foundation/ImportedList.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr qsizetype kRows = 3000;
constexpr qsizetype kRecordBytes = 700;

QByteArray expectedRecord(qsizetype row)
{
    const QByteArray head = "{\"key\":" + QByteArray::number(row) + ",\"title\":\"";
    return head + QByteArray(kRecordBytes - head.size() - 2, char('a' + row % 26)) + "\"}";
}

// A list's rows as an import holds them: some 2 MB of records, in several blocks.
std::shared_ptr<ListRecords> import()
{
    QByteArray text = "[";
    for (qsizetype row = 0; row < kRows; ++row)
        text += (row > 0 ? "," : "") + expectedRecord(row);
    text += ']';
    std::optional<ListRecords> rows = ListRecords::of(text, QStringLiteral("key"));
    return rows ? std::make_shared<ListRecords>(*std::move(rows)) : nullptr;
}

// A list an import brings, read while it is committed: a slice is handed on only once the commit
// wrote the rows before it, lies within one block, and every row comes whole and in order
// whatever the commit does; the blocks both are done with are let go, while a block a slice
// still holds stays readable through it.
TEST(ImportedListTest, EachRowIsReadWholeAndABlockGoesOnceBothAreDone)
{
    const struct {
        const char* name;
        // The commit stops reporting after this many rows, and ends (a failure); kRows: all.
        qsizetype commitEndsAt;
        // What the reader asks for, and the least number of slices it gets: never more than a
        // block however large the slices asked for.
        qsizetype sliceBytes;
        qsizetype leastSlices;
    } cases[] = {
        {"committed whole", kRows, 20 * kRecordBytes, kRows / 20},
        {"the commit failing halfway", kRows / 2, 20 * kRecordBytes, kRows / 20},
        {"the commit failing at once", 0, 20 * kRecordBytes, kRows / 20},
        {"slices asked for larger than the list", kRows, qsizetype(1) << 30, kRows * kRecordBytes / (512 << 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<ListRecords> made = import();
        ASSERT_TRUE(made);
        ASSERT_GT(made->blockCount(), 3);
        auto list = std::make_shared<ImportedList>(made, *made);
        // Set before the commit's report (the latest the reader may be at), and after it.
        std::atomic<qsizetype> written = 0;
        std::atomic<bool> ended = false;
        qsizetype nextRow = 0;
        qsizetype slices = 0;
        QList<QByteArray> held;
        std::thread reader([&] {
            list->read(c.sliceBytes, [&](qsizetype begin, qsizetype end) {
                ++slices;
                EXPECT_EQ(begin, nextRow);
                EXPECT_TRUE(begin <= written || ended) << "slice from row " << begin << " before the commit wrote it";
                EXPECT_EQ(made->blockOf(begin), made->blockOf(end - 1)) << "a slice over two blocks";
                const QByteArray block = made->block(made->blockOf(begin));
                for (qsizetype row = begin; row < end; ++row) {
                    const auto [at, size] = made->place(row);
                    EXPECT_EQ(block.mid(at, size), expectedRecord(row)) << "row " << row;
                }
                if (held.isEmpty())
                    held.append(block);
                nextRow = end;
            });
        });
        for (qsizetype row = 1; row <= c.commitEndsAt; ++row) {
            written = row;
            list->written(row);
        }
        ended = true;
        list->ended();
        reader.join();
        EXPECT_EQ(nextRow, kRows);
        EXPECT_GE(slices, c.leastSlices);
        // Both are done with every row: every block went, the one the reader holds excepted.
        for (qsizetype block = 0; block < made->blockCount(); ++block)
            EXPECT_TRUE(made->block(block).isNull()) << "block " << block << " stayed";
        ASSERT_EQ(held.size(), 1);
        EXPECT_TRUE(held.first().startsWith(expectedRecord(0)));
    }
}

// While the commit lags, the reader's blocks stay for it: nothing goes that the commit has yet to
// write.
TEST(ImportedListTest, ABlockStaysUntilTheCommitWroteIt)
{
    const std::shared_ptr<ListRecords> made = import();
    ASSERT_TRUE(made);
    auto list = std::make_shared<ImportedList>(made, *made);
    std::thread reader([&] { list->read(qsizetype(1) << 30, [](qsizetype, qsizetype) {}); });
    const qsizetype secondBlock = made->firstRow(1);
    // Written up to the second block's first rows: only the first block may go.
    for (qsizetype row = 1; row <= secondBlock + 256; ++row)
        list->written(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return made->block(0).isNull(); }));
    for (qsizetype block = 1; block < made->blockCount(); ++block)
        EXPECT_FALSE(made->block(block).isNull()) << "block " << block << " went before the commit wrote it";
    list->ended();
    reader.join();
}

} // namespace
