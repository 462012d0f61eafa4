#include "ProgramFixture.h"

#include "app/ShellDefaults.h"
#include "foundation/LossNote.h"
#include "foundation/UserDefaults.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

const QString kToldInTheWindow = QStringLiteral("📣 [DiskFailureNotice] Told in the window: Changes Lost");
const QString kToldOnTheDesktop = QStringLiteral("[DiskFailureNotice] Told on the desktop");
const QString kWhatWasLost = QStringLiteral("liked wallpapers: 2 removed");
// What an earlier version noted, its name raw.
const QString kRawLoss = QStringLiteral("playlists: 1 added or changed (“Evil\u202Eevol\x1b[31m\x07”)");

// The program on a display whose session bus has no notification service, as on stock sway or
// a bare X session, after an earlier quit noted changes it could keep nowhere.
class LaunchLossNoticeTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(display.isRunning()) << "needs Xvfb (scripts/setup installs it)";
        {
            const auto defaults = savedDefaults();
            defaults->setBool(QStringLiteral("hasLaunchedBefore"), true);
            defaults->setBool(ShellDefaults::onboardingSheetCompleted, true);
            defaults->setBool(QStringLiteral("startOnLoginEnabled"), true);
        }
        // Two sessions' losses: the older noted by an earlier version.
        for (const QString& what : {kWhatWasLost, kRawLoss}) {
            qint64 offset = -1;
            ASSERT_TRUE(LossNote::write(UserDefaults::databasePathOf(UserDefaults::kStandardDomain),
                {QDateTime::currentDateTimeUtc(), 2, QStringLiteral("your disk quota is used up"), what}, &offset));
        }
    }

    // Once the window shows, its toast tells both losses at once, and the desktop was never asked
    // to; the settings keep each for Settings after the quit, the raw name cleaned.
    void expectToldInTheWindow(ProgramRun& program, const QString& picture)
    {
        ASSERT_TRUE(program.waitForLine(kToldInTheWindow)) << program.output().toStdString();
        EXPECT_FALSE(program.hasLine(kToldOnTheDesktop)) << program.output().toStdString();
        screen(picture);
        EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
        EXPECT_EQ(program.output().count(kToldInTheWindow), 1) << "one telling for every loss";
        const QString notice = savedDefaults()->notice();
        EXPECT_TRUE(notice.contains(kWhatWasLost)) << "Settings no longer tells the loss";
        EXPECT_TRUE(notice.contains(QStringLiteral("(“\u2068Evilevol\u2069”)"))) << notice.toStdString();
    }
};

// A launch that shows its window tells the loss in it.
TEST_F(LaunchLossNoticeTest, ALaunchThatShowsTheWindowTellsTheLossInIt)
{
    ProgramRun program(environment());
    waitForLaunch(program);
    expectToldInTheWindow(program, QStringLiteral("launch-loss-toast"));
}

// A launch at login shows no window: the loss waits for it, and is told in it when a second
// launch brings it.
TEST_F(LaunchLossNoticeTest, ALoginLaunchTellsTheLossWhenItsWindowFirstShows)
{
    ProgramRun atLogin(environment(), {QStringLiteral("--login-launch")});
    waitForLaunch(atLogin);
    ASSERT_TRUE(atLogin.hasLine(QStringLiteral("No notification service; kept for the window: Changes Lost")))
        << atLogin.output().toStdString();
    EXPECT_FALSE(atLogin.hasLine(kToldInTheWindow)) << "told in a window nobody sees";

    ProgramRun second(environment());
    EXPECT_EQ(second.waitForExit(), 0);
    expectToldInTheWindow(atLogin, QStringLiteral("login-launch-loss-toast"));
}

} // namespace
