#include "foundation/Log.h"
#include "foundation/LossNote.h"
#include "foundation/Paths.h"
#include "foundation/SqliteConnection.h"
#include "foundation/UserDefaults.h"

#include "support/Eventually.h"
#include "support/ForkAlone.h"
#include "support/FullFileSystem.h"
#include "support/RefusingVfs.h"
#include "support/SettingsReadFault.h"
#include "support/TempFolder.h"
#include "WriteEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kLiked = QStringLiteral("likedWallpapersModels");

// About the record of a liked wallpaper as the liked list stores it.
QByteArray likeRecord(int number)
{
    QByteArray record = "{\"key\":" + QByteArray::number(number) + ",\"title\":\"Liked wallpaper\",\"urls\":\"";
    record += QByteArray(560, 'u') + "\"}";
    return record;
}

// The like of wallpaper `number`, in front of those numbered before it as the liked list puts it.
StoredRow likeRow(qsizetype number) { return {QString::number(number), -qint64(number) * kRowGap, likeRecord(int(number))}; }

// Likes `count` wallpapers one transaction each, numbered from `first`; how many were committed
// as they were made.
int like(UserDefaults& defaults, int first, int count)
{
    int committed = 0;
    for (int number = first; number < first + count; ++number)
        committed += defaults.changeRows(kLiked, {{likeRow(number)}, {}}) ? 1 : 0;
    return committed;
}

// The likes of wallpapers 0 to `count` - 1, for one transaction.
QList<StoredRow> likeRows(qsizetype count)
{
    QList<StoredRow> rows;
    for (qsizetype number = 0; number < count; ++number)
        rows.append(likeRow(number));
    return rows;
}

// How many wallpapers a returning user liked before: QUORVELLE_TEST_LIKED, else `unlessSet`.
qsizetype likedBefore(qsizetype unlessSet)
{
    return qEnvironmentVariableIsSet("QUORVELLE_TEST_LIKED") ? qEnvironmentVariableIntValue("QUORVELLE_TEST_LIKED") : unlessSet;
}

// A disk's megabytes with room for `liked` likes in the settings file and the log of the one
// transaction that wrote them beside it, which the quit copies in.
int megabytesFor(qsizetype liked) { return int(liked * 3000 / (1 << 20)) + 8; }

QString folder() { return Paths::configuration() + QStringLiteral("/Quorvelle"); }
QString recovery() { return folder() + QStringLiteral("/standard.recovery.sqlite3"); }

// Every change the user made that the next launch would tell lost, as the loss note holds it.
qsizetype notedLost(const UserDefaults& defaults)
{
    qsizetype noted = 0;
    for (const LossRecord& loss : LossNote::read(defaults.filePath()))
        noted += loss.count();
    return noted;
}

qsizetype toldLost(const UserDefaults& launched)
{
    qsizetype told = 0;
    for (const LossRecord& loss : launched.earlierLossNotes())
        told += loss.count();
    return told;
}

// Flushes as the quit does, which tells `lost` of the user's changes lost at once (none told
// where there are none).
void flushLosing(UserDefaults& defaults, qsizetype lost)
{
    QSignalSpy told(&defaults, &UserDefaults::unsavedLost);
    defaults.flush();
    ASSERT_EQ(told.size(), lost > 0 ? 1 : 0);
    if (lost > 0) {
        EXPECT_EQ(told.first().at(1).value<qsizetype>(), lost);
    }
}

// 1,500 likes on a settings folder with little room: the log is copied into the database while
// the disk still has room for the copy, so each like is committed as it is made, and all are
// there after a relaunch. Where the disk has no room for a while (its last megabyte taken by
// other files) the likes wait, and are committed once the user makes room before the quit.
TEST(SmallDiskStoreTest, FifteenHundredLikesAreKeptOnASmallDisk)
{
    const struct {
        const char* name;
        int megabytes;
        // Left free by other files once the database is made; -1: the whole folder's.
        qint64 freeBytes;
    } cases[] = {
        {"a 2 MiB folder", 2, -1},
        {"a 3 MiB folder", 3, -1},
        {"1 MiB free, room made before the quit", 8, 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(c.megabytes);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        {
            UserDefaults defaults;
            if (c.freeBytes >= 0)
                disk.fill(c.freeBytes);
            const int committed = like(defaults, 0, 1500);
            if (c.freeBytes < 0) {
                EXPECT_EQ(committed, 1500);
                EXPECT_FALSE(defaults.hasUnsavedChanges()) << defaults.unsavedReason().toStdString();
            } else {
                EXPECT_LT(committed, 1500) << "the disk left room for all of them";
                EXPECT_EQ(committed + defaults.unsavedCount(), 1500);
                disk.free();
                ASSERT_EVENTUALLY(!defaults.hasUnsavedChanges(), 10 * UserDefaults::kFirstRetryMs);
            }
        }
        const UserDefaults relaunched;
        EXPECT_EQ(const_cast<UserDefaults&>(relaunched).rows(kLiked).size(), 1500);
        EXPECT_FALSE(QFileInfo::exists(recovery()));
    }
}

// A session that ends on a full disk with likes still waiting (a logout: nobody to ask) keeps
// them in the room the store kept for this; the launch after it, on the disk still full, keeps
// what the user likes waiting until room is made, and then saves it all.
TEST(SmallDiskStoreTest, TheLaunchAfterASessionThatFilledTheDiskSavesOnceThereIsRoom)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    {
        UserDefaults defaults;
        EXPECT_EQ(like(defaults, 0, 100), 100);
        disk.fill();
        like(defaults, 100, 5);
        ASSERT_TRUE(defaults.hasUnsavedChanges());
        QSignalSpy lost(&defaults, &UserDefaults::unsavedLost);
        defaults.flush();
        EXPECT_FALSE(defaults.hasUnsavedChanges());
        EXPECT_TRUE(lost.isEmpty());
    }
    {
        UserDefaults next;
        EXPECT_EQ(next.rows(kLiked).size(), 105) << "the quit's likes are there";
        like(next, 105, 10);
        EXPECT_TRUE(next.hasUnsavedChanges()) << "the disk is still full";
        EXPECT_EQ(next.unsavedReason(), QStringLiteral("the disk that holds your settings is full"));
        disk.free();
        ASSERT_EVENTUALLY(!next.hasUnsavedChanges(), 10 * UserDefaults::kFirstRetryMs);
    }
    UserDefaults last;
    EXPECT_EQ(last.rows(kLiked).size(), 115);
}

// No recovery file without changes in it: one an earlier session made at 0 bytes on a full disk
// is removed and never called merged, and a quit that can keep its changes nowhere leaves none
// and says how many it lost.
TEST(SmallDiskStoreTest, NoEmptyRecoveryFileIsLeftOrMerged)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    { UserDefaults made; made.setString(QStringLiteral("kept"), QStringLiteral("yes")); }
    {
        QFile empty(recovery());
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    {
        const LogCapture log;
        UserDefaults launched;
        EXPECT_FALSE(QFileInfo::exists(recovery()));
        EXPECT_FALSE(log.contains(QStringLiteral("Merged"))) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(launched.string(QStringLiteral("kept")), QStringLiteral("yes"));
    }
    disk.fill();
    {
        const SettingsReadFault fault(EIO);
        UserDefaults unopened;
        unopened.setString(QStringLiteral("a"), QStringLiteral("1"));
        like(unopened, 0, 2);
        QSignalSpy lost(&unopened, &UserDefaults::unsavedLost);
        unopened.flush();
        ASSERT_EQ(lost.size(), 1);
        EXPECT_EQ(lost.first().at(1).value<qsizetype>(), 3);
        EXPECT_FALSE(lost.first().at(0).toString().contains(QStringLiteral("database or disk is full")));
        EXPECT_FALSE(QFileInfo::exists(recovery()));
    }
}

// A quit that can keep its likes nowhere (a logout on a disk full past the reserve) notes what
// they were in room taken beforehand, and the next launches tell it, in Settings, until it is
// dismissed. Where room came back before the session ended, the note is taken back.
TEST(SmallDiskStoreTest, WhatAQuitLostIsToldAtTheNextLaunch)
{
    const struct {
        const char* name;
        bool roomBeforeTheEnd;
    } cases[] = {
        {"lost at the quit", false},
        {"kept by a later flush, room made", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        {
            UserDefaults defaults;
            defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
            EXPECT_EQ(like(defaults, 0, 10), 10);
            disk.fill();
            like(defaults, 10, 500);
            QSignalSpy lost(&defaults, &UserDefaults::unsavedLost);
            defaults.flush();
            ASSERT_EQ(lost.size(), 1) << "500 likes fit in the reserve";
            if (c.roomBeforeTheEnd)
                disk.free();
        }
        disk.free();
        QString told;
        {
            const LogCapture log;
            UserDefaults next;
            EXPECT_EQ(next.rows(kLiked).size(), c.roomBeforeTheEnd ? 510 : 10);
            if (c.roomBeforeTheEnd) {
                EXPECT_TRUE(next.earlierLosses().isEmpty()) << next.earlierLosses().join(u'\n').toStdString();
                continue;
            }
            ASSERT_EQ(next.earlierLosses().size(), 1);
            told = next.earlierLosses().first();
            for (const char* part : {"500 changes to liked wallpapers.", "the disk that holds your settings is full",
                     "Liked wallpapers: “\u2068Liked wallpaper\u2069”", "and 497 more."})
                EXPECT_TRUE(told.contains(QString::fromUtf8(part))) << told.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("Quorvelle ended on"))) << log.lines().join(u'\n').toStdString();
        }
        {
            UserDefaults third;
            EXPECT_EQ(third.earlierLosses(), QStringList{told}) << "told until dismissed";
            third.dismissNotice();
        }
        EXPECT_TRUE(UserDefaults().earlierLosses().isEmpty()) << "dismissed for good";
    }
}

// Values the store keeps for itself (its record of an earlier loss, that a window was shown) that a
// full disk refuses are tried again quietly: the user changed nothing, so nothing of theirs is told
// unsaved. A change of the user's refused after them is told, and all are saved once there is room.
TEST(SmallDiskStoreTest, OnlyTheUsersOwnChangesAreToldUnsaved)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    EXPECT_EQ(like(defaults, 0, 10), 10);
    QSignalSpy refused(&defaults, &UserDefaults::saveFailed);
    disk.fill();
    // The first few may still find room in the log.
    for (int number = 0; number < 2000 && !defaults.hasUnsavedChanges(); ++number) {
        const QString key = QStringLiteral("programsOwn%1").arg(number);
        defaults.keepForItself(key);
        defaults.setString(key, QString(2000, u'o'));
    }
    ASSERT_TRUE(defaults.hasUnsavedChanges()) << "the disk took every value";
    EXPECT_EQ(defaults.unsavedCount(), 0);
    EXPECT_TRUE(defaults.unsavedReason().isEmpty()) << defaults.unsavedReason().toStdString();
    EXPECT_FALSE(defaults.notice().contains(QStringLiteral("could not be saved"))) << defaults.notice().toStdString();
    EXPECT_EQ(refused.size(), 0);
    defaults.setString(QStringLiteral("usersOwn"), QStringLiteral("changed"));
    EXPECT_EQ(defaults.unsavedCount(), 1);
    EXPECT_EQ(refused.size(), 1);
    EXPECT_TRUE(defaults.notice().contains(QStringLiteral("could not be saved"))) << defaults.notice().toStdString();
    disk.free();
    ASSERT_EVENTUALLY(!defaults.hasUnsavedChanges(), kHungMs);
    EXPECT_TRUE(defaults.notice().isEmpty()) << defaults.notice().toStdString();
}

// A quit that keeps nothing (the settings unopened, the disk full) tells what the user lost as
// they made it: only their changes are counted, each kind by its noun, and the records the
// program keeps for itself (its notices of the opening, that a window was shown) never; alone,
// they make no loss to tell.
TEST(SmallDiskStoreTest, ALossIsCountedAndNamedAsTheUserMadeIt)
{
    const QString perDisplay = QStringLiteral("savedPerMonitorWallpapers");
    const QString ownKey = QStringLiteral("hasShownWindowThisSession");
    const struct {
        const char* name;
        int likes;
        int displays;
        bool ownKey;
        // Displays the program met, their records written as the store's own.
        int met;
        qsizetype told;
        QStringList words;
    } cases[] = {
        {"10 likes", 10, 0, false, 0, 10, {QStringLiteral("10 changes"), QStringLiteral("10 changes to liked wallpapers.")}},
        {"10 likes and the program's own key", 10, 0, true, 0, 10,
            {QStringLiteral("10 changes"), QStringLiteral("10 changes to liked wallpapers.")}},
        {"50 displays' choices", 0, 50, false, 0, 50, {QStringLiteral("50 changes"), QStringLiteral("50 changes to displays' wallpapers.")}},
        {"the program's own key alone", 0, 0, true, 0, 0, {}},
        {"10 likes and 3 displays met", 10, 0, false, 3, 10,
            {QStringLiteral("10 changes"), QStringLiteral("10 changes to liked wallpapers.")}},
        {"2 displays chosen for, 3 met", 0, 2, false, 3, 2,
            {QStringLiteral("2 changes"), QStringLiteral("2 changes to displays' wallpapers.")}},
        {"displays met alone", 0, 0, false, 3, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        { UserDefaults made; made.setString(QStringLiteral("kept"), QStringLiteral("yes")); }
        disk.fill();
        {
            const SettingsReadFault fault(EIO);
            UserDefaults unopened;
            unopened.keepForItself(ownKey);
            unopened.nameList(kLiked, QStringLiteral("liked wallpapers"));
            unopened.nameList(perDisplay, QStringLiteral("displays' wallpapers"));
            like(unopened, 0, c.likes);
            for (int display = 0; display < c.displays; ++display)
                unopened.changeRows(perDisplay, {{{QStringLiteral("Display %1").arg(display), display * kRowGap, "{\"key\":1}"}}, {}});
            // A display the user chose for stays theirs when it is met after.
            for (int display = 0; display < c.met; ++display) {
                const UserDefaults::OwnChanges own(unopened);
                unopened.changeRows(perDisplay, {{{QStringLiteral("Display %1").arg(display), display * kRowGap, "{\"key\":2}"}}, {}});
            }
            if (c.ownKey)
                unopened.setBool(ownKey, true);
            ASSERT_NO_FATAL_FAILURE(flushLosing(unopened, c.told));
        }
        disk.free();
        const UserDefaults next;
        if (c.words.isEmpty()) {
            EXPECT_TRUE(next.earlierLosses().isEmpty()) << next.earlierLosses().join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(next.earlierLosses().size(), 1);
        const QString told = next.earlierLosses().first();
        for (const QString& part : c.words)
            EXPECT_TRUE(told.contains(part)) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral(" setting."))) << told.toStdString();
    }
}

// What the store writes for itself on a full disk (the record of a display the program met, a
// value an earlier version kept moved into rows) waits and is saved once there is room, as the
// user's changes are, but is never told or counted as theirs: no "could not be saved", no loss
// noted while it waits, none at a quit that keeps nothing. A change of the user's beside it, or
// to the same display before or after it, is told and counted, alone.
TEST(SmallDiskStoreTest, WhatTheStoreWritesForItselfIsNeverToldAsTheUsers)
{
    const QString displays = QStringLiteral("savedPerMonitorWallpapers");
    const QString earlier = QStringLiteral("recentWallpapers");
    enum class Step { MeetDisplay, ChooseForDisplay, Like, MoveEarlierValue };
    const struct {
        const char* name;
        QList<Step> steps;
        // The user's changes among them, and the list they are told of.
        qsizetype users;
        QString noun;
    } cases[] = {
        {"a display met", {Step::MeetDisplay}, 0, {}},
        {"an earlier value moved into rows", {Step::MoveEarlierValue}, 0, {}},
        {"the user's choice for a display", {Step::ChooseForDisplay}, 1, QStringLiteral("displays' wallpapers")},
        {"a display met, then chosen for", {Step::MeetDisplay, Step::ChooseForDisplay}, 1, QStringLiteral("displays' wallpapers")},
        {"a display chosen for, then met again", {Step::ChooseForDisplay, Step::MeetDisplay}, 1, QStringLiteral("displays' wallpapers")},
        {"a display met and a like", {Step::MeetDisplay, Step::Like, Step::MoveEarlierValue}, 1, QStringLiteral("liked wallpapers")},
    };
    const StoredRow displayB{QStringLiteral("Display B"), 0, R"({"displayPersistenceID":"Display B","key":7})"};
    RefusingVfs::install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool roomReturns : {true, false}) {
            SCOPED_TRACE(roomReturns ? "room made again" : "a quit that keeps nothing");
            const TempFolder folder;
            SqliteConnection::setVfsForTests(RefusingVfs::kName);
            {
                UserDefaults defaults;
                defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
                defaults.nameList(displays, QStringLiteral("displays' wallpapers"));
                defaults.changeRows(displays, {{{QStringLiteral("Display A"), 0, R"({"key":7})"}}, {}});
                defaults.setData(earlier, R"([{"key":1},{"key":2}])");
                QSignalSpy refused(&defaults, &UserDefaults::saveFailed);
                RefusingVfs::refuse(ENOSPC);
                for (const Step step : c.steps) {
                    switch (step) {
                    case Step::MeetDisplay: {
                        const UserDefaults::OwnChanges own(defaults);
                        defaults.changeRows(displays, {{displayB}, {}});
                        break;
                    }
                    case Step::ChooseForDisplay:
                        defaults.changeRows(displays, {{displayB}, {}});
                        break;
                    case Step::Like:
                        like(defaults, 0, 1);
                        break;
                    case Step::MoveEarlierValue:
                        defaults.replaceEntryWithRows(earlier, earlier, {{QStringLiteral("1"), 0, R"({"key":1})"}, {QStringLiteral("2"), kRowGap, R"({"key":2})"}});
                        break;
                    }
                }
                ASSERT_TRUE(defaults.hasUnsavedChanges()) << "the disk took them";
                EXPECT_EQ(defaults.unsavedCount(), c.users);
                EXPECT_EQ(refused.size(), c.users > 0 ? 1 : 0);
                EXPECT_EQ(defaults.unsavedReason().isEmpty(), c.users == 0) << defaults.unsavedReason().toStdString();
                EXPECT_EQ(defaults.notice().contains(QStringLiteral("could not be saved")), c.users > 0) << defaults.notice().toStdString();
                EXPECT_EQ(notedLost(defaults), c.users) << "noted lost should the session end now";
                if (roomReturns) {
                    RefusingVfs::refuse(0);
                    ASSERT_EVENTUALLY(!defaults.hasUnsavedChanges(), kHungMs);
                } else {
                    ASSERT_NO_FATAL_FAILURE(flushLosing(defaults, c.users));
                }
            }
            RefusingVfs::refuse(0);
            SqliteConnection::setVfsForTests(nullptr);
            UserDefaults next;
            if (roomReturns) {
                EXPECT_TRUE(next.earlierLossNotes().isEmpty());
                const QList<StoredRow> rows = next.rows(displays);
                const bool metOrChosen = c.steps.contains(Step::MeetDisplay) || c.steps.contains(Step::ChooseForDisplay);
                EXPECT_EQ(std::any_of(rows.cbegin(), rows.cend(), [&](const StoredRow& row) { return row == displayB; }), metOrChosen)
                    << "saved once there was room";
                EXPECT_EQ(next.rows(earlier).size(), c.steps.contains(Step::MoveEarlierValue) ? 2 : 0);
                continue;
            }
            if (c.users == 0) {
                EXPECT_TRUE(next.earlierLossNotes().isEmpty()) << next.earlierLosses().join(u'\n').toStdString();
                continue;
            }
            ASSERT_EQ(next.earlierLossNotes().size(), 1);
            const LossRecord told = next.earlierLossNotes().first();
            ASSERT_EQ(told.kinds.size(), 1) << next.earlierLosses().join(u'\n').toStdString();
            EXPECT_EQ(told.kinds.first().noun, c.noun);
            EXPECT_EQ(told.count(), c.users);
        }
    }
}

// A change of the user's to a value or removal the store made for itself and has not saved yet
// (the same value, the same key removed) is theirs: counted, noted lost while it is in no file,
// and told at the next launch when a quit could keep it nowhere; whether the disk refuses its
// commit or the session goes on in memory alone, the settings unopened.
TEST(SmallDiskStoreTest, AChangeOfTheUsersToWhatTheStoreWroteForItselfIsTheirs)
{
    const QString key = QStringLiteral("savedWallpaperKey");
    const QString kept = QStringLiteral("kept");
    const struct {
        const char* name;
        bool inMemory;
        bool removal;
    } cases[] = {
        {"the same value, its commit refused", false, false},
        {"the same key removed, its commit refused", false, true},
        {"the same value, held in memory", true, false},
        {"the same key removed, held in memory", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        { UserDefaults made; made.setString(kept, QStringLiteral("yes")); }
        std::optional<RefusingVfs::InUse> refusing(std::in_place);
        {
            std::optional<SettingsReadFault> unopened;
            if (c.inMemory) {
                unopened.emplace(EIO);
                RefusingVfs::refuse(ENOSPC);
            }
            UserDefaults defaults;
            ASSERT_EQ(defaults.keepsOnDisk(), !c.inMemory);
            RefusingVfs::refuse(ENOSPC);
            const auto change = [&] {
                if (c.removal)
                    defaults.remove(kept);
                else
                    defaults.setInteger(key, 7);
            };
            {
                const UserDefaults::OwnChanges own(defaults);
                change();
            }
            ASSERT_TRUE(defaults.hasUnsavedChanges());
            EXPECT_EQ(defaults.unsavedCount(), 0);
            QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
            change();
            EXPECT_TRUE(changed.isEmpty()) << "the value did not change";
            EXPECT_EQ(defaults.unsavedCount(), 1);
            EXPECT_FALSE(defaults.unsavedReason().isEmpty());
            const QList<LossRecord> noted = LossNote::read(defaults.filePath());
            ASSERT_EQ(noted.size(), 1) << "noted lost should the session end now";
            EXPECT_EQ(noted.first().count(), 1);
            ASSERT_NO_FATAL_FAILURE(flushLosing(defaults, 1));
        }
        refusing.reset();
        const UserDefaults next;
        ASSERT_EQ(next.earlierLosses().size(), 1);
        EXPECT_TRUE(next.earlierLosses().first().contains(QStringLiteral("they are lost: 1 setting."))) << next.earlierLosses().first().toStdString();
    }
}

// A write the file system refuses for want of room, however SQLite words it, is a full disk to
// the store (tried again after a checkpoint, kept, retried), told in words a user reads; any
// other failure is told in plain words too, never in SQLite's.
TEST(SmallDiskStoreTest, WritesRefusedForRoomAreAFullDisk)
{
    const struct {
        int code;
        int systemErrno;
        bool full;
        const char* words;
    } cases[] = {
        {SQLITE_FULL, 0, true, "the disk that holds your settings is full"},
        {SQLITE_IOERR_WRITE, ENOSPC, true, "the disk that holds your settings is full"},
        {SQLITE_IOERR_WRITE, EDQUOT, true, "your disk quota is used up"},
        {SQLITE_IOERR_FSYNC, EROFS, true, "the disk that holds your settings can only be read now"},
        {SQLITE_IOERR_WRITE, EIO, false, "the disk that holds your settings could not read or write them"},
        {SQLITE_READONLY, 0, false, "your settings file can only be read now"},
        {SQLITE_BUSY, 0, false, "your settings file is in use by another program"},
        {SQLITE_CORRUPT, 0, false, "your settings file is damaged"},
    };
    EXPECT_EQ((SqliteFailure{SQLITE_CANTOPEN, QStringLiteral("a folder stands in its place")}.words()),
        QStringLiteral("a folder stands in its place"))
        << "the store's own words stay";
    for (const auto& c : cases) {
        const SqliteFailure failure{c.code, QString::fromUtf8(sqlite3_errstr(c.code)), c.systemErrno, true};
        SCOPED_TRACE(c.words);
        EXPECT_EQ(failure.isFull(), c.full);
        EXPECT_EQ(failure.words(), QString::fromUtf8(c.words));
    }
}

// Likes a full disk refused are noted lost at once, and saved once there is room. However the
// session ends after that save, before its note is taken back or at any write of the take-back (a
// kill, a power cut), the next launch finds every like and tells nothing lost: the commit that saved
// them said so itself.
TEST(SmallDiskStoreTest, LikesSavedAfterAllAreNotToldLostHoweverTheSessionEnded)
{
    for (const WriteEnd::Kind end : {WriteEnd::Kind::Kill, WriteEnd::Kind::PowerCut}) {
        bool ended = true;
        for (qint64 step = 0; ended; ++step) {
            SCOPED_TRACE(testing::Message() << "ended at the take-back's step " << step << " by " << int(end));
            FullFileSystem disk(8);
            if (!disk.isTmpfs())
                GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
            const Paths::Override paths(disk.path());
            const QString database = UserDefaults::databasePathOf(UserDefaults::kStandardDomain);
            {
                UserDefaults defaults;
                defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
                EXPECT_EQ(like(defaults, 0, 10), 10);
                disk.fill();
                like(defaults, 10, 50);
                ASSERT_GT(defaults.unsavedCount(), 0) << "the disk took every like";
                ASSERT_EQ(LossNote::read(database).size(), 1) << "noted lost";
                disk.free();
                const WriteEnd ending(database + QLatin1String(LossNote::kSuffix), step, end);
                ASSERT_TRUE(defaults.saveNow());
                ended = ending.ended();
            }
            UserDefaults next;
            EXPECT_EQ(next.rows(kLiked).size(), 60);
            EXPECT_TRUE(next.earlierLosses().isEmpty()) << next.earlierLosses().join(u'\n').toStdString();
        }
    }
}

// A loss is told only where what the user left differs from what is saved: a like and its unlike,
// a playlist renamed and renamed back, a setting changed and changed back, all refused by the
// disk, leave nothing unsaved, noted or told; a change that still differs at the end is counted
// once, whatever came between.
TEST(SmallDiskStoreTest, AChangeSetBackAsSavedIsNoLoss)
{
    const QString playlists = QStringLiteral("wallpaperPlaylists");
    const QString setting = QStringLiteral("autoChangeTime");
    const StoredRow saved{QStringLiteral("P1"), 0, R"({"id":"P1","title":"Evening"})"};
    const StoredRow renamed{QStringLiteral("P1"), 0, R"({"id":"P1","title":"Night"})"};
    const auto unlike = [](UserDefaults& defaults, int number) { defaults.changeRows(kLiked, {{}, {QString::number(number)}}); };
    const struct {
        const char* name;
        std::function<void(UserDefaults&)> steps;
        qsizetype users;
    } cases[] = {
        {"a like and its unlike", [&](UserDefaults& d) { like(d, 50, 1); unlike(d, 50); }, 0},
        {"an unlike of a saved like and the like again", [&](UserDefaults& d) { unlike(d, 0); like(d, 0, 1); }, 0},
        {"a playlist renamed and renamed back", [&](UserDefaults& d) { d.changeRows(playlists, {{renamed}, {}}); d.changeRows(playlists, {{saved}, {}}); }, 0},
        {"a setting changed and changed back", [&](UserDefaults& d) { d.setInteger(setting, 30); d.setInteger(setting, 60); }, 0},
        {"a like, its unlike and the like again", [&](UserDefaults& d) { like(d, 50, 1); unlike(d, 50); like(d, 50, 1); }, 1},
        {"an unlike of a saved like", [&](UserDefaults& d) { unlike(d, 0); }, 1},
        {"a playlist renamed twice", [&](UserDefaults& d) { d.changeRows(playlists, {{renamed}, {}}); d.changeRows(playlists, {{renamed}, {}}); }, 1},
        {"a like taken back beside one kept", [&](UserDefaults& d) { like(d, 50, 2); unlike(d, 50); }, 1},
    };
    RefusingVfs::install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        SqliteConnection::setVfsForTests(RefusingVfs::kName);
        {
            UserDefaults defaults;
            defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
            like(defaults, 0, 1);
            defaults.changeRows(playlists, {{saved}, {}});
            defaults.setInteger(setting, 60);
            RefusingVfs::refuse(ENOSPC);
            c.steps(defaults);
            ASSERT_TRUE(defaults.hasUnsavedChanges()) << "the disk took them";
            EXPECT_EQ(defaults.unsavedCount(), c.users);
            EXPECT_EQ(notedLost(defaults), c.users) << "noted lost should the session end now";
            ASSERT_NO_FATAL_FAILURE(flushLosing(defaults, c.users));
        }
        RefusingVfs::refuse(0);
        SqliteConnection::setVfsForTests(nullptr);
        const UserDefaults next;
        EXPECT_EQ(toldLost(next), c.users) << next.earlierLosses().join(u'\n').toStdString();
    }
}

// A returning user's settings on a disk too full to open them for writing are read as they stand
// and shown whole: every like and setting is there, the session's likes and unlikes lie over them
// and are counted against them (a new like and the unlike of a saved one are 2 unsaved, noted so;
// a like and its unlike are none), the quit asks about what is unsaved and the next launch with
// room tells it lost, every earlier like still there. QUORVELLE_TEST_LIKED sets how many were
// liked (5,000 unless set).
TEST(SmallDiskStoreTest, SettingsTooFullToOpenAreShownWholeUnderTheSessionsChanges)
{
    const qsizetype liked = likedBefore(5000);
    const QString front = QString::number(liked);
    const struct {
        const char* name;
        // Puts the session's changes; the key shown first after them.
        std::function<void(UserDefaults&)> changes;
        QString first;
        qsizetype unsaved;
    } cases[] = {
        {"a new like and the unlike of a saved one",
            [&](UserDefaults& d) {
                like(d, int(liked), 1);
                d.changeRows(kLiked, {{}, {QStringLiteral("0")}});
            },
            front, 2},
        {"a like and its unlike",
            [&](UserDefaults& d) {
                like(d, int(liked), 1);
                d.changeRows(kLiked, {{}, {front}});
            },
            QString::number(liked - 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(megabytesFor(liked));
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        {
            UserDefaults defaults;
            ASSERT_TRUE(defaults.changeRows(kLiked, {likeRows(liked), {}}));
            defaults.setString(QStringLiteral("theme"), QStringLiteral("dark"));
        }
        disk.fill();
        {
            UserDefaults defaults;
            defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
            ASSERT_FALSE(defaults.keepsOnDisk()) << "opened on a full disk";
            EXPECT_EQ(defaults.string(QStringLiteral("theme")), QStringLiteral("dark"));
            EXPECT_EQ(defaults.rows(kLiked).size(), liked) << "every like shown";
            EXPECT_EQ(defaults.storedKeysReader(kLiked)().size(), liked);
            EXPECT_EQ(defaults.unsavedCount(), 0);
            c.changes(defaults);
            const QList<StoredRow> shown = defaults.rows(kLiked);
            EXPECT_EQ(shown.size(), liked);
            EXPECT_EQ(shown.value(0).key, c.first);
            EXPECT_EQ(defaults.unsavedCount(), c.unsaved) << "counted against what stands";
            EXPECT_EQ(notedLost(defaults), c.unsaved) << "noted lost should the session end now";
            ASSERT_NO_FATAL_FAILURE(flushLosing(defaults, c.unsaved));
        }
        disk.free();
        UserDefaults next;
        EXPECT_EQ(toldLost(next), c.unsaved) << next.earlierLosses().join(u'\n').toStdString();
        EXPECT_EQ(next.rows(kLiked).size(), liked);
    }
}

// A first launch on a disk too full for any settings file: nothing is saved yet, so a change set
// back to nothing (a like and its unlike, a playlist made and removed, a display's choice undone)
// is no loss, counted or told at the quit; a change kept is one, told at the quit.
TEST(SmallDiskStoreTest, AtAFirstLaunchOnAFullDiskAChangeSetBackToNothingIsNoLoss)
{
    const QString playlists = QStringLiteral("wallpaperPlaylists");
    const QString display = QStringLiteral("displayWallpaper-DP-1");
    const StoredRow playlist{QStringLiteral("P1"), 0, R"({"id":"P1","title":"Evening"})"};
    const auto likesTakenBack = [](UserDefaults& d) {
        like(d, 0, 3);
        for (int number = 0; number < 3; ++number)
            d.changeRows(kLiked, {{}, {QString::number(number)}});
    };
    const auto playlistRemoved = [&](UserDefaults& d) {
        d.changeRows(playlists, {{playlist}, {}});
        d.changeRows(playlists, {{}, {playlist.key}});
    };
    const auto displayUndone = [&](UserDefaults& d) {
        d.setString(display, QStringLiteral("forest"));
        d.remove(display);
    };
    const struct {
        const char* name;
        std::function<void(UserDefaults&)> steps;
        qsizetype users;
    } cases[] = {
        {"three likes and their unlikes", likesTakenBack, 0},
        {"a playlist made and removed", playlistRemoved, 0},
        {"a display's choice undone", displayUndone, 0},
        {"all of them",
            [&](UserDefaults& d) {
                likesTakenBack(d);
                playlistRemoved(d);
                displayUndone(d);
            },
            0},
        {"all of them and a like kept",
            [&](UserDefaults& d) {
                likesTakenBack(d);
                playlistRemoved(d);
                displayUndone(d);
                like(d, 7, 1);
            },
            1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        QString why;
        ASSERT_TRUE(Paths::makePrivateFolder(folder(), &why)) << why.toStdString();
        disk.fill();
        {
            UserDefaults first;
            first.nameList(kLiked, QStringLiteral("liked wallpapers"));
            ASSERT_FALSE(first.keepsOnDisk()) << "a settings file was made on the full disk";
            c.steps(first);
            EXPECT_EQ(first.unsavedCount(), c.users) << "what the quit asks about";
            // Told at the quit: the disk was full before the note's room could be taken.
            ASSERT_NO_FATAL_FAILURE(flushLosing(first, c.users));
        }
        disk.free();
        const UserDefaults next;
        EXPECT_EQ(toldLost(next), 0) << next.earlierLosses().join(u'\n').toStdString();
    }
}

// The settings refuse writes and a quit keeps 5 likes in the recovery file; the next launch, on a
// disk too full to open either, reads both as they stand: it shows every like, those 5 too, and
// counts them saved. The same 5 liked again are no change; a new like is one. The session is
// killed, and the launch after it merges the recovery file and tells only the new like lost.
// QUORVELLE_TEST_LIKED sets how many were liked before (78,036, a returning user's, unless set).
TEST(SmallDiskStoreTest, WhatTheRecoveryFileKeepsIsShownAndSavedWhileTheSettingsAreReadAsTheyStand)
{
    const qsizetype liked = likedBefore(78'036);
    FullFileSystem disk(megabytesFor(liked));
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    {
        UserDefaults defaults;
        ASSERT_TRUE(defaults.changeRows(kLiked, {likeRows(liked), {}}));
    }
    const QString settings = UserDefaults::databasePathOf(UserDefaults::kStandardDomain);
    UserDefaults::setOpenFault([&settings](const QString& path) { return path == settings ? EACCES : 0; });
    {
        UserDefaults refused;
        ASSERT_TRUE(refused.awaitsFile());
        EXPECT_EQ(like(refused, int(liked), 5), 5) << "kept in the recovery file";
    }
    UserDefaults::setOpenFault({});
    ASSERT_TRUE(QFileInfo::exists(recovery()));

    disk.fill();
    QString why;
    const pid_t child = forkAlone(&why);
    ASSERT_GE(child, 0) << why.toStdString();
    if (child == 0) {
        // Ended as a kill ends it: no quit, no destructor, nothing flushed.
        UserDefaults full;
        full.nameList(kLiked, QStringLiteral("liked wallpapers"));
        const bool held = !full.keepsOnDisk();
        const bool shown = full.rows(kLiked).size() == liked + 5 && full.storedKeysReader(kLiked)().size() == liked + 5;
        const bool savedAtLaunch = full.unsavedCount() == 0;
        // Settings tells both: what waits to be merged, and that what the session changes lasts
        // in memory alone.
        const bool told = full.notice().contains(recovery()) && full.notice().contains(QStringLiteral("lasts only until Quorvelle quits"));
        like(full, int(liked), 5);
        const bool sameAgainSaved = full.unsavedCount() == 0 && notedLost(full) == 0;
        like(full, int(liked) + 5, 1);
        const bool newOneCounted = full.unsavedCount() == 1 && notedLost(full) == 1;
        ::_exit((held ? 0 : 1) | (shown ? 0 : 2) | (savedAtLaunch ? 0 : 4) | (sameAgainSaved ? 0 : 8) | (newOneCounted ? 0 : 16) | (told ? 0 : 32));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int failed = WEXITSTATUS(status);
    EXPECT_EQ(failed & 1, 0) << "the session was not held in memory";
    EXPECT_EQ(failed & 2, 0) << "the 5 likes of the recovery file not shown";
    EXPECT_EQ(failed & 4, 0) << "the recovery file's likes counted unsaved at the launch";
    EXPECT_EQ(failed & 8, 0) << "the same 5 liked again counted unsaved";
    EXPECT_EQ(failed & 16, 0) << "the new like not counted alone";
    EXPECT_EQ(failed & 32, 0) << "the notice does not tell both";

    disk.free();
    UserDefaults next;
    EXPECT_EQ(next.rows(kLiked).size(), liked + 5) << "the recovery file merged";
    EXPECT_EQ(toldLost(next), 1) << next.earlierLosses().join(u'\n').toStdString();
}

// Once the disk fills with the settings open, every refused like is noted as it comes, counted
// alone (a like and its unlike none), and a like once the disk has room again is committed at
// once with all that waited.
TEST(SmallDiskStoreTest, RefusedLikesWaitCountedUntilTheDiskHasRoom)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
    ASSERT_EQ(like(defaults, 0, 10), 10);
    disk.fill();
    EXPECT_EQ(like(defaults, 10, 200), 0) << "the full disk took some";
    defaults.changeRows(kLiked, {{}, {QStringLiteral("209")}});
    defaults.changeRows(kLiked, {{}, {QStringLiteral("0")}});
    EXPECT_EQ(defaults.unsavedCount(), 200);
    EXPECT_EQ(notedLost(defaults), 200);
    EXPECT_EQ(defaults.rows(kLiked).size(), 208);
    disk.free();
    EXPECT_EQ(like(defaults, 300, 1), 1) << "committed once there is room";
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(notedLost(defaults), 0);
    EXPECT_EQ(defaults.rows(kLiked).size(), 209);
}

} // namespace
