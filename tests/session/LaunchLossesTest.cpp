#include "session/LaunchLosses.h"

#include "foundation/LossNote.h"
#include "foundation/UserDefaults.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString kLoginWindow = QStringLiteral("login-window-picture");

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
    const QString database = UserDefaults::databasePathOf(domain);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
    ASSERT_TRUE(LossNote::write(database, loss));
}

qsizetype countOf(const QList<LossRecord>& losses)
{
    qsizetype all = 0;
    for (const LossRecord& loss : losses)
        all += loss.count();
    return all;
}

// The losses of both stores the launch watches are told together, and stay told, at this
// launch and the next ones, until the user dismisses them: in the window (every store's at once)
// or in Settings (the settings store's notice).
TEST(LaunchLossesTest, EveryStoresLossesStayToldUntilDismissed)
{
    enum class Dismissed { Never, InTheWindow, InSettings };
    for (const Dismissed dismissed : {Dismissed::Never, Dismissed::InTheWindow, Dismissed::InSettings}) {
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
            EXPECT_EQ(countOf(losses.losses()), 6) << "both stores' losses, together";
            EXPECT_EQ(losses.losses().size(), 3);
            ASSERT_TRUE(settings.notice().contains(QStringLiteral("4 changes to liked wallpapers")))
                << "Settings lists them" << settings.notice().toStdString();
            EXPECT_TRUE(settings.canDismissNotice());
            changed.clear();
            if (dismissed == Dismissed::InTheWindow)
                losses.dismiss();
            if (dismissed == Dismissed::InSettings)
                settings.dismissNotice();
            if (dismissed != Dismissed::Never) {
                EXPECT_FALSE(changed.isEmpty()) << "the window hears of it";
                EXPECT_FALSE(settings.notice().contains(QStringLiteral("liked wallpapers"))) << settings.notice().toStdString();
            }
            // Settings lists the settings store's losses alone: the login window's stay in the window.
            EXPECT_EQ(countOf(losses.losses()), dismissed == Dismissed::Never ? 6 : dismissed == Dismissed::InSettings ? 1 : 0);
        }
        const UserDefaults settings;
        const UserDefaults loginWindow(kLoginWindow, UserDefaults::Storage::OnDisk);
        EXPECT_EQ(countOf(settings.earlierLossNotes()), dismissed == Dismissed::Never ? 5 : 0) << "told again until dismissed";
        EXPECT_EQ(countOf(loginWindow.earlierLossNotes()), dismissed == Dismissed::InTheWindow ? 0 : 1);
    }
}

} // namespace
