/*
 * Checks how SignalCache keeps signal records in a file: pushing records, popping batches,
 * confirming or requeuing them, saving, and reading the file back through a second cache on the
 * same path. Each test builds a cache on a path inside a temporary folder and loads it. It then
 * compares the reread cache's snapshot with the records it expects, and checks the lines caught by
 * LogLines. A QSignalSpy on FileNotices::fileKept counts how often the user is told about a kept
 * file. Helpers such as PassingFileFault, UnreadableFile, FailingFileCall and FullFileSystem hold
 * a fault only while they are alive, so the loads and saves under test must run inside their
 * scope.
 */
#include "FailingFileCall.h"
#include "LogLines.h"
#include "PassingFileFault.h"
#include "UnreadableFile.h"

#include "signalry/FileNotices.h"
#include "signalry/SignalCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/FileBytes.h"
#include "support/FullFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace signalry;

namespace {

class SignalCacheTest : public ::testing::Test {
protected:
    // Each call makes a new cache and loads it at once, so the result already holds what the file
    // had. Calling it after a save is how tests see what the file really kept. It uses the current
    // value of path, which one test changes on each pass.
    std::unique_ptr<SignalCache> openCache()
    {
        auto cache = std::make_unique<SignalCache>(path, logLines.handler());
        cache->load();
        return cache;
    }

    // The timestamp and the "n" parameter both come from number, so two records compare equal only
    // when their numbers do. Odd numbers carry a float value and even ones none, so both shapes
    // pass through the file. For example, record(3) has 3.0 and record(4) has nullopt. Negative
    // numbers give a remainder of -1, which is true, so record(-1) and record(-2) differ in the
    // same way.
    static SignalPostBody record(int number)
    {
        return {QDateTime::fromSecsSinceEpoch(1'740'000'000 + number, Qt::UTC),
                QStringLiteral("app"),
                QStringLiteral("user"),
                QStringLiteral("SESSION"),
                QStringLiteral("Numbered"),
                number % 2 ? std::optional<double>(number) : std::nullopt,
                {{QStringLiteral("n"), QString::number(number)}},
                QStringLiteral("false")};
    }

    // Both overloads write through writeBytes. The one-argument form writes to the fixture's
    // current path.
    void writeFile(const QByteArray& content) { writeFile(path, content); }
    // ASSERT_TRUE here returns only from this helper, not from the test. A failed write is
    // reported, but the test goes on running.
    static void writeFile(const QString& file, const QByteArray& content) { ASSERT_TRUE(writeBytes(file, content)); }

    // The folder is declared before path, so it is built first and filePath works during path's
    // own initialisation. Swapping the two declarations would read a folder that is not built yet.
    QTemporaryDir folder;
    // The file sits one folder below the temporary one, so the "caches" folder does not exist
    // until a save or a test makes it.
    QString path = folder.filePath(QStringLiteral("caches/signalrysignalcache"));
    // Every cache gets logLines.handler(), so the counts and contains checks see the lines of all
    // caches in a test together.
    LogLines logLines;
};

// The file holds what is not delivered yet, batches in flight first, until it is delivered.
TEST_F(SignalCacheTest, TheFileKeepsRecordsUntilTheyAreDelivered)
{
    // Three records are pushed, and popBatch then takes all three as one batch in flight, since
    // fewer than 100 are waiting. Record 4 is pushed after the pop, so it is the only waiting
    // record when the save runs.
    auto cache = openCache();
    cache->pushSignals({record(1), record(2)});
    cache->pushSignal(record(3));
    const SignalCache::Batch sent = cache->popBatch();
    cache->pushSignal(record(4));
    cache->saveIfChanged();
    EXPECT_TRUE(logLines.lines().last().endsWith(QStringLiteral(" bytes of 4 signals")));
    // The reread order 1, 2, 3, 4 shows the in-flight batch written ahead of the waiting record.
    EXPECT_EQ(openCache()->snapshot(), (QList<SignalPostBody>{record(1), record(2), record(3), record(4)}));
    EXPECT_TRUE(QFile::exists(path)) << "read, not consumed";
    EXPECT_TRUE(logLines.contains(QStringLiteral("Loading Signalry cache from: file://") + path));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Loaded 4 signals")));

    // The save count is taken before the second save. An unchanged cache must add no "Saved
    // Signalry cache" line.
    const qsizetype saves = logLines.count(QStringLiteral("Saved Signalry cache"));
    cache->saveIfChanged();
    EXPECT_EQ(logLines.count(QStringLiteral("Saved Signalry cache")), saves) << "nothing changed";

    // confirm returns how many records it released: the three of the batch popped earlier.
    EXPECT_EQ(cache->confirm(sent.id), 3);
    cache->saveIfChanged();
    // After the confirm and a save, the file holds only the record that was still waiting.
    EXPECT_EQ(openCache()->snapshot(), QList<SignalPostBody>{record(4)});
}

TEST_F(SignalCacheTest, AnUndeliveredBatchGoesBackBehindTheWaitingRecords)
{
    // After the pop, count() is 1 although the batch still holds two records. Only waiting records
    // are counted.
    auto cache = openCache();
    cache->pushSignals({record(1), record(2)});
    const SignalCache::Batch sent = cache->popBatch();
    cache->pushSignal(record(3));
    EXPECT_EQ(cache->count(), 1);
    // requeue appends the batch behind record 3, which was pushed while the batch was out, giving
    // the order 3, 1, 2.
    cache->requeue(sent.id);
    EXPECT_EQ(cache->snapshot(), (QList<SignalPostBody>{record(3), record(1), record(2)}));
    // The next popBatch takes those same three records again, but under a new id, not the requeued
    // one's.
    EXPECT_NE(cache->popBatch().id, sent.id) << "every batch has its own identity";
}

// Records pushed before the file was read stay behind the older ones from the file.
TEST_F(SignalCacheTest, RecordsPushedBeforeTheLoadFollowTheFilesRecords)
{
    {
        // The first cache lives in its own scope, so it is gone before late opens the same path.
        auto cache = openCache();
        cache->pushSignal(record(1));
        cache->saveToDisk();
    }
    // late is built without openCache, so a record can be pushed before load runs.
    SignalCache late(path, logLines.handler());
    late.pushSignal(record(2));
    late.load();
    // Load is called a second time on purpose. The snapshot shows record 1 only once, so a
    // repeated load does not add the file's records again.
    late.load();
    EXPECT_EQ(late.snapshot(), (QList<SignalPostBody>{record(1), record(2)}));
}

TEST_F(SignalCacheTest, AFileBeyondTheSizeLimitIsMovedAsideUnread)
{
    // The folder must exist for QFile to create the file. The cache has not run yet, so it has not
    // made the folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(SignalCache::kMaximumFileBytes + 1)); // sparse: no time spent writing it
    file.close();
    // The load finds the file too large and starts empty without reading it. The file is renamed
    // to ".damaged" with its size unchanged, which the next two checks confirm.
    EXPECT_EQ(openCache()->count(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".damaged")).size(), SignalCache::kMaximumFileBytes + 1);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Signalry cache is too large (%1 bytes), moved aside to ")
                                      .arg(SignalCache::kMaximumFileBytes + 1)));
}

TEST_F(SignalCacheTest, EmptyCacheWritesAnEmptyArray)
{
    // A cache that never held a record still writes a file, and the content is exactly "[]".
    openCache()->saveToDisk();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[]"));
    file.close();
    EXPECT_EQ(openCache()->count(), 0);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Loaded 0 signals")));
}

// Each damaged file is kept beside the earlier ones, the newest first, three at most; the user
// is told once.
TEST_F(SignalCacheTest, DamagedFileIsMovedAsideAndTheCacheStartsEmpty)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The spy is made before any load, so it counts every notice of this test.
    const QSignalSpy notices(&FileNotices::shared(), &FileNotices::fileKept);
    const QString stale = path + QStringLiteral(".damaged-5"); // numbered by an earlier version
    writeFile(stale, "stale");
    // None of the four texts parses as a whole JSON array. Each is loaded in turn by the loop
    // below.
    const QByteArray damaged[] = {QByteArray("[{\"type\": tru"), QByteArray("{\"not\": \"an array\"}"), QByteArray("\x00\xff", 2), QByteArray("[,]")};
    // Each pass writes a damaged file, loads it and checks that it was moved aside. Every load
    // moves the current file to ".damaged" and shifts earlier asides along.
    for (const QByteArray& text : damaged) {
        writeFile(path, text);
        const auto cache = openCache();
        EXPECT_EQ(cache->count(), 0);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(logLines.contains(QStringLiteral("Signalry cache is damaged (not a whole JSON array), moved aside to ") + path + QStringLiteral(".damaged")));
    }
    const QString asides[] = {path + QStringLiteral(".damaged"), path + QStringLiteral(".damaged-2"), path + QStringLiteral(".damaged-3")};
    // The loop compares the asides with the texts, newest first: ".damaged" holds damaged[3],
    // ".damaged-2" holds damaged[2], and ".damaged-3" holds damaged[1].
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(asides[i]), damaged[3 - i]);
    // Exactly three files remain. The first text and the older ".damaged-5" file are both gone.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 3) << "the oldest are gone";
    // Four files were moved aside, but only one notice was sent. Its fields are the path, the
    // aside, true for moved, and the reason.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0], (QVariantList{path, asides[0], true, QStringLiteral("is damaged (not a whole JSON array)")}));
}

// A record that does not read is kept, with the file, aside; the next save holds the others.
TEST_F(SignalCacheTest, OneUnreadableRecordDoesNotCostTheOthers)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The middle element has a number where the type should be a string, so only that record fails
    // to read. It sits between two good ones.
    const QByteArray text = "[" + record(1).toCacheJson() + ",{\"type\":5}," + record(2).toCacheJson() + "]";
    writeFile(text);
    const auto cache = openCache();
    EXPECT_EQ(cache->snapshot(), (QList<SignalPostBody>{record(1), record(2)}));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Skipped 1 unreadable signals")));
    QFile aside(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the record that did not read is kept aside";
    // The aside is the whole file, byte for byte, not just the bad record.
    EXPECT_EQ(aside.readAll(), text);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Signalry cache is damaged (1 unreadable records), moved aside to ")));

    // Nothing was pushed after the load, yet this save writes. The original was moved aside, so
    // without this write the reread below would find no file.
    cache->saveIfChanged();
    EXPECT_EQ(openCache()->snapshot(), (QList<SignalPostBody>{record(1), record(2)})) << "written anew at once";
}

TEST_F(SignalCacheTest, AGarbledRecordCostsOnlyItself)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray one = record(1).toCacheJson();
    const QByteArray two = record(2).toCacheJson();
    const QByteArray three = record(3).toCacheJson();
    SignalPostBody quoted = record(4);
    // The screen value holds an escaped quote, square brackets, braces and a backslash. Record 4
    // survives only if the reader keeps string contents and escapes apart from the structure
    // around them.
    quoted.payload.insert(QStringLiteral("screen"), QStringLiteral("27\" wide, [4K] {\\}"));
    const QByteArray four = quoted.toCacheJson();
    struct Case {
        const char* name;
        QByteArray text;
        QList<SignalPostBody> kept;
    };
    // Each case damages the text between or inside good records and lists which records must still
    // load. For example, in "lost a brace inside" record 2 loses its first closing brace and is
    // lost itself, leaving records 1 and 3.
    const Case cases[] = {
        {"broken value", "[" + one + ",{\"type\": tru}," + two + "]", {record(1), record(2)}},
        {"stray bytes", "[" + one + ",\x01\xff garbage," + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"brace in a string", "[" + one + ",{\"type\":\"}{[\",oops}," + two + "]", {record(1), record(2)}},
        {"cut short", "[" + one + "," + two + "," + three.left(three.size() / 2), {record(1), record(2)}},
        {"escaped quote in a string", "[" + four + ",{\"type\": tru}," + two + "]", {quoted, record(2)}},
        {"lost its brace", "[" + one + ",{\"type\":\"lost its brace\"," + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"lost its brace before a line break", "[" + one + ",{\"type\":\"x\",\n  " + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"lost a brace inside", "[" + one + "," + QByteArray(two).remove(two.indexOf('}'), 1) + "," + three + "]", {record(1), record(3)}},
        {"lost its brace at the end", "[" + one + "," + two + ",{\"type\":\"x\"]", {record(1), record(2)}},
        {"a stray closing brace", "[" + one + ",{\"type\":5}}," + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"a bracket closed by a brace", "[" + one + ",{\"type\":[\"x\"}," + two + "]", {record(1), record(2)}},
        {"a value lost its closing quote", "[" + one + ",{\"type\":\"x,\"n\":\"1\"}," + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"a last value lost its closing quote", "[" + one + ",{\"type\":\"x}," + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"a name lost its closing quote", "[" + one + ",{\"type:\"x\"}," + two + "," + three + "]", {record(1), record(2), record(3)}},
        {"an escaped quote, then a lost one", "[" + four + ",{\"type\":\"a \\\" b}," + two + "]", {quoted, record(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        // openCache runs with path unchanged, so each case overwrites the file that the previous
        // case's load moved away.
        EXPECT_EQ(openCache()->snapshot(), c.kept);
        const QString aside = path + QStringLiteral(".damaged");
        EXPECT_EQ(readFile(aside), c.text) << "the damaged file is kept aside";
        // Removing the aside means each case starts with no earlier ".damaged" file.
        QFile::remove(aside);
    }
    // Each of the cases skips exactly one record, so the skip line must appear once per case.
    // std::size is cast to match the type that count returns.
    EXPECT_EQ(logLines.count(QStringLiteral("Skipped 1 unreadable signals")), static_cast<qsizetype>(std::size(cases)));
}

// A file that fails to read for a passing reason stays where it is, unread and never written over,
// and is read again by a later save, which keeps its records and the new ones: nothing is moved
// aside or lost. The user is told once where it is.
TEST_F(SignalCacheTest, APassingReadFailureKeepsTheFileInPlaceUntilItReads)
{
    // Each fault kind gets its own subfolder. The folder-listing check then sees only that kind's
    // file.
    for (const PassingFileFault::Kind kind : PassingFileFault::kKinds) {
        SCOPED_TRACE(PassingFileFault::name(kind).toStdString());
        path = folder.filePath(PassingFileFault::name(kind) + QStringLiteral("/signalrysignalcache"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray text = SignalPostBody::encodeCacheList(QList<SignalPostBody>{record(1), record(2)});
        writeFile(text);
        // A new spy on each pass, so the count of one notice is per fault kind.
        const QSignalSpy notices(&FileNotices::shared(), &FileNotices::fileKept);
        SignalCache cache(path, logLines.handler());
        {
            const PassingFileFault fault(kind, path);
            // Load, push and two saves all run while the fault holds. After the load, the cache in
            // memory has only record 3, which is why count() is 1 below.
            cache.load();
            cache.pushSignal(record(3));
            cache.saveIfChanged();
            cache.saveIfChanged();
        }
        EXPECT_EQ(cache.count(), 1);
        EXPECT_EQ(readFile(path), text) << "neither moved nor written over";
        // The folder still holds only the cache file, with no aside and no leftover file from the
        // saves.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices[0], (QVariantList{path, path, false, PassingFileFault::reason(kind)}));

        // With the fault gone, this save reads the file that was left in place. The file's records
        // 1 and 2 come ahead of the pushed record 3, the same order a late load gives.
        cache.saveIfChanged();
        EXPECT_EQ(cache.snapshot(), (QList<SignalPostBody>{record(1), record(2), record(3)})) << "read again";
        // openCache works here because path was changed to this kind's file at the top of the
        // loop.
        EXPECT_EQ(openCache()->snapshot(), (QList<SignalPostBody>{record(1), record(2), record(3)})) << "and saved";
    }
}

// Long payloads make a long file of few records: every one of them is kept to be sent.
TEST_F(SignalCacheTest, ALongFileOfLongRecordsIsReadWhole)
{
    QList<SignalPostBody> records;
    // Each of the 1,320 records carries a 40,000-character trace of one letter, cycling a to z
    // with i, so neighbouring payloads differ. That makes about 52.8 million characters before the
    // other fields.
    for (int i = 0; i < 1'320; ++i) {
        records.append(record(i));
        records.last().payload.insert(QStringLiteral("trace"), QString(40'000, QLatin1Char('a' + i % 26)));
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(SignalPostBody::encodeCacheList(records));
    // 50 << 20 is 52,428,800 bytes. The check makes sure the file really passed that size before
    // the load is judged.
    ASSERT_GT(QFileInfo(path).size(), 50 << 20);
    const auto cache = openCache();
    EXPECT_EQ(cache->snapshot(), records);
    // The file is still there after a load that read it whole.
    EXPECT_TRUE(QFile::exists(path));
}

// A disk with no free block: the old file stays whole, the records stay in memory and land once
// there is room.
TEST_F(SignalCacheTest, ASaveThatFindsNoRoomKeepsTheOldFileWhole)
{
    FullFileSystem disk;
    // The file lives on the full-disk helper's own folder, not the fixture's path, so the rereads
    // below build caches by hand.
    const QString onDisk = disk.path() + QStringLiteral("/signalrysignalcache");
    SignalCache cache(onDisk, logLines.handler());
    cache.load();
    cache.pushSignal(record(1));
    // This first save runs while there is still room, so "before" holds the file with record 1.
    cache.saveToDisk();
    const QByteArray before = readFile(onDisk);

    disk.fill();
    cache.pushSignal(record(2));
    cache.saveIfChanged();
    // The save with no room left the file exactly as it was, not cut short or emptied.
    EXPECT_EQ(readFile(onDisk), before);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Error saving Signalry cache")));
    EXPECT_EQ(cache.count(), 2);

    disk.free();
    // The failed save left the cache marked as changed, so this saveIfChanged writes once the disk
    // has room again.
    cache.saveIfChanged();
    SignalCache reread(onDisk, logLines.handler());
    reread.load();
    EXPECT_EQ(reread.snapshot(), (QList<SignalPostBody>{record(1), record(2)}));
}

// A device that fails the sync: the old file stays whole and the records land once it works.
TEST_F(SignalCacheTest, ASaveWhoseSyncFailsKeepsTheOldFileWhole)
{
    auto cache = openCache();
    cache->pushSignal(record(1));
    cache->saveToDisk();
    const QByteArray before = readFile(path);
    cache->pushSignal(record(2));
    {
        // fsync fails with EIO only while failing is alive, and only inside the cache's folder, so
        // exactly one save meets the failure.
        const FailingFileCall failing(FailingFileCall::Call::Fsync, QFileInfo(path).absolutePath(), EIO);
        cache->saveIfChanged();
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Error saving Signalry cache")));
    // The failed save kept the change pending, so this save writes record 2 without anything new
    // being pushed.
    cache->saveIfChanged();
    EXPECT_EQ(openCache()->snapshot(), (QList<SignalPostBody>{record(1), record(2)}));
}

// Records of a file that cannot be read were never read: the file is moved aside, or, where it
// cannot be, left as it is; it is never written over.
TEST_F(SignalCacheTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const QString caches = QFileInfo(path).absolutePath();
    QDir().mkpath(caches);
    const QByteArray text = SignalPostBody::encodeCacheList(QList<SignalPostBody>{record(1), record(2)});
    const QString aside = path + QStringLiteral(".damaged");
    // The second pass takes write access from the folder, so the cache cannot rename the
    // unreadable file.
    for (const bool folderWritable : {true, false}) {
        SCOPED_TRACE(folderWritable ? "moved aside" : "left where it is");
        // In the second pass the first file has already been moved to the aside, so this writes a
        // new file at path.
        writeFile(text);
        if (!folderWritable) {
            ASSERT_TRUE(QFile::setPermissions(caches, QFile::ReadOwner | QFile::ExeOwner));
        }
        {
            const UnreadableFile unreadable(path);
            auto cache = openCache();
            // The load read nothing, so the later save must not replace the file's records with
            // record 3 alone.
            EXPECT_EQ(cache->count(), 0);
            cache->pushSignal(record(3));
            cache->saveIfChanged();
        }
        // Write access comes back before any check, so a failing assertion below does not leave
        // the folder locked for later passes or for removing the temporary folder.
        ASSERT_TRUE(QFile::setPermissions(caches, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // When the rename worked, the original bytes are in the aside. When it failed, they are
        // still at path.
        const QString kept = folderWritable ? aside : path;
        EXPECT_TRUE(logLines.contains(QStringLiteral("Signalry cache cannot be read (Permission denied), ")
            + (folderWritable ? QStringLiteral("moved aside to ") + aside : QStringLiteral("not moved aside (the rename failed), left at ") + path)));
        // The kept file is given owner read and write, so its bytes can be compared.
        ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(readFile(kept), text);
        if (folderWritable) {
            EXPECT_EQ(openCache()->snapshot(), QList<SignalPostBody>{record(3)}) << "new records are saved beside it";
        }
    }
    // Only the second pass, where the file stayed at path, logs a failed save. In the first pass,
    // record 3 went into a new file.
    EXPECT_EQ(logLines.count(QStringLiteral("Error saving Signalry cache")), 1) << "only where it was left";
}

TEST_F(SignalCacheTest, TheFileAndTheFolderMadeForItAreTheOwnersAlone)
{
    auto cache = openCache();
    cache->pushSignal(record(1));
    cache->saveToDisk();
    // The mask keeps only the nine owner, group and other bits. Qt's permissions() also returns
    // the current-user flags, which would spoil the equality.
    const auto rights = [](const QString& file) {
        return QFileInfo(file).permissions()
            & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    };
    EXPECT_EQ(rights(path), QFile::ReadOwner | QFile::WriteOwner);
    // The folder the cache made also gets owner-only rights, including the execute bit needed to
    // enter it.
    EXPECT_EQ(rights(QFileInfo(path).absolutePath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SignalCacheTest, HoldsAtMostTenThousandDroppingTheOldest)
{
    auto cache = openCache();
    // The loop fills the cache exactly to its limit with records 0 up to the limit minus one.
    for (int i = 0; i < SignalCache::kMaximumNumberOfSignals; ++i)
        cache->pushSignal(record(i));
    // Two more records push out the two oldest, records 0 and 1. The first batch then starts at
    // record 2, and the log names the 2 dropped.
    cache->pushSignals({record(-1), record(-2)});
    EXPECT_EQ(cache->count(), SignalCache::kMaximumNumberOfSignals);
    EXPECT_EQ(cache->popBatch().records.first(), record(2));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Signalry cache is full, dropped the 2 oldest signals")));
}

TEST_F(SignalCacheTest, ALongerFileLoadsAndSavesOnlyItsNewestTenThousand)
{
    QList<SignalPostBody> many;
    for (int i = 0; i < SignalCache::kMaximumNumberOfSignals + 2; ++i)
        many.append(record(i));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file holds two records more than the limit.
    writeFile(SignalPostBody::encodeCacheList(many));
    const auto loaded = openCache();
    EXPECT_EQ(loaded->count(), SignalCache::kMaximumNumberOfSignals);
    // Loading keeps the newest records, so the first batch starts at record 2.
    EXPECT_EQ(loaded->popBatch().records.first(), record(2));

    loaded->saveToDisk();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file is parsed with QJsonDocument rather than the cache's own reader. This checks
    // that it is a plain JSON array of the limit's length.
    const QJsonArray saved = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(saved.size(), SignalCache::kMaximumNumberOfSignals);
    EXPECT_EQ(SignalPostBody::fromCacheJson(saved.first()), record(2));
}

TEST_F(SignalCacheTest, BatchesAreTheOldestHundred)
{
    auto cache = openCache();
    // 250 records are pushed, so popping in batches of 100 gives 100, 100, 50 and then an empty
    // batch.
    for (int i = 0; i < 250; ++i)
        cache->pushSignal(record(i));
    EXPECT_EQ(cache->popBatch().records.size(), 100);
    const QList<SignalPostBody> second = cache->popBatch().records;
    // The second batch starts at record 100, so batches take the oldest waiting records first.
    EXPECT_EQ(second.first(), record(100));
    EXPECT_EQ(cache->popBatch().records.size(), 50);
    // Popping from an empty cache gives a batch with no records, not a failure.
    EXPECT_TRUE(cache->popBatch().records.isEmpty());
}

TEST_F(SignalCacheTest, FailedSaveKeepsTheRecords)
{
    // A file where the Caches folder should be: nothing can be written below it.
    QFile blocker(folder.filePath(QStringLiteral("caches")));
    // A plain file is created where the caches folder should be, so the cache cannot make the
    // folder or write below it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto cache = openCache();
    cache->pushSignal(record(1));
    cache->saveToDisk();
    EXPECT_TRUE(logLines.contains(QStringLiteral("Error saving Signalry cache")));
    // The record stays counted after the failed save, so a later save can still write it.
    EXPECT_EQ(cache->count(), 1);
}

TEST_F(SignalCacheTest, ACacheReplacedInTheSameRunDoesNotOverwriteTheOther)
{
    // open is called twice with the same path, and both calls return the same instance.
    const auto first = SignalCache::open(path, logLines.handler());
    const auto second = SignalCache::open(path, logLines.handler());
    EXPECT_EQ(first, second) << "one file, one cache";
    first->pushSignal(record(1));
    second->pushSignal(record(2));
    // Both pushes reached one cache, so a single file holds records 1 and 2, whichever handle
    // saves.
    first->saveIfChanged();
    second->saveToDisk();
    EXPECT_EQ(openCache()->snapshot(), (QList<SignalPostBody>{record(1), record(2)}));
}

} // namespace
