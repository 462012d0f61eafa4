#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsOpener.h"
#include "foundation/UserDefaults.h"

#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/FullFileSystem.h"
#include "support/RawDatabase.h"
#include "support/SettingsReadFault.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

const QString kLiked = QStringLiteral("likedWallpapersModels");
const QString kDisplays = QStringLiteral("savedPerMonitorWallpapers");

class UserDefaultsRecoveryTest : public ::testing::Test {
protected:
    QString folder() const { return Paths::configuration() + QStringLiteral("/Quorvelle"); }
    QString file() const { return folder() + QStringLiteral("/standard.sqlite3"); }

    // What the user had before the launch that cannot open it.
    void storeEarlierSession()
    {
        UserDefaults defaults;
        defaults.setString(QStringLiteral("kept"), QStringLiteral("from before"));
        defaults.setString(QStringLiteral("changed"), QStringLiteral("from before"));
        defaults.setString(QStringLiteral("removed"), QStringLiteral("from before"));
        defaults.changeRows(kLiked, {{{QStringLiteral("1"), 0, "{\"key\":1}"}, {QStringLiteral("2"), kRowGap, "{\"key\":2}"}}, {}});
        defaults.changeRows(kDisplays, {{{QStringLiteral("A"), 0, "{\"display\":\"A\"}"}}, {}});
    }
    // The session's changes while the database cannot be opened.
    static void changeMeanwhile(UserDefaults& defaults)
    {
        defaults.setString(QStringLiteral("changed"), QStringLiteral("meanwhile"));
        defaults.setString(QStringLiteral("new"), QStringLiteral("meanwhile"));
        defaults.remove(QStringLiteral("removed"));
        defaults.changeRows(kLiked, {{{QStringLiteral("3"), 0, "{\"key\":3}"}}, {QStringLiteral("1")}});
        defaults.changeRows(kDisplays, {{{QStringLiteral("B"), 0, "{\"display\":\"B\"}"}}, {}});
    }
    // Everything of before is there, with the session's changes merged by key.
    static void expectMerged(UserDefaults& defaults)
    {
        EXPECT_FALSE(defaults.awaitsFile());
        EXPECT_EQ(defaults.string(QStringLiteral("kept")), QStringLiteral("from before"));
        EXPECT_EQ(defaults.string(QStringLiteral("changed")), QStringLiteral("meanwhile"));
        EXPECT_EQ(defaults.string(QStringLiteral("new")), QStringLiteral("meanwhile"));
        EXPECT_FALSE(defaults.contains(QStringLiteral("removed")));
        EXPECT_EQ(defaults.storedArray(kLiked).keys, (QStringList{QStringLiteral("3"), QStringLiteral("2")}))
            << "the like in front, the unlike gone, the rest kept";
        QStringList displays = defaults.storedArray(kDisplays).keys;
        displays.sort();
        EXPECT_EQ(displays, (QStringList{QStringLiteral("A"), QStringLiteral("B")})) << "display A's record is not lost to B's";
    }

    TempFolder temp_;
};

// What stands in the way of opening the database, and how it goes away.
struct Obstacle {
    const char* name;
    std::function<std::shared_ptr<void>(const QString& file)> put;
};

const Obstacle kObstacles[] = {
    {"no free descriptor", [](const QString&) { return std::make_shared<SettingsReadFault>(EMFILE); }},
    {"an I/O error", [](const QString&) { return std::make_shared<SettingsReadFault>(EIO); }},
    {"a folder in its place",
        [](const QString& file) {
            QFile::rename(file, file + QStringLiteral(".away"));
            QDir().mkdir(file);
            return std::shared_ptr<void>(nullptr, [file](void*) {
                QDir().rmdir(file);
                QFile::rename(file + QStringLiteral(".away"), file);
            });
        }},
    {"a symbolic link in its place",
        [](const QString& file) {
            QFile::rename(file, file + QStringLiteral(".away"));
            QFile::link(file + QStringLiteral(".away"), file);
            return std::shared_ptr<void>(nullptr, [file](void*) {
                QFile::remove(file);
                QFile::rename(file + QStringLiteral(".away"), file);
            });
        }},
};

// The launch cannot open the database: the user is told while it lasts, the session's changes are
// kept in the recovery database, and once the database opens (the obstacle gone) they are merged
// into it by key, nothing of before lost.
TEST_F(UserDefaultsRecoveryTest, ChangesMadeWhileTheDatabaseCannotOpenAreMergedOnceItDoes)
{
    for (const Obstacle& obstacle : kObstacles) {
        SCOPED_TRACE(obstacle.name);
        QDir(folder()).removeRecursively();
        storeEarlierSession();
        const QByteArray before = readFile(file());
        std::shared_ptr<void> obstacleHeld = obstacle.put(file());
        UserDefaults defaults;
        ASSERT_TRUE(defaults.awaitsFile());
        ASSERT_TRUE(defaults.readTrouble());
        EXPECT_FALSE(defaults.readTrouble()->movedAside);
        EXPECT_FALSE(defaults.notice().isEmpty());
        EXPECT_FALSE(defaults.canDismissNotice());
        changeMeanwhile(defaults);
        EXPECT_TRUE(QFileInfo::exists(defaults.recoveryPath()));
        const QString held = QFileInfo::exists(file() + QStringLiteral(".away")) ? file() + QStringLiteral(".away") : file();
        EXPECT_EQ(readFile(held), before) << "nothing is written into what could not be opened";

        QSignalSpy opened(&defaults, &UserDefaults::fileRead);
        QSignalSpy notice(&defaults, &UserDefaults::noticeChanged);
        obstacleHeld.reset();
        ASSERT_TRUE(opened.wait(4 * UserDefaults::kFirstRetryMs) || opened.size() == 1);
        EXPECT_EQ(notice.size(), 1);
        EXPECT_TRUE(defaults.notice().isEmpty());
        expectMerged(defaults);
        EXPECT_FALSE(QFileInfo::exists(defaults.recoveryPath())) << "merged, it has nothing the main one lacks";
        EXPECT_FALSE(QFileInfo(file()).isSymLink());
        UserDefaults nextLaunch;
        expectMerged(nextLaunch);
    }
}

// A quit before the database opened keeps the session's changes in the recovery database, and
// the next launch that opens it merges them; a session that could not even open the recovery
// database keeps them in memory and writes them there at the quit.
TEST_F(UserDefaultsRecoveryTest, AQuitNeverDropsTheChangesMadeMeanwhile)
{
    for (const bool recoveryOpens : {true, false}) {
        SCOPED_TRACE(recoveryOpens ? "kept in the recovery database" : "kept in memory until the quit");
        QDir(folder()).removeRecursively();
        storeEarlierSession();
        {
            const QString recovery = folder() + QStringLiteral("/standard.recovery.sqlite3");
            const SettingsReadFault fault(EIO);
            if (!recoveryOpens)
                QDir().mkdir(recovery); // a folder where the recovery database goes
            UserDefaults defaults;
            ASSERT_TRUE(defaults.awaitsFile());
            changeMeanwhile(defaults);
            if (!recoveryOpens)
                QDir().rmdir(recovery);
            LogCapture lines;
            defaults.flush();
            EXPECT_EQ(lines.contains(QStringLiteral("Kept this session's unsaved changes in")), !recoveryOpens);
        }
        UserDefaults nextLaunch;
        expectMerged(nextLaunch);
    }
}

// Launch after launch that cannot open the database: each one goes on in the recovery database
// the one before left, shows what it holds and adds its own changes, and all of them are merged
// once the database opens.
TEST_F(UserDefaultsRecoveryTest, LaunchesThatCannotOpenTheDatabaseKeepEachOnesChanges)
{
    const QStringList launches{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    for (const Obstacle& obstacle : kObstacles) {
        SCOPED_TRACE(obstacle.name);
        QDir(folder()).removeRecursively();
        storeEarlierSession();
        std::shared_ptr<void> obstacleHeld = obstacle.put(file());
        for (qsizetype launch = 0; launch < launches.size(); ++launch) {
            SCOPED_TRACE(launches.at(launch).toStdString());
            UserDefaults defaults;
            ASSERT_TRUE(defaults.awaitsFile());
            defaults.setString(launches.at(launch), QStringLiteral("set"));
            for (qsizetype earlier = 0; earlier <= launch; ++earlier)
                EXPECT_EQ(defaults.string(launches.at(earlier)), QStringLiteral("set")) << launches.at(earlier).toStdString();
            EXPECT_TRUE(QFileInfo::exists(defaults.recoveryPath()));
        }
        obstacleHeld.reset();
        UserDefaults opened;
        EXPECT_FALSE(opened.awaitsFile());
        for (const QString& launch : launches)
            EXPECT_EQ(opened.string(launch), QStringLiteral("set")) << launch.toStdString();
        EXPECT_EQ(opened.string(QStringLiteral("kept")), QStringLiteral("from before"));
        EXPECT_FALSE(QFileInfo::exists(opened.recoveryPath()));
    }
}

// Changes an earlier session kept in the recovery database that a launch could not merge (a full
// disk) are merged before anything this session changes: a later setting or like is never undone
// by an earlier one, whether room comes back in the session (for the merge alone first, or for
// everything) or only at the next launch. What the merge brings is shown and told at once.
TEST_F(UserDefaultsRecoveryTest, AChangeKeptEarlierNeverUndoesALaterOne)
{
    enum class Room { inTheSession, forTheMergeFirst, afterTheQuit };
    const struct {
        const char* name;
        Room room;
    } cases[] = {
        {"room made in the session", Room::inTheSession},
        {"room for the merge first, then for the rest", Room::forTheMergeFirst},
        {"room made after the quit", Room::afterTheQuit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        const QString recovery = folder() + QStringLiteral("/standard.recovery.sqlite3");
        storeEarlierSession();
        {
            const SettingsReadFault fault(EIO);
            UserDefaults unopened;
            ASSERT_TRUE(unopened.awaitsFile());
            unopened.setString(QStringLiteral("appearance"), QStringLiteral("older"));
            unopened.setString(QStringLiteral("changed"), QStringLiteral("older"));
            unopened.setString(QStringLiteral("new"), QStringLiteral("merged"));
            SettingsChange::ListChange many{{}, {QStringLiteral("2")}};
            for (int key = 100; key < 400; ++key)
                many.put.append({QString::number(key), key * kRowGap, QByteArray(1000, 'k')});
            unopened.changeRows(kLiked, many);
        }
        ASSERT_TRUE(QFileInfo::exists(recovery));
        // Room to open the database, not to merge 300 KB into it.
        disk.fill(96 * 1024);
        {
            UserDefaults session;
            EXPECT_FALSE(session.awaitsFile());
            QSignalSpy changed(&session, &UserDefaults::valueChanged);
            session.setString(QStringLiteral("appearance"), QStringLiteral("newer"));
            // The earlier session's change waiting to be merged is what it shows; set back.
            ASSERT_EQ(session.string(QStringLiteral("changed")), QStringLiteral("older"));
            session.setString(QStringLiteral("changed"), QStringLiteral("from before"));
            session.changeRows(kLiked, {{{QStringLiteral("2"), 0, "{\"key\":2}"}}, {}});
            session.setData(QStringLiteral("large"), QByteArray(2 * 1024 * 1024, 'l'));
            EXPECT_TRUE(session.hasUnsavedChanges());
            EXPECT_FALSE(session.notice().isEmpty()) << "told at once";
            if (c.room == Room::inTheSession)
                disk.free();
            if (c.room == Room::forTheMergeFirst) {
                disk.fill(1200 * 1024);
                ASSERT_EVENTUALLY(!QFileInfo::exists(recovery), 10 * UserDefaults::kFirstRetryMs);
                EXPECT_TRUE(session.hasUnsavedChanges()) << "the large value finds no room yet";
            }
            if (c.room != Room::afterTheQuit) {
                // What the merge brought is shown, and told, under what the session changed.
                ASSERT_EVENTUALLY(changed.contains(QVariantList{kLiked}), 10 * UserDefaults::kFirstRetryMs);
                EXPECT_EQ(session.string(QStringLiteral("new")), QStringLiteral("merged"));
                EXPECT_TRUE(changed.contains(QVariantList{QStringLiteral("new")}));
                EXPECT_EQ(session.string(QStringLiteral("changed")), QStringLiteral("from before"));
                EXPECT_EQ(session.string(QStringLiteral("appearance")), QStringLiteral("newer"));
                disk.free();
                ASSERT_EVENTUALLY(!session.hasUnsavedChanges(), 10 * UserDefaults::kFirstRetryMs);
            }
        }
        disk.free();
        UserDefaults next;
        if (c.room != Room::afterTheQuit) {
            EXPECT_EQ(next.string(QStringLiteral("appearance")), QStringLiteral("newer"));
            EXPECT_EQ(next.string(QStringLiteral("changed")), QStringLiteral("from before"));
            EXPECT_EQ(next.string(QStringLiteral("new")), QStringLiteral("merged"));
            EXPECT_EQ(next.data(QStringLiteral("large")).size(), 2 * 1024 * 1024);
            EXPECT_TRUE(next.storedArray(kLiked).keys.contains(QStringLiteral("2")));
        } else {
            // The session's own changes could not be kept anywhere (and it said so); what was
            // kept earlier is merged now, over nothing newer.
            EXPECT_EQ(next.string(QStringLiteral("appearance")), QStringLiteral("older"));
        }
        EXPECT_FALSE(QFileInfo::exists(recovery));
    }
}

// While changes an earlier session kept cannot be merged (a full disk), the session shows the
// database with them laid over it, through every reader of values, rows and keys, and Settings
// says so until they are merged; nothing of this session is called unsaved meanwhile.
TEST_F(UserDefaultsRecoveryTest, WhatAnEarlierSessionKeptIsShownUntilItIsMerged)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    storeEarlierSession();
    {
        const SettingsReadFault fault(EIO);
        UserDefaults unopened;
        changeMeanwhile(unopened);
        // More than the room left below.
        unopened.setData(QStringLiteral("bulk"), QByteArray(300 * 1024, 'b'));
    }
    disk.fill(96 * 1024);
    UserDefaults session;
    ASSERT_FALSE(session.awaitsFile());
    ASSERT_TRUE(QFileInfo::exists(session.recoveryPath())) << "the merge needs more room than there is";
    const auto sorted = [](QStringList keys) {
        keys.sort();
        return keys;
    };
    const auto keysRead = [&session, &sorted](const QString& list) {
        QStringList keys;
        for (const QString& key : session.storedKeysReader(list)().all())
            keys.append(key);
        return sorted(keys);
    };
    const auto arrayRead = [&session](const QString& list) {
        QStringList keys;
        session.storedArrayReader(list)(1 << 20, [&keys](UserDefaults::StoredArray&& slice) {
            keys.append(slice.keys);
            return QByteArray();
        });
        return keys;
    };
    const QString told = QStringLiteral("could not be added to your settings and library yet");
    for (const char* when : {"while it waits", "once merged"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(session.string(QStringLiteral("changed")), QStringLiteral("meanwhile"));
        EXPECT_EQ(session.string(QStringLiteral("new")), QStringLiteral("meanwhile"));
        EXPECT_FALSE(session.contains(QStringLiteral("removed")));
        EXPECT_EQ(session.data(QStringLiteral("bulk")).size(), 300 * 1024);
        const QStringList liked{QStringLiteral("3"), QStringLiteral("2")};
        EXPECT_EQ(session.storedArray(kLiked).keys, liked);
        EXPECT_EQ(arrayRead(kLiked), liked);
        EXPECT_EQ(keysRead(kLiked), sorted(liked));
        EXPECT_EQ(keysRead(kDisplays), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_FALSE(session.hasUnsavedChanges());
        if (QByteArray(when) == "once merged")
            break;
        EXPECT_TRUE(session.notice().contains(told)) << session.notice().toStdString();
        EXPECT_FALSE(session.notice().contains(QStringLiteral("Your latest changes"))) << "none of this session's waits";
        EXPECT_FALSE(session.canDismissNotice());
        disk.free();
        ASSERT_EVENTUALLY(!QFileInfo::exists(session.recoveryPath()), 10 * UserDefaults::kFirstRetryMs);
        EXPECT_FALSE(session.notice().contains(told)) << session.notice().toStdString();
    }
    UserDefaults next;
    EXPECT_EQ(next.string(QStringLiteral("changed")), QStringLiteral("meanwhile"));
    EXPECT_EQ(next.storedArray(kLiked).keys, (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
}

// What is found while the database cannot be opened (a recovery database an earlier session left
// that no longer reads) is told once it opens, beside what the user was told before and has not
// dismissed: neither is written over by the other. The file is kept as found, and a new one
// keeps this session's changes, whether the database opens in the session or at the next launch.
TEST_F(UserDefaultsRecoveryTest, WhatIsFoundMeanwhileIsToldBesideWhatWasToldBefore)
{
    for (const bool opensInTheSession : {true, false}) {
        SCOPED_TRACE(opensInTheSession ? "opens in the session" : "opens at the next launch");
        QDir(folder()).removeRecursively();
        storeEarlierSession();
        {
            UserDefaults earlier;
            earlier.setArray(SettingsOpener::kTroublesKey, {QStringLiteral("A trouble told earlier.")});
        }
        const QString recovery = folder() + QStringLiteral("/standard.recovery.sqlite3");
        const QByteArray damaged(8192, 'x');
        ASSERT_TRUE(writeBytes(recovery, damaged));
        const Obstacle& folderInItsPlace = kObstacles[2];
        std::shared_ptr<void> obstacleHeld = folderInItsPlace.put(file());
        auto defaults = std::make_unique<UserDefaults>();
        ASSERT_TRUE(defaults->awaitsFile());
        changeMeanwhile(*defaults);
        if (opensInTheSession) {
            QSignalSpy opened(defaults.get(), &UserDefaults::fileRead);
            obstacleHeld.reset();
            ASSERT_TRUE(opened.wait(10 * UserDefaults::kFirstRetryMs) || opened.size() == 1);
        } else {
            defaults.reset();
            obstacleHeld.reset();
            defaults = std::make_unique<UserDefaults>();
        }
        EXPECT_TRUE(defaults->notice().contains(QStringLiteral("A trouble told earlier."))) << defaults->notice().toStdString();
        EXPECT_TRUE(defaults->notice().contains(QStringLiteral("were left out"))) << defaults->notice().toStdString();
        expectMerged(*defaults);
        const QStringList kept = QDir(folder()).entryList({QStringLiteral("standard.recovery.sqlite3.damaged-*")});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(folder() + u'/' + kept.first()), damaged);
    }
}

// A change the database refuses (another program holds its lock) and that a flush keeps in the
// recovery database stays under the changes made after it: once the lock is let go, the kept one
// goes in first and the later one over it, in the session and at the next launch.
TEST_F(UserDefaultsRecoveryTest, AChangeAFlushKeptAsideStaysUnderLaterOnes)
{
    storeEarlierSession();
    UserDefaults session;
    ASSERT_FALSE(session.awaitsFile());
    auto other = std::make_unique<RawDatabase>(file());
    ASSERT_TRUE(other->execute(QStringLiteral("BEGIN EXCLUSIVE; UPDATE entries SET key = key;")));
    session.setString(QStringLiteral("changed"), QStringLiteral("earlier"));
    ASSERT_TRUE(session.hasUnsavedChanges());
    session.flush();
    ASSERT_TRUE(QFileInfo::exists(session.recoveryPath()));
    ASSERT_TRUE(other->execute(QStringLiteral("COMMIT")));
    other.reset();
    session.setString(QStringLiteral("changed"), QStringLiteral("later"));
    EXPECT_FALSE(session.hasUnsavedChanges());
    EXPECT_EQ(session.string(QStringLiteral("changed")), QStringLiteral("later"));
    EXPECT_FALSE(QFileInfo::exists(session.recoveryPath())) << "merged before the later change";
    UserDefaults next;
    EXPECT_EQ(next.string(QStringLiteral("changed")), QStringLiteral("later"));
}

// Another program holding the database's lock is a passing reason too: the launch does not wait
// for it for long, keeps the changes, and merges them once the lock is let go.
TEST_F(UserDefaultsRecoveryTest, ALockHeldByAnotherProgramIsWaitedOut)
{
    storeEarlierSession();
    auto other = std::make_unique<RawDatabase>(file());
    ASSERT_TRUE(other->execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE entries SET key = key;")));
    UserDefaults defaults;
    ASSERT_TRUE(defaults.awaitsFile());
    changeMeanwhile(defaults);
    QSignalSpy opened(&defaults, &UserDefaults::fileRead);
    ASSERT_TRUE(other->execute(QStringLiteral("COMMIT")));
    other.reset();
    ASSERT_TRUE(opened.wait(10 * UserDefaults::kFirstRetryMs) || opened.size() == 1);
    expectMerged(defaults);
}

} // namespace
