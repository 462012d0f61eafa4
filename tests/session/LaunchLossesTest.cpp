/*
 * Checks how LaunchLosses gathers the earlier-loss notes of the stores it watches and tells them
 * as one list. The helpers write loss records straight into a store's note beside its database, so
 * no disk failure is needed to seed them. The first test checks that told losses survive
 * relaunches until dismissed, either in the window or through one store's notice. The second
 * checks that a single quit noted by both stores becomes one record, while another run's loss
 * stays separate.
 */
#include "session/LaunchLosses.h"

#include "foundation/LossNote.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "support/FullFileSystem.h"
#include "support/SettingsReadFault.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Domain of the second watched store; the same name is used both to seed its note and to open it.
const QString kLoginWindow = QStringLiteral("login-window-picture");

// Builds a record dated now with the disk-full reason; an empty noun makes a Settings kind, any
// other a List kind. The tests treat put as the change count: 4 + 1 + 1 gives the 6 below.
LossRecord lossOf(const QString& noun, qsizetype put)
{
    LossRecord record;
    record.at = QDateTime::currentDateTimeUtc();
    record.reasons = {QStringLiteral("the disk is full")};
    record.kinds = {{noun.isEmpty() ? LossRecord::Of::Settings : LossRecord::Of::List, noun, put, 0, {}}};
    return record;
}

void note(const QString& domain, const LossRecord& loss)
{
    // The note lives beside the domain's database, so its folder is made first; a failed ASSERT
    // here ends only this helper, not the test.
    const QString database = UserDefaults::databasePathOf(domain);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
    ASSERT_TRUE(LossNote::write(database, loss));
}

qsizetype countOf(const QList<LossRecord>& losses)
{
    // Sums changes rather than records, because merged records hold several stores' changes.
    qsizetype all = 0;
    for (const LossRecord& loss : losses)
        all += loss.count();
    return all;
}

// The losses of both stores the launch watches are told together, and stay told, at this
// launch and the next ones, until the user dismisses them: in the window (every store's at once)
// or one store's with its notice.
TEST(LaunchLossesTest, EveryStoresLossesStayToldUntilDismissed)
{
    enum class Dismissed { Never, InTheWindow, WithTheNotice };
    // Each way of dismissing runs in its own temporary folder, so notes never carry over between
    // cases.
    for (const Dismissed dismissed : {Dismissed::Never, Dismissed::InTheWindow, Dismissed::WithTheNotice}) {
        SCOPED_TRACE(int(dismissed));
        const TempFolder folder;
        note(UserDefaults::kStandardDomain, lossOf(QStringLiteral("liked wallpapers"), 4));
        note(UserDefaults::kStandardDomain, lossOf(QStringLiteral("playlists"), 1));
        note(kLoginWindow, lossOf({}, 1));
        {
            UserDefaults settings;
            UserDefaults loginWindow(kLoginWindow, UserDefaults::Storage::OnDisk);
            LaunchLosses losses;
            QSignalSpy changed(&losses, &LaunchLosses::lossesChanged);
            losses.watch(settings);
            losses.watch(loginWindow);
            // Two records from the settings store and one from the login window: 4 + 1 + 1
            // changes.
            EXPECT_EQ(countOf(losses.losses()), 6) << "both stores' losses, together";
            EXPECT_EQ(losses.losses().size(), 3);
            EXPECT_TRUE(settings.canDismissNotice()) << "Settings can dismiss them";
            changed.clear();
            if (dismissed == Dismissed::InTheWindow)
                losses.dismiss();
            if (dismissed == Dismissed::WithTheNotice)
                settings.dismissNotice();
            if (dismissed != Dismissed::Never) {
                EXPECT_FALSE(changed.isEmpty()) << "the window hears of it";
                EXPECT_TRUE(settings.earlierLossNotes().isEmpty());
            }
            // A store's notice dismisses its own losses alone: the login window's stay told.
            EXPECT_EQ(countOf(losses.losses()), dismissed == Dismissed::Never ? 6 : dismissed == Dismissed::WithTheNotice ? 1 : 0);
        }
        // Reopened after the first stores close, as a next launch: never dismissed leaves 5 and 1,
        // a window dismiss leaves 0 and 0, and the settings notice leaves 0 and 1.
        const UserDefaults settings;
        const UserDefaults loginWindow(kLoginWindow, UserDefaults::Storage::OnDisk);
        EXPECT_EQ(countOf(settings.earlierLossNotes()), dismissed == Dismissed::Never ? 5 : 0) << "told again until dismissed";
        EXPECT_EQ(countOf(loginWindow.earlierLossNotes()), dismissed == Dismissed::InTheWindow ? 0 : 1);
    }
}

// A quit that both stores the launch watches (the settings, the login window's picture) could keep
// nowhere is one end: the next launch tells it once, with both stores' changes. Another run's loss
// stays an end of its own.
TEST(LaunchLossesTest, OneQuitNotedByBothStoresIsToldOnce)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    {
        UserDefaults settings;
        UserDefaults loginWindow(kLoginWindow, UserDefaults::Storage::OnDisk);
        settings.setString(QStringLiteral("kept"), QStringLiteral("yes"));
        loginWindow.setString(QStringLiteral("kept"), QStringLiteral("yes"));
    }
    // Filled only after the first session saved, so both store files already exist.
    disk.fill();
    {
        const SettingsReadFault fault(EIO);
        UserDefaults settings;
        UserDefaults loginWindow(kLoginWindow, UserDefaults::Storage::OnDisk);
        settings.setString(QStringLiteral("a"), QStringLiteral("1"));
        loginWindow.setString(QStringLiteral("b"), QStringLiteral("2"));
        loginWindow.setString(QStringLiteral("c"), QStringLiteral("3"));
        settings.flush();
        loginWindow.flush();
    }
    disk.free();
    // A different runs value marks this record as another run's, which keeps it from merging with
    // the quit's.
    LossRecord earlier = lossOf(QStringLiteral("liked wallpapers"), 4);
    earlier.runs = {QStringLiteral("an earlier run")};
    note(kLoginWindow, earlier);
    UserDefaults settings;
    UserDefaults loginWindow(kLoginWindow, UserDefaults::Storage::OnDisk);
    ASSERT_EQ(settings.earlierLossNotes().size(), 1);
    // The login window holds both its quit note and the seeded earlier one.
    ASSERT_EQ(loginWindow.earlierLossNotes().size(), 2);
    LaunchLosses losses;
    losses.watch(settings);
    losses.watch(loginWindow);
    const QList<LossRecord> told = losses.losses();
    ASSERT_EQ(told.size(), 2) << "this quit, and the earlier run's";
    EXPECT_EQ(told.first().times, 1);
    // The merged quit holds 1 settings change and 2 login-window changes; adding the earlier run's
    // 4 gives 7.
    EXPECT_EQ(told.first().count(), 3) << "both stores' changes";
    EXPECT_EQ(told.last().times, 1);
    EXPECT_EQ(countOf(told), 7);
}

} // namespace
