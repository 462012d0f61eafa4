#include "ProgramFixture.h"

#include "app/ShellDefaults.h"
#include "engine/StaticWallpaperService.h"
#include "foundation/LossNote.h"
#include "foundation/UserDefaults.h"
#include "support/Eventually.h"
#include "support/LossRecords.h"
#include "support/TrayerPanel.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kToldInTheWindow = QStringLiteral("📣 [LossBanner] Told in the window: 4 changes lost");
const QString kToldOnTheDesktop = QStringLiteral("[DiskFailureNotice] Told on the desktop");
const QString kWhatWasLost = QStringLiteral("2 changes to liked wallpapers");
// What an earlier version noted, one sentence a line, its name raw.
const QByteArray kEarlierNote = QByteArrayLiteral("2026-12-13T09:40:01.250Z\t2\tyour disk quota is used up\tliked wallpapers: 2 removed\n"
                                                  "2026-12-13T10:40:01.250Z\t1\tyour disk quota is used up\tplaylists: 1 added or changed "
                                                  "(“Evil\u202Eevol\x1b[31m\x07”)\n");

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
        // Two sessions' losses, noted by an earlier version.
        QFile note(UserDefaults::databasePathOf(UserDefaults::kStandardDomain) + QLatin1String(LossNote::kSuffix));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(kEarlierNote + QByteArray(LossNote::kBytes - kEarlierNote.size(), '\0'));
        // And one of the login window's picture: the window and its log line count it too.
        ASSERT_TRUE(LossNote::write(UserDefaults::databasePathOf(StaticWallpaperService::kLoginWindowDomain), lossOf({{LossRecord::Of::Settings, {}, 1, 0, {}}})));
    }

    // Once the window shows, its banner tells every store's losses at once (the log line counts
    // the same changes), and the desktop was never asked
    // to; not dismissed, they are told again by the next launch, the raw name cleaned.
    void expectToldInTheWindow(ProgramRun& program, const QString& picture)
    {
        ASSERT_TRUE(program.waitForLine(kToldInTheWindow)) << program.output().toStdString();
        EXPECT_FALSE(program.hasLine(kToldOnTheDesktop)) << program.output().toStdString();
        // The banner is drawn on the display: its fill shows once the window has painted.
        const auto drawn = [&] {
            const QImage shown = screen(picture).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < shown.height(); y += 2)
                for (int x = 0; x < shown.width(); x += 2)
                    if (shown.pixel(x, y) == qRgb(0x2a, 0x21, 0x14))
                        return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(drawn, kHungMs)) << "the banner never showed on the display";
        EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
        EXPECT_EQ(program.output().count(kToldInTheWindow), 1) << "one telling for every loss";
        EXPECT_EQ(savedDefaults()->earlierLossNotes().size(), 2) << "told again until dismissed";
        const QString told = savedDefaults()->earlierLosses().join(u'\n');
        EXPECT_TRUE(told.contains(kWhatWasLost)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Playlists: “\u2068Evilevol\u2069”."))) << told.toStdString();
    }
};

// A launch that shows its window tells the loss in it.
TEST_F(LaunchLossNoticeTest, ALaunchThatShowsTheWindowTellsTheLossInIt)
{
    ProgramRun program(environment());
    waitForLaunch(program);
    expectToldInTheWindow(program, QStringLiteral("loss-launch-banner"));
}

// A launch at login, where a tray shows, shows no window: the loss waits for it, and is told in it
// when a second launch brings it.
TEST_F(LaunchLossNoticeTest, ALoginLaunchTellsTheLossWhenItsWindowFirstShows)
{
    if (!TrayerPanel::isInstalled())
        GTEST_FAIL() << "needs trayer (scripts/setup installs it)";
    TrayerPanel tray(display.environment(), QStringLiteral("0x202020"));
    ASSERT_TRUE(tray.waitUntilUp());
    ProgramRun atLogin(environment(), {QStringLiteral("--login-launch")});
    waitForLaunch(atLogin);
    EXPECT_FALSE(atLogin.hasLine(kToldInTheWindow)) << "told in a window nobody sees";

    ProgramRun second(environment());
    EXPECT_EQ(second.waitForExit(), 0);
    expectToldInTheWindow(atLogin, QStringLiteral("loss-login-launch-banner"));
}

} // namespace
