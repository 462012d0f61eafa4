// The settings database copies a log grown past its bound into the file on a worker, while
// commits go on, and a session that ends at any point of that copy or of the commits after it (a
// crash leaves the log as it stands: started over, or going on) opens again with every committed
// row, its log taken as its own.
#include "foundation/SettingsDatabase.h"
#include "foundation/SqliteConnection.h"

#include "support/Eventually.h"
#include "support/PowerCutVfs.h"
#include "support/SyncedFiles.h"
#include "support/TempFolder.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kList = QStringLiteral("liked");
// A log holds some 70 of these before it passes its bound of 4 MiB.
constexpr qsizetype kRecordBytes = 64 << 10;
constexpr int kWaitMs = 60'000;

class SettingsDatabaseTest : public ::testing::Test {
protected:
    QString path() const { return temp_.file(QStringLiteral("standard.sqlite3")); }
    QString logPath() const { return path() + QLatin1String(SettingsDatabase::kLogSuffix); }

    std::unique_ptr<SettingsDatabase> open() const
    {
        SettingsDatabase::Opening opening = SettingsDatabase::open(path(), SettingsDatabase::Role::Main);
        EXPECT_TRUE(opening.database) << qPrintable(opening.failure.message);
        EXPECT_EQ(opening.logSetAside, QString());
        return std::move(opening.database);
    }

    // One row put in a transaction of its own, as a like is.
    bool put(SettingsDatabase& database)
    {
        SettingsChange change;
        const int number = rows_++;
        change.lists[kList].put.append({QString::number(number), number, QByteArray(kRecordBytes, char('a' + number % 26))});
        SqliteFailure failure;
        const bool committed = database.apply(change, &failure);
        EXPECT_TRUE(committed) << qPrintable(failure.message);
        return committed;
    }

    // Puts rows until the log has passed its bound and been handed to the worker.
    void growLogPastBound(SettingsDatabase& database)
    {
        while (QFileInfo(logPath()).size() <= qint64(4 << 20))
            ASSERT_TRUE(put(database));
    }

    // The rows the file holds without its log.
    qsizetype rowsInFileAlone() const
    {
        SqliteFailure failure;
        const std::unique_ptr<SqliteConnection> file = SqliteConnection::open(path(), SqliteConnection::Mode::FileAlone, &failure);
        return file ? file->single("SELECT count(*) FROM rows").value_or(QStringLiteral("-1")).toLongLong() : -1;
    }

    qsizetype rowsStored(SettingsDatabase& database) const
    {
        SqliteFailure failure;
        return database.rows(kList, &failure).value_or(QList<StoredRow>()).size();
    }

    TempFolder temp_;
    int rows_ = 0;
};

TEST_F(SettingsDatabaseTest, ALogPastItsBoundGoesIntoTheFileOnAWorker)
{
    std::unique_ptr<SettingsDatabase> database = open();
    const SyncedFiles synced;
    growLogPastBound(*database);
    ASSERT_EVENTUALLY(synced.contains(path()) && rowsInFileAlone() == rows_, kWaitMs);
    EXPECT_FALSE(synced.containsFromCreatingThread(path())) << "the file was written on the committing thread";
    // Commits go on after it.
    for (int more = 0; more < 3; ++more)
        ASSERT_TRUE(put(*database));
    EXPECT_EQ(rowsStored(*database), rows_);
}

TEST_F(SettingsDatabaseTest, ASessionEndedAroundTheWorkersCopyOpensWithEveryRow)
{
    // Commits after the copy was seen done, before the session ends without its own checkpoint.
    for (const int after : {0, 1, 2, 80}) {
        SCOPED_TRACE(after);
        QFile::remove(path());
        QFile::remove(logPath());
        QFile::remove(path() + QStringLiteral("-shm"));
        rows_ = 0;
        std::unique_ptr<SettingsDatabase> database = open();
        growLogPastBound(*database);
        const int copied = rows_;
        ASSERT_EVENTUALLY(rowsInFileAlone() >= copied, kWaitMs);
        for (int more = 0; more < after; ++more)
            ASSERT_TRUE(put(*database));
        // A crash: the log stays as it stands.
        database->abandon();
        database.reset();
        database = open();
        ASSERT_TRUE(database);
        EXPECT_EQ(rowsStored(*database), rows_);
    }
}

// A transaction far larger than the page cache (an import's lists) spills its pages into the log
// while its rows are written, so what SQLite holds in memory stays bounded by its cache rather
// than growing with the transaction, and it commits whole.
TEST_F(SettingsDatabaseTest, ATransactionLargerThanThePageCacheSpillsIntoTheLogInBoundedMemory)
{
    std::unique_ptr<SettingsDatabase> database = open();
    ASSERT_TRUE(put(*database));
    QByteArray text = "[";
    constexpr int kImported = 3000;
    for (int number = 0; number < kImported; ++number)
        text += (number == 0 ? "" : ",") + QByteArray(R"({"id":)") + QByteArray::number(number) + R"(,"title":")" + QByteArray(3000, 't') + "\"}";
    text += "]";
    const std::optional<ListRecords> imported = ListRecords::of(text, QStringLiteral("id"));
    ASSERT_TRUE(imported && imported->size() == kImported);
    const qint64 before = QFileInfo(logPath()).size();
    sqlite3_int64 memoryBefore = 0;
    sqlite3_int64 highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &memoryBefore, &highest, 0);
    qint64 grewWhileWritten = 0;
    sqlite3_int64 mostHeld = 0;
    const auto written = [&](const QString&, qsizetype) {
        grewWhileWritten = std::max(grewWhileWritten, QFileInfo(logPath()).size() - before);
        sqlite3_int64 now = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 0);
        mostHeld = std::max(mostHeld, now - memoryBefore);
    };
    SqliteFailure failure;
    ASSERT_TRUE(database->apply({}, &failure, SettingsDatabase::Checkpoint::ByCaller, SettingsDatabase::Sync::Later,
        {{QStringLiteral("imported"), *imported}}, written))
        << qPrintable(failure.message);
    EXPECT_GT(grewWhileWritten, 0) << "nothing spilled before the commit";
    EXPECT_LT(mostHeld, qint64(kImported) * 3000 / 4) << "SQLite held the transaction in memory";
    EXPECT_GT(QFileInfo(logPath()).size() - before, qint64(kImported) * 3000) << "the whole transaction is in the log";
    EXPECT_EQ(rowsStored(*database), 1);
    EXPECT_EQ(database->rows(QStringLiteral("imported"), &failure).value_or(QList<StoredRow>()).size(), kImported);
}

// A transaction that spills pages into the log and then changes some of them again writes those
// again in place, and rewrites the log's checksums after its commit frame. A kill after any of
// those writes leaves a log that opens as SQLite reads it, the transaction whole or not at all,
// never as damage: the reading of the log that finds commits SQLite drops (a commit frame that
// checks past one that does not) finds none there.
TEST_F(SettingsDatabaseTest, AKillWhileASpilledTransactionWritesOverItsOwnFramesIsNoDamage)
{
    PowerCutVfs::install();
    SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    const auto vfsBack = qScopeGuard([] {
        PowerCutVfs::snapshotChosen({}, {});
        SqliteConnection::setVfsForTests(nullptr);
    });
    std::unique_ptr<SettingsDatabase> database = open();
    ASSERT_TRUE(put(*database));
    // Each row written twice in one transaction: the second time over pages spilled the first.
    constexpr int kRows = 600;
    const QString list = QStringLiteral("twice");
    SettingsChange change;
    QByteArray text = "[";
    for (int number = 0; number < kRows; ++number) {
        change.lists[list].put.append({QString::number(number), number, QByteArray(3000, 'f')});
        text += (number == 0 ? "" : ",") + QByteArray(R"({"id":)") + QByteArray::number(number) + R"(,"title":")" + QByteArray(3000, 's') + "\"}";
    }
    text += "]";
    const std::optional<ListRecords> second = ListRecords::of(text, QStringLiteral("id"));
    ASSERT_TRUE(second);
    const QString snapshots = temp_.file(QStringLiteral("ends"));
    QStringList taken;
    int rewrites = 0;
    using Kind = PowerCutVfs::Kind;
    PowerCutVfs::snapshotChosen(
        [&rewrites](const PowerCutVfs::Write& write) {
            rewrites += write.kind == Kind::FrameHeaderOverOlder ? 1 : 0;
            // Hundreds of each: the first few, then one in many.
            const bool over = (write.kind == Kind::PageOverOlder || write.kind == Kind::FrameHeaderOverOlder)
                && (write.numberOfKind <= 3 || write.numberOfKind % 29 == 0);
            return over ? std::vector<PowerCutVfs::Taken>{{"k" + std::to_string(write.number), PowerCutVfs::Kept::Everything}}
                        : std::vector<PowerCutVfs::Taken>{};
        },
        [&](const std::string& label) {
            taken.append(QString::fromStdString(label));
            return QString(snapshots + u'/').toStdString() + label;
        });
    SqliteFailure failure;
    ASSERT_TRUE(database->apply(change, &failure, SettingsDatabase::Checkpoint::ByCaller, SettingsDatabase::Sync::AtCommit,
        {{list, *second}}))
        << qPrintable(failure.message);
    PowerCutVfs::snapshotChosen({}, {});
    database.reset();
    ASSERT_GT(rewrites, kRows / 2) << "no checksum of the log was rewritten";
    for (const QString& label : std::as_const(taken)) {
        SCOPED_TRACE(qPrintable(label));
        const QString copy = snapshots + u'/' + label + QStringLiteral("/standard.sqlite3");
        SettingsDatabase::Opening opening = SettingsDatabase::open(copy, SettingsDatabase::Role::Main);
        ASSERT_TRUE(opening.database) << qPrintable(opening.failure.message);
        const QList<StoredRow> rows = opening.database->rows(list, &failure).value_or(QList<StoredRow>());
        // Its last checksum rewritten, the transaction is whole in the log.
        EXPECT_TRUE(rows.isEmpty() || (rows.size() == kRows && rows.last().record.contains("\"title\":\"sss")))
            << rows.size() << " rows";
        EXPECT_EQ(rowsStored(*opening.database), 1);
    }
}

// The first row of a list is found by its position alone: the lowest, whatever order the rows
// were written in, never another list's; a list without rows has none.
TEST_F(SettingsDatabaseTest, AListsFrontPositionIsItsLowest)
{
    const QString other = QStringLiteral("recents");
    struct Case {
        const char* name;
        QList<std::pair<QString, qint64>> rows;
        std::optional<qint64> front;
    };
    const Case cases[] = {
        {"no rows", {}, std::nullopt},
        {"another list's rows only", {{other, -5}}, std::nullopt},
        {"one row", {{kList, 7}}, 7},
        {"the lowest written last", {{kList, 0}, {kList, kRowGap}, {kList, -kRowGap}}, -kRowGap},
        {"another list's lower row", {{other, -3 * kRowGap}, {kList, 2 * kRowGap}, {kList, kRowGap}}, kRowGap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SettingsDatabase> database = SettingsDatabase::inMemory(SettingsDatabase::Role::Main);
        SettingsChange change;
        int key = 0;
        for (const auto& [list, position] : c.rows)
            change.lists[list].put.append({QString::number(++key), position, QByteArrayLiteral("{}")});
        SqliteFailure failure;
        ASSERT_TRUE(database->apply(change, &failure)) << qPrintable(failure.message);
        EXPECT_EQ(database->frontPosition(kList, &failure), c.front);
        EXPECT_EQ(failure.code, 0);
    }
}

} // namespace
