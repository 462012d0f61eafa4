#include "session/DiskFailureNotice.h"

#include "foundation/LossSummary.h"
#include "foundation/Paths.h"
#include "foundation/SqliteConnection.h"
#include "foundation/UserDefaults.h"
#include "state/NotificationManager.h"
#include "support/FakeDesktopNotifications.h"
#include "support/ForkAlone.h"
#include "support/FullFileSystem.h"
#include "support/ReadOnlyDisk.h"
#include "support/RefusingVfs.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Settings that the disk refuses (it is full), told through the real store with the reason, once:
// a second change refused for the same reason is not told again.
TEST(DiskFailureNoticeTest, TellsEachCauseOnceInTheWindowOrOnTheDesktop)
{
    FullFileSystem disk;
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    defaults.setBool(QStringLiteral("opened"), true);

    NotificationManager toast;
    FakeDesktopNotifications desktop;
    bool windowShown = true;
    DiskFailureNotice notice(toast, desktop, [&] { return windowShown; });
    notice.watch(defaults);

    disk.fill();
    defaults.setString(QStringLiteral("a"), QString(256 * 1024, u'a'));
    defaults.setString(QStringLiteral("b"), QString(256 * 1024, u'b'));
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_EQ(toast.title(), QStringLiteral("Settings Not Saved"));
    EXPECT_TRUE(toast.message().contains(QStringLiteral("full")) || toast.message().contains(QStringLiteral("too large")))
        << toast.message().toStdString();
    EXPECT_TRUE(desktop.shown.isEmpty());
    disk.free();
    defaults.flush();
    EXPECT_FALSE(defaults.hasUnsavedChanges());

    // Only the tray runs: the next cause goes to the desktop, a cause told before to nobody.
    windowShown = false;
    notice.tell(QStringLiteral("Settings Not Saved"), toast.message());
    notice.tell(QStringLiteral("Wallpaper Not Saved"), QStringLiteral("The disk is full"));
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown.first(), std::make_pair(QStringLiteral("Wallpaper Not Saved"), QStringLiteral("The disk is full")));
}

// A quit on a full disk keeps nowhere what it could not save: that is told on the desktop, the
// window being gone, and once, however many stores' quits find it so.
TEST(DiskFailureNoticeTest, AQuitThatKeepsNothingTellsTheDesktop)
{
    FullFileSystem disk;
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    defaults.setBool(QStringLiteral("opened"), true);
    defaults.flush();

    NotificationManager toast;
    FakeDesktopNotifications desktop;
    DiskFailureNotice notice(toast, desktop, [] { return true; });
    notice.watch(defaults);
    disk.fill();
    defaults.setString(QStringLiteral("a"), QString(256 * 1024, u'a'));
    ASSERT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_TRUE(desktop.shown.isEmpty()) << "the window's toast told the refusal";

    defaults.flush();
    defaults.flush();
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown.first().first, QStringLiteral("Changes Not Saved"));
    EXPECT_TRUE(desktop.shown.first().second.contains(QStringLiteral("they are lost"))) << desktop.shown.first().second.toStdString();
    disk.free();
}

// A change the disk refuses is noted lost as it is refused, and the note taken back once it is
// saved: a session killed before its quit (a child process that ends without it) leaves the loss
// told by the next launch, and one whose change was saved once room came back leaves nothing.
TEST(DiskFailureNoticeTest, ARefusedChangeIsToldAfterAKillUnlessItWasSaved)
{
    RefusingVfs::install();
    for (const bool savedBeforeTheKill : {false, true}) {
        SCOPED_TRACE(savedBeforeTheKill ? "saved before the kill" : "killed while refused");
        const TempFolder folder;
        SqliteConnection::setVfsForTests(RefusingVfs::kName);
        QString why;
        const pid_t child = forkAlone(&why);
        ASSERT_GE(child, 0) << why.toStdString();
        if (child == 0) {
            UserDefaults defaults;
            defaults.nameList(QStringLiteral("liked"), QStringLiteral("liked wallpapers"));
            defaults.setString(QStringLiteral("before"), QStringLiteral("saved"));
            RefusingVfs::refuse(ENOSPC);
            for (const char* title : {"Dune", "Mist", "Calm", "Cove"})
                defaults.changeRows(QStringLiteral("liked"),
                    {{{QString::fromLatin1(title), 0, QByteArray(R"({"title":")") + title + R"("})"}}, {}});
            const bool refused = defaults.unsavedCount() == 4;
            if (savedBeforeTheKill) {
                RefusingVfs::refuse(0);
                defaults.setString(QStringLiteral("after"), QStringLiteral("saved"));
            }
            // Ends as a kill would: no quit, no destructor, nothing flushed.
            ::_exit(refused && defaults.hasUnsavedChanges() != savedBeforeTheKill ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        RefusingVfs::refuse(0);
        SqliteConnection::setVfsForTests(nullptr);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const UserDefaults next;
        EXPECT_EQ(next.string(QStringLiteral("before")), QStringLiteral("saved"));
        if (savedBeforeTheKill) {
            EXPECT_TRUE(next.earlierLosses().isEmpty()) << next.earlierLosses().join(u'\n').toStdString();
            EXPECT_EQ(next.string(QStringLiteral("after")), QStringLiteral("saved"));
            continue;
        }
        ASSERT_EQ(next.earlierLossNotes().size(), 1);
        EXPECT_EQ(next.earlierLossNotes().first().count(), 4);
        const QString told = LossSummary::message(next.earlierLossNotes());
        EXPECT_TRUE(told.contains(QStringLiteral("• 4 changes to liked wallpapers\nLiked wallpapers: “\u2068Dune\u2069”, "
                                                 "“\u2068Mist\u2069”, “\u2068Calm\u2069” and 1 more")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("(the disk that holds your settings is full)"))) << told.toStdString();
    }
}

// A session whose disk stops taking writes, told in the window and in Settings as what keeps the
// disk from taking them and with what the user can do, never as SQLite's words; `refuse` makes it
// so. True once the changes wait.
bool tellsRefusalAsWhatItIs(UserDefaults& defaults, const std::function<void()>& refuse, const QString& words)
{
    NotificationManager toast;
    FakeDesktopNotifications desktop;
    DiskFailureNotice notice(toast, desktop, [] { return true; });
    notice.watch(defaults);
    defaults.setString(QStringLiteral("before"), QStringLiteral("saved"));
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    refuse();
    defaults.setString(QStringLiteral("after"), QStringLiteral("waits"));
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_EQ(toast.title(), QStringLiteral("Settings Not Saved"));
    EXPECT_EQ(toast.message(), QStringLiteral("Your latest changes could not be saved: %1. They are kept and saved as soon as the "
                                              "disk can be written again.")
                                   .arg(words));
    EXPECT_TRUE(defaults.notice().startsWith(QStringLiteral("Your latest changes could not be saved (%1). Quorvelle keeps them").arg(words)))
        << defaults.notice().toStdString();
    // The quit keeps them nowhere: said on the desktop with the same words.
    defaults.flush();
    EXPECT_EQ(desktop.shown.size(), 1);
    EXPECT_TRUE(desktop.shown.value(0).second.contains(QStringLiteral("(%1)").arg(words))) << desktop.shown.value(0).second.toStdString();
    for (const QString& message : {toast.message(), defaults.notice(), desktop.shown.value(0).second})
        EXPECT_FALSE(message.contains(QStringLiteral("I/O")) || message.contains(QStringLiteral("database"))) << message.toStdString();
    return defaults.hasUnsavedChanges();
}

// A quota used up: the file system refuses the write with EDQUOT, which later calls would hide.
// The next launch tells the loss in the same words.
TEST(DiskFailureNoticeTest, AQuotaUsedUpIsToldAsSuch)
{
    const TempFolder folder;
    const QString words = QStringLiteral("your disk quota is used up");
    RefusingVfs::install();
    SqliteConnection::setVfsForTests(RefusingVfs::kName);
    {
        UserDefaults defaults;
        EXPECT_TRUE(tellsRefusalAsWhatItIs(defaults, [] { RefusingVfs::refuse(EDQUOT); }, words));
        // The session ends on it: nothing stops the quit.
        defaults.flush();
    }
    RefusingVfs::refuse(0);
    SqliteConnection::setVfsForTests(nullptr);
    const UserDefaults next;
    ASSERT_EQ(next.earlierLosses().size(), 1);
    EXPECT_TRUE(next.earlierLosses().first().contains(QStringLiteral("(%1), and they are lost:").arg(words)))
        << next.earlierLosses().first().toStdString();
    EXPECT_EQ(next.string(QStringLiteral("before")), QStringLiteral("saved"));
}

// The file system turned read-only under the session, as the kernel does when it finds an error
// on it, with the store's files open for writing.
TEST(DiskFailureNoticeTest, ADiskTurnedReadOnlyIsToldAsSuch)
{
    ReadOnlyDisk disk;
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << "no file system of its own to turn read-only: " << disk.unavailable().toStdString();
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    EXPECT_TRUE(tellsRefusalAsWhatItIs(defaults, [&disk] { ASSERT_TRUE(disk.turnReadOnly()); },
        QStringLiteral("the disk that holds your settings can only be read now")));
}

// Told while no window shows: the desktop's notification service shows it where one runs; where
// none does (stock sway, a bare X session) it waits, and the window's toast tells all that waited
// when the window shows, once.
TEST(DiskFailureNoticeTest, WithoutANotificationServiceTheNoticeWaitsForTheWindow)
{
    const QString lost = QStringLiteral("Quorvelle quit with 2 changes it could not keep anywhere.");
    const QString notSaved = QStringLiteral("Your latest changes could not be saved: the disk is full.");
    for (const bool serviceRuns : {true, false}) {
        SCOPED_TRACE(serviceRuns ? "a notification service runs" : "no notification service");
        NotificationManager toast;
        FakeDesktopNotifications desktop;
        desktop.serviceRuns = serviceRuns;
        bool windowShown = false;
        DiskFailureNotice notice(toast, desktop, [&] { return windowShown; });
        notice.tell(QStringLiteral("Changes Lost"), lost);
        notice.tell(QStringLiteral("Settings Not Saved"), notSaved);
        EXPECT_EQ(desktop.shown.size(), serviceRuns ? 2 : 0);
        notice.windowShown();
        EXPECT_TRUE(toast.message().isEmpty()) << "told in a window that does not show";

        windowShown = true;
        notice.windowShown();
        if (serviceRuns) {
            EXPECT_TRUE(toast.message().isEmpty()) << "told twice";
            continue;
        }
        EXPECT_TRUE(toast.message().contains(lost) && toast.message().contains(notSaved)) << toast.message().toStdString();
        EXPECT_LT(toast.message().indexOf(lost), toast.message().indexOf(notSaved)) << "the oldest first";
        toast.setMessage(QString());
        notice.windowShown();
        EXPECT_TRUE(toast.message().isEmpty()) << "what waited is told once";
    }
}

} // namespace
