#include "foundation/FileStep.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StoredEntry.h"
#include "foundation/UserDefaults.h"

#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/ForkAlone.h"
#include "support/RawDatabase.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

namespace {

class SettingsDamageTest : public ::testing::Test {
protected:
    QString folder() const { return Paths::configuration() + QStringLiteral("/Quorvelle"); }
    QString file() const { return folder() + QStringLiteral("/standard.sqlite3"); }
    QString log() const { return file() + QStringLiteral("-wal"); }
    QStringList copies() const
    {
        QStringList names = QDir(folder()).entryList({QStringLiteral("standard.sqlite3.damaged-*")}, QDir::Files);
        names.removeIf([](const QString& name) { return name.endsWith(QStringLiteral("-wal")) || name.endsWith(QStringLiteral("-shm")); });
        return names;
    }
    // Written as a restore or a copy puts a file: a new one under the name.
    static void write(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(writeBytes(path + QStringLiteral(".new"), bytes));
        ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()), 0);
    }
    // The database and its log as a crash would leave them: taken while the store has them open.
    struct Files {
        QByteArray database;
        QByteArray log;
    };
    Files takeFiles() const { return {readFile(file()), readFile(log())}; }
    // What a salvage made beside the settings and left there.
    QStringList salvageLeft() const { return QDir(folder()).entryList({QStringLiteral("*.salvaging*")}, QDir::Files); }
    void putFiles(const Files& files) const
    {
        QFile::remove(file() + QStringLiteral("-shm"));
        write(file(), files.database);
        QFile::remove(log());
        if (!files.log.isEmpty())
            write(log(), files.log);
    }
    // Settings with a few hundred liked rows, closed: everything is in the file.
    static void fillSettings()
    {
        UserDefaults defaults;
        defaults.setBool(QStringLiteral("hasLaunchedBefore"), true);
        SettingsChange::ListChange rows;
        for (int key = 1; key <= 300; ++key)
            rows.put.append({QString::number(key), key * kRowGap, QByteArray(R"({"key":)") + QByteArray::number(key) + R"(,"title":")"
                                                                       + QByteArray(200, 'a') + "\"}"});
        defaults.changeRows(QStringLiteral("likedWallpapersModels"), rows);
    }

    // The files a crash leaves beside the settings fillSettings() made: one change,
    // "beforeTheCrash", still in the log.
    Files crashImage() const
    {
        fillSettings();
        UserDefaults defaults;
        defaults.setInteger(QStringLiteral("beforeTheCrash"), 1);
        return takeFiles();
    }

    // The files of twelve changes, each a commit still in the log.
    Files twelveCommits() const
    {
        UserDefaults defaults;
        for (int n = 1; n <= 12; ++n)
            defaults.setInteger(QStringLiteral("step%1").arg(n), n);
        return takeFiles();
    }

    TempFolder temp_;
};

// A damaged database is copied aside whole (with its log), whatever still reads is kept in a new
// one, and the user is told in words that stay until dismissed; a copy is never removed, and
// the same damage met again is not kept twice.
TEST_F(SettingsDamageTest, ADamagedDatabaseIsCopiedAsideAndWhatReadsIsKept)
{
    struct Case {
        const char* name;
        std::function<void(Files&)> damage;
        // How many of the 300 liked rows still read at least: all but those of the damaged page.
        qsizetype keepsRows;
    };
    const auto flipPageHeader = [](QByteArray& bytes, qsizetype page) {
        for (qsizetype at = page * 4096; at < page * 4096 + 12 && at < bytes.size(); ++at)
            bytes[at] = char(bytes.at(at) ^ 0x5a);
    };
    const Case cases[] = {
        {"no database at all", [](Files& files) { files.database = QByteArray("not a database; ").repeated(500); }, 0},
        {"cut short", [](Files& files) { files.database.truncate(files.database.size() / 2); }, 1},
        {"bit flips in a page of rows", [&](Files& files) { flipPageHeader(files.database, files.database.size() / 4096 / 2); }, 300 - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        fillSettings();
        Files files = takeFiles();
        c.damage(files);
        putFiles(files);

        LogCapture lines;
        {
            UserDefaults defaults;
            // A file that opens is checked whole on a worker while the launch goes on.
            ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), 30'000);
            ASSERT_TRUE(defaults.readTrouble());
            EXPECT_TRUE(defaults.readTrouble()->movedAside);
            ASSERT_EQ(copies().size(), 1);
            const QString copy = folder() + u'/' + copies().first();
            EXPECT_EQ(defaults.readTrouble()->keptAt, copy);
            EXPECT_EQ(readFile(copy), files.database) << "the copy is the damaged file as it was";
            EXPECT_TRUE(defaults.notice().contains(copy));
            EXPECT_TRUE(defaults.canDismissNotice());
            EXPECT_TRUE(defaults.hasDamagedCopies());
            EXPECT_FALSE(defaults.awaitsFile()) << "a new database took its place";
            EXPECT_GE(defaults.storedArray(QStringLiteral("likedWallpapersModels")).keys.size(), c.keepsRows);
            EXPECT_EQ(salvageLeft(), QStringList());
            defaults.setString(QStringLiteral("afterwards"), QStringLiteral("kept"));
        }
        UserDefaults next;
        EXPECT_FALSE(next.readTrouble()) << "the new database is sound";
        EXPECT_EQ(next.string(QStringLiteral("afterwards")), QStringLiteral("kept"));
        EXPECT_FALSE(next.notice().isEmpty()) << "the word stays until the user dismisses it";
        next.dismissNotice();
        EXPECT_TRUE(next.notice().isEmpty());
        EXPECT_EQ(copies().size(), 1);
    }
}

// A salvage that an end cut short as it took the damaged file's place is finished at the next
// launch, and the damaged file's log, moved out of the way before the salvage came in, is never
// replayed onto the salvage: SQLite would apply any log it finds beside a file.
TEST_F(SettingsDamageTest, ASalvageCutShortAsItTakesThePlaceIsFinishedAtTheNextLaunch)
{
    const QString fresh = file() + QStringLiteral(".salvaging");
    const QString replacedLog = file() + QStringLiteral(".salvaging-replaced-wal");
    enum class Ended { BeforeTheSalvageCameIn, AfterItCameIn, AfterTheSessionSavedIntoIt };
    for (const Ended ended : {Ended::BeforeTheSalvageCameIn, Ended::AfterItCameIn, Ended::AfterTheSessionSavedIntoIt}) {
        SCOPED_TRACE(int(ended));
        QDir(folder()).removeRecursively();
        const Files damaged = crashImage();
        QDir(folder()).removeRecursively();
        fillSettings();
        UserDefaults().setString(QStringLiteral("salvaged"), QStringLiteral("yes"));
        ASSERT_FALSE(QFileInfo::exists(log())) << "the salvage is whole in its file";
        const QByteArray salvage = readFile(file());
        QFile::remove(file());
        write(ended == Ended::BeforeTheSalvageCameIn ? fresh : file(), salvage);
        if (ended == Ended::BeforeTheSalvageCameIn)
            write(file(), damaged.database);
        if (ended == Ended::AfterTheSessionSavedIntoIt) {
            // The session went on in the salvage and saved into its log, then ended as a kill does.
            QString why;
            const pid_t child = forkAlone(&why);
            ASSERT_GE(child, 0) << why.toStdString();
            if (child == 0) {
                UserDefaults session;
                session.setString(QStringLiteral("after"), QStringLiteral("saved"));
                ::_exit(session.hasUnsavedChanges() ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            ASSERT_TRUE(QFileInfo::exists(log()));
        }
        write(replacedLog, damaged.log);
        {
            UserDefaults defaults;
            ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), kHungMs);
            EXPECT_FALSE(defaults.readTrouble());
            EXPECT_EQ(defaults.string(QStringLiteral("salvaged")), QStringLiteral("yes"));
            EXPECT_EQ(defaults.integer(QStringLiteral("beforeTheCrash")), 0) << "nothing of the replaced log";
            if (ended == Ended::AfterTheSessionSavedIntoIt) {
                EXPECT_EQ(defaults.string(QStringLiteral("after")), QStringLiteral("saved")) << "the salvage's own log is kept";
            }
        }
        EXPECT_EQ(salvageLeft(), QStringList());
        EXPECT_EQ(copies(), QStringList());
    }
}

// A launch that salvages a damaged database, ended as a kill ends it after each write and rename
// of the salvage (the copy set aside and its log, the salvage coming in, what it made beside
// itself going): the next launch leaves one whole copy of the damaged files, nothing of the
// salvage's own, and tells the damage.
TEST_F(SettingsDamageTest, ASalvageEndedAfterAnyOfItsStepsLeavesOneWholeCopyAndNothingElse)
{
    constexpr qsizetype kFrame = 24 + 4096;
    constexpr int kEnded = 3;
    constexpr int kWhole = 4;
    Files damaged = twelveCommits();
    // A flip in an early transaction's page: the commits after it are lost to SQLite, found at open.
    const qsizetype at = 32 + 6 * kFrame + 24 + 1000;
    damaged.log[at] = char(damaged.log.at(at) ^ 1);
    bool whole = false;
    for (int step = 1; !whole && step < 100; ++step) {
        SCOPED_TRACE(testing::Message() << "ended after step " << step);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        putFiles(damaged);
        QString why;
        const pid_t child = forkAlone(&why);
        ASSERT_GE(child, 0) << why.toStdString();
        if (child == 0) {
            FileStep::watchForTests([step, done = 0]() mutable {
                if (++done == step)
                    ::_exit(kEnded);
            });
            const UserDefaults launch;
            ::_exit(kWhole);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        whole = WEXITSTATUS(status) == kWhole;
        ASSERT_TRUE(whole || WEXITSTATUS(status) == kEnded) << WEXITSTATUS(status);
        UserDefaults next;
        ASSERT_EVENTUALLY(next.readTrouble() || next.isCheckedWhole(), 30'000);
        EXPECT_EQ(salvageLeft(), QStringList());
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*partial*")}, QDir::Files), QStringList());
        ASSERT_EQ(copies().size(), 1) << qPrintable(QDir(folder()).entryList(QDir::Files).join(u' '));
        const QString copy = folder() + u'/' + copies().first();
        EXPECT_EQ(readFile(copy), damaged.database);
        EXPECT_EQ(readFile(copy + QStringLiteral("-wal")), damaged.log);
        EXPECT_TRUE(next.notice().contains(copies().first())) << next.notice().toStdString();
        EXPECT_EQ(next.integer(QStringLiteral("step1")), 1);
    }
    EXPECT_TRUE(whole) << "the salvage never ended by itself";
}

// Every damaged copy stays, however many launches find damage; the very same damage found again
// is kept once.
TEST_F(SettingsDamageTest, CopiesAreNeverRotatedAwayNorKeptTwice)
{
    for (int launch = 1; launch <= 5; ++launch) {
        // Launches 4 and 5 find the same bytes as launch 3.
        const QByteArray garbage = QByteArray("damage ") + QByteArray::number(std::min(launch, 3)) + QByteArray(5000, '!');
        QDir().mkpath(folder());
        QFile::remove(log());
        write(file(), garbage);
        UserDefaults defaults;
        EXPECT_EQ(copies().size(), std::min(launch, 3)) << "launch " << launch;
    }
}

// A frame of the log that no longer checks, followed by a commit frame that does, lost what was
// saved: the log is damage, kept with the file, wherever the frame lies, and kept once however
// many launches find it. A last transaction a crash cut short is not: its last frames never
// written, or its commit frame's header written over an older frame of a log that started over
// while its page was not, or only half of it.
TEST_F(SettingsDamageTest, ADamagedLogIsKeptAsideButACutLastTransactionIsNot)
{
    struct Case {
        const char* name;
        std::function<void(QByteArray& log, qsizetype frames)> change;
        bool damage;
    };
    constexpr qsizetype kFrame = 24 + 4096;
    const auto pageOf = [](qsizetype frame, qsizetype frames) { return 32 + (frame >= 0 ? frame : frames + frame) * kFrame + 24; };
    const auto flipPage = [&pageOf](qsizetype frame) {
        return [frame, &pageOf](QByteArray& log, qsizetype frames) {
            const qsizetype at = pageOf(frame, frames) + 1000;
            log[at] = char(log.at(at) ^ 1);
        };
    };
    // The page an older frame at the last frame's place held: another page of the log.
    const auto olderPage = [&pageOf](qsizetype bytes) {
        return [bytes, &pageOf](QByteArray& log, qsizetype frames) {
            log.replace(pageOf(-1, frames) + kFrame - 24 - bytes, bytes, log.mid(pageOf(0, frames) + kFrame - 24 - bytes, bytes));
        };
    };
    const Case cases[] = {
        {"a flip in an early transaction", flipPage(6), true},
        {"a flip in the last transaction, before its commit frame", flipPage(-2), true},
        {"a flip in the log's header", [](QByteArray& log, qsizetype) { log[17] = char(log.at(17) ^ 4); }, true},
        {"a flip in a frame's salt", [](QByteArray& log, qsizetype) { log[32 + 3 * kFrame + 9] = char(log.at(32 + 3 * kFrame + 9) ^ 1); }, true},
        {"a zeroed frame", [](QByteArray& log, qsizetype) { log.replace(32 + 2 * kFrame, kFrame, QByteArray(kFrame, '\0')); }, true},
        {"the last frame never written", [](QByteArray& log, qsizetype) { log.chop(kFrame); }, false},
        {"the last commit frame's header written over an older frame, its page not", olderPage(4096), false},
        {"the last commit frame's page half written", olderPage(2048), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        Files files = twelveCommits();
        const qsizetype frames = (files.log.size() - 32) / kFrame;
        ASSERT_GE(frames, 12);
        // The last transaction has a frame before its commit frame.
        ASSERT_EQ(files.log.mid(pageOf(-2, frames) - 24 + 4, 4), QByteArray(4, '\0'));
        c.change(files.log, frames);
        for (int launch = 1; launch <= 2; ++launch) {
            SCOPED_TRACE(launch);
            putFiles(files);
            UserDefaults defaults;
            ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), 30'000);
            EXPECT_EQ(defaults.readTrouble().has_value(), c.damage);
            EXPECT_EQ(copies().size(), c.damage ? 1 : 0) << "the same damage is kept once";
            EXPECT_EQ(salvageLeft(), QStringList());
            if (c.damage) {
                EXPECT_EQ(readFile(folder() + u'/' + copies().first() + QStringLiteral("-wal")), files.log) << "kept with its log";
                EXPECT_FALSE(defaults.notice().isEmpty());
            } else {
                EXPECT_TRUE(defaults.notice().isEmpty()) << defaults.notice().toStdString();
                EXPECT_EQ(defaults.integer(QStringLiteral("step11")), 11) << "saved before the cut transaction";
            }
        }
    }
}

// A transaction larger than SQLite's page cache spills pages into the log before it commits; when
// it then fails (a full disk) and rolls back, a shorter commit writes over the first of those
// frames and leaves the rest, with the log's salts, past it. SQLite reads every commit of such a
// log: it is no damage. A flip in a frame of that commit still is.
TEST_F(SettingsDamageTest, FramesOfARolledBackTransactionAreNoDamage)
{
    constexpr qsizetype kFrame = 24 + 4096;
    fillSettings();
    Files image;
    qsizetype spillAt = 0;
    // Several pages: its first frame is not the one that commits it.
    const QString afterTheRollback(10'000, u'k');
    const auto put = [](const QString& key, const StoredEntry::Value& value) {
        return QStringLiteral("INSERT INTO entries(key, entry) VALUES('%1', '%2')").arg(key, QString::fromUtf8(StoredEntry::encode(value)));
    };
    {
        RawDatabase raw(file());
        ASSERT_TRUE(raw.execute(QStringLiteral("PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=10")));
        ASSERT_TRUE(raw.execute(put(QStringLiteral("beforeTheSpill"), qint64(1))));
        spillAt = (QFileInfo(log()).size() - 32) / kFrame;
        ASSERT_TRUE(raw.execute(QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                               "INSERT INTO entries(key, entry) SELECT 'spilled' || i, randomblob(2000) FROM n")));
        const qint64 spilled = QFileInfo(log()).size();
        ASSERT_TRUE(raw.execute(QStringLiteral("ROLLBACK"))); // as a full disk's failure ends it
        ASSERT_TRUE(raw.execute(put(QStringLiteral("afterTheRollback"), afterTheRollback)));
        ASSERT_GT(spilled, 32 + (spillAt + 20) * kFrame) << "the transaction spilled";
        ASSERT_EQ(QFileInfo(log()).size(), spilled) << "the commit wrote over part of the spilled frames";
        image = takeFiles(); // before the close copies the log into the file
    }
    struct Case {
        const char* name;
        std::function<void(QByteArray& log)> change;
        bool damage;
    };
    const Case cases[] = {
        {"the spilled frames past the commit", [](QByteArray&) {}, false},
        {"a flip in the commit's first frame", [&](QByteArray& log) {
             const qsizetype at = 32 + spillAt * kFrame + 24 + 1000;
             log[at] = char(log.at(at) ^ 1);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        Files files = image;
        c.change(files.log);
        putFiles(files);
        UserDefaults defaults;
        ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), 30'000);
        EXPECT_EQ(defaults.readTrouble().has_value(), c.damage);
        ASSERT_EQ(copies().size(), c.damage ? 1 : 0);
        if (c.damage) {
            EXPECT_EQ(readFile(folder() + u'/' + copies().first() + QStringLiteral("-wal")), files.log) << "kept with its log";
            EXPECT_FALSE(defaults.notice().isEmpty());
        } else {
            EXPECT_EQ(defaults.integer(QStringLiteral("beforeTheSpill")), 1);
            EXPECT_EQ(defaults.string(QStringLiteral("afterTheRollback")), afterTheRollback);
            EXPECT_TRUE(defaults.notice().isEmpty()) << defaults.notice().toStdString();
        }
    }
}

// A crash image (the database and its log as a kill leaves them), a bit flipped at offset after
// offset of its log and a byte in each page of its database: every change that was saved still
// reads, or the files are kept as they were found and the user is told.
TEST_F(SettingsDamageTest, NoSavedChangeIsLostWithoutAKeptCopyAndANotice)
{
    fillSettings();
    Files image;
    {
        UserDefaults defaults;
        for (int n = 1; n <= 8; ++n)
            defaults.setInteger(QStringLiteral("step%1").arg(n), n);
        image = takeFiles();
    }
    ASSERT_FALSE(image.log.isEmpty());
    const auto savedAllReads = [](UserDefaults& defaults) {
        for (int n = 1; n <= 8; ++n)
            if (defaults.integer(QStringLiteral("step%1").arg(n)) != n)
                return false;
        return defaults.boolean(QStringLiteral("hasLaunchedBefore")) && defaults.storedArray(QStringLiteral("likedWallpapersModels")).keys.size() == 300;
    };
    struct Damage {
        QString what;
        Files files;
    };
    QList<Damage> damages;
    // Every byte of the header and of each frame's header, and a stride through the pages; but
    // the last commit frame's, whose break is also what a crash leaves that cut its writes short.
    constexpr qsizetype kFrame = 24 + 4096;
    for (qsizetype at = 0; at < image.log.size() - kFrame; at += (at < 32 || (at - 32) % kFrame < 24) ? 1 : 397) {
        Files files = image;
        files.log[at] = char(files.log.at(at) ^ (1 << (at % 8)));
        damages.append({QStringLiteral("log byte %1").arg(at), files});
    }
    for (qsizetype page = 0; page * 4096 < image.database.size(); ++page) {
        Files files = image;
        const qsizetype at = page * 4096 + (page == 0 ? 100 : 2048);
        files.database[at] = char(files.database.at(at) ^ 0x5a);
        damages.append({QStringLiteral("database page %1").arg(page), files});
    }
    for (const Damage& damage : std::as_const(damages)) {
        SCOPED_TRACE(damage.what.toStdString());
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        putFiles(damage.files);
        // What a session that crashed before its check kept of the log it found then.
        write(log() + QStringLiteral(".found"), image.log.left(image.log.size() / 2));
        UserDefaults defaults;
        ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), 30'000);
        if (savedAllReads(defaults))
            continue;
        ASSERT_TRUE(defaults.readTrouble()) << "lost without a word";
        EXPECT_FALSE(defaults.notice().isEmpty());
        ASSERT_EQ(copies().size(), 1);
        const QString copy = folder() + u'/' + copies().first();
        EXPECT_EQ(readFile(copy), damage.files.database) << "kept as found";
        EXPECT_EQ(readFile(copy + QStringLiteral("-wal")), damage.files.log) << "kept as found";
    }
}

// After a crash the session writes into the log before the check of the file answers: damage
// found then is kept with the log as the launch found it, and what the session saved meanwhile
// stays in the database that takes the damaged one's place. A file found sound keeps nothing.
TEST_F(SettingsDamageTest, DamageFoundAfterTheLaunchWroteIsKeptAsFoundWithTheNewerChanges)
{
    const Files image = crashImage();
    ASSERT_FALSE(image.log.isEmpty());
    const qsizetype rowsPage = image.database.size() / 4096 / 2;
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "a damaged page of rows" : "a sound file");
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        Files found = image;
        for (qsizetype at = rowsPage * 4096; damaged && at < rowsPage * 4096 + 12; ++at)
            found.database[at] = char(found.database.at(at) ^ 0x5a); // the page's header
        putFiles(found);
        {
            UserDefaults defaults;
            // The check's answer is taken on this thread: the change lands before it.
            defaults.setInteger(QStringLiteral("duringTheCheck"), 2);
            ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), 30'000);
            EXPECT_EQ(defaults.readTrouble().has_value(), damaged);
            EXPECT_EQ(defaults.integer(QStringLiteral("duringTheCheck")), 2);
            EXPECT_FALSE(QFileInfo::exists(log() + QStringLiteral(".found"))) << "kept only until the check answers";
            ASSERT_EQ(copies().size(), damaged ? 1 : 0);
            if (damaged) {
                const QString copy = folder() + u'/' + copies().first();
                EXPECT_EQ(readFile(copy), found.database) << "kept as found";
                EXPECT_EQ(readFile(copy + QStringLiteral("-wal")), found.log) << "kept as found, without the session's change";
            }
        }
        UserDefaults next;
        EXPECT_EQ(next.integer(QStringLiteral("beforeTheCrash")), 1);
        EXPECT_EQ(next.integer(QStringLiteral("duringTheCheck")), 2) << "saved while the check ran";
    }
}

// The log an earlier session found and kept, which it ended with before its check: it goes where
// the log still begins with every byte SQLite replayed of it (what lay past them, a transaction a
// crash cut short, that session wrote over), and is otherwise kept aside, as the only copy of
// what it held, and told.
TEST_F(SettingsDamageTest, AnEarlierSessionsFoundLogGoesOnlyWhereTheLogStillHoldsIt)
{
    const QByteArray elsewhere = crashImage().log;
    QDir(folder()).removeRecursively();
    const Files image = crashImage();
    constexpr qsizetype kFrame = 24 + 4096;
    const qsizetype frames = (image.log.size() - 32) / kFrame;
    ASSERT_GE(frames, 2);
    // The last frame as a crash leaves it, its page not written, and the session after it wrote
    // the frame it has now over it.
    QByteArray cutShort = image.log;
    cutShort.replace(32 + (frames - 1) * kFrame + 24, 4096, QByteArray(4096, '\x5a'));
    struct Case {
        const char* name;
        QByteArray found;
        bool logThere;
        bool kept;
    };
    const Case cases[] = {
        {"the log begins with it", image.log.left(image.log.size() / 2), true, false},
        {"the log begins with what SQLite replayed of it", cutShort, true, false},
        {"the log is another", elsewhere, true, true},
        {"the log gone (a backup restored without it)", image.log.left(image.log.size() / 2), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        putFiles(image);
        if (!c.logThere)
            QFile::remove(log());
        write(log() + QStringLiteral(".found"), c.found);
        UserDefaults defaults;
        ASSERT_EVENTUALLY(defaults.readTrouble() || defaults.isCheckedWhole(), 30'000);
        EXPECT_FALSE(defaults.readTrouble());
        if (c.logThere) {
            EXPECT_EQ(defaults.integer(QStringLiteral("beforeTheCrash")), 1);
        }
        EXPECT_FALSE(QFileInfo::exists(log() + QStringLiteral(".found")));
        const QStringList kept = QDir(folder()).entryList({QStringLiteral("standard.sqlite3-wal.found.damaged-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(readFile(folder() + u'/' + kept.first()), c.found);
            EXPECT_TRUE(defaults.notice().contains(kept.first())) << defaults.notice().toStdString();
        }
    }
}

// A log whose frames check is SQLite's to replay: a backup restored with its own log opens as it
// was, and an older file beside a newer log takes the log's changes. Nothing is set aside.
TEST_F(SettingsDamageTest, ALogWhoseFramesCheckIsReplayed)
{
    Files first;
    Files second;
    {
        UserDefaults session;
        session.setString(QStringLiteral("value"), QStringLiteral("first"));
        first = takeFiles();
    }
    {
        UserDefaults session;
        session.setString(QStringLiteral("value"), QStringLiteral("second"));
        session.setString(QStringLiteral("only"), QStringLiteral("second"));
        second = takeFiles();
    }
    struct Case {
        const char* name;
        Files files;
        QString value;
        QString only;
    };
    const Case cases[] = {
        {"a backup with its own log", first, QStringLiteral("first"), QString()},
        {"an older file beside a newer log", {first.database, second.log}, QStringLiteral("second"), QStringLiteral("second")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putFiles(c.files);
        UserDefaults defaults;
        EXPECT_EQ(defaults.string(QStringLiteral("value")), c.value);
        EXPECT_EQ(defaults.string(QStringLiteral("only")), c.only);
        EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("*set-aside*")}, QDir::Files).isEmpty());
        EXPECT_TRUE(defaults.notice().isEmpty()) << defaults.notice().toStdString();
    }
}

// SQLite removes a log beside a database file of no pages as it opens, even to read: a log found
// beside a file left empty (a restore, a copy cut short) or beside none is set aside before, as
// found, and told, never lost.
TEST_F(SettingsDamageTest, ALogBesideNoDatabaseIsSetAsideAndTold)
{
    const QByteArray found = crashImage().log;
    ASSERT_FALSE(found.isEmpty());
    struct Case {
        const char* name;
        std::function<void()> leaveFile;
    };
    const Case cases[] = {
        {"a file left empty", [this] { write(file(), {}); }},
        {"no file", [this] { QFile::remove(file()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        c.leaveFile();
        write(log(), found);
        LogCapture lines;
        UserDefaults defaults;
        EXPECT_FALSE(defaults.awaitsFile()) << "the database opens";
        EXPECT_EQ(copies().size(), 0);
        const QStringList aside = QDir(folder()).entryList({QStringLiteral("standard.sqlite3-wal.set-aside-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(folder() + u'/' + aside.first()), found) << "kept as found";
        EXPECT_TRUE(lines.contains(aside.first()));
        EXPECT_TRUE(defaults.notice().contains(aside.first())) << "told in Settings: " << defaults.notice().toStdString();
    }
}

} // namespace
