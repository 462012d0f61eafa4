#include "LogoPixels.h"

#include "app/AppRootView.h"
#include "platform/VideoSurface.h"
#include "screens/detail/FullScreenView.h"
#include "support/Eventually.h"
#include "support/HeadlessSway.h"
#include "support/ImageCompare.h"
#include "support/ReturningUserShell.h"
#include "support/ReviewPicture.h"
#include "support/XvfbServer.h"
#include "ui/LoadingIndicator.h"
#include "ui/PosterCardView.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_ROOT_WAYLAND_CHILD";
// Only a hung child reaches this: beside stress-ng --cpu 32 its waits for the compositor took
// over a minute each.
constexpr int kChildMs = 600'000;
const QString kOutput = QStringLiteral("HEADLESS-1");

// What the compositor shows, kept beside the test program for a reviewer.
QImage picture(const QString& name)
{
    const QImage shown = HeadlessSway::grab(kOutput);
    keepReviewPicture(shown, QStringLiteral("ui-screenshots"), name);
    return shown;
}

// The Wayland half: the real root view as the only window of a 1280x800 output of headless
// sway, which gives it the whole output; Home, Settings and a wallpaper opened full screen from
// Home are pictured as the compositor draws them.
void pictureThePages()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), kOutput, QStringLiteral("resolution"), QStringLiteral("1280x800")}));
    // The stock bar would take the top of the output: the pages are pictured at the window's size.
    ASSERT_TRUE(HeadlessSway::giveWindowsTheFirstOutput());
    const ReturningUserShell shell;

    AppRootView root;
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, kExposeMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.size() == QSize(1280, 800); }, kHungMs)) << "the compositor gave " << root.width() << 'x' << root.height();
    // The page is pictured once every card on screen has its poster and the header row has
    // come down into place.
    PosterCardView* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        card = nullptr;
        bool postersShown = true;
        for (PosterCardView* candidate : root.tabPage(AppTab::Home)->findChildren<PosterCardView*>()) {
            if (!candidate->isVisible() || candidate->visibleRegion().isEmpty())
                continue;
            postersShown = postersShown && candidate->hasPoster();
            if (candidate->wallpaper().key)
                card = candidate;
        }
        return card && postersShown;
    }, kHungMs)) << "the home page's cards never got their posters";
    ASSERT_TRUE(QTest::qWaitFor([] { return logoPixels(HeadlessSway::grab(kOutput)) > 50; }, kHungMs)) << "no header row over the home page";
    const QImage home = picture(QStringLiteral("wayland-home"));
    EXPECT_GT(sampledColours(home), 200) << "the home page is bare";

    // The compositor shows the window once its drawing has come to rest (a tab change or a page
    // animates) and the compositor's picture is that drawing, within `alike`.
    const auto shownAtRest = [&root](double alike) {
        QImage drawnBefore;
        return QTest::qWaitFor([&] {
            const QImage drawn = root.grab().toImage();
            const bool resting = !drawnBefore.isNull() && drawn == drawnBefore;
            drawnBefore = drawn;
            return resting && meanChannelDifference(HeadlessSway::grab(kOutput), drawn) < alike;
        }, kHungMs);
    };

    root.setSelectedTab(AppTab::Settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.tabPage(AppTab::Settings)->isVisible(); }, kHungMs));
    // Home's hero video keeps changing the picture, so a picture unlike Home's proves nothing.
    ASSERT_TRUE(shownAtRest(3.0)) << "the settings page never reached the screen";
    const QImage settings = picture(QStringLiteral("wayland-settings"));
    EXPECT_GT(logoPixels(settings), 50) << "no header row over the settings page";

    root.setSelectedTab(AppTab::Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible(); }, kHungMs));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FullScreenView*>(root.wallpaperDestination()); }, kHungMs));
    // The full-screen page covers the header row, and its video replaces the loading wheel.
    const auto loading = [&] {
        const QList<LoadingIndicator*> wheels = root.wallpaperDestination()->findChildren<LoadingIndicator*>();
        return std::any_of(wheels.cbegin(), wheels.cend(), [](const LoadingIndicator* wheel) { return wheel->isVisible(); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loading(); }, kHungMs)) << "the preview never got its video";
    // What the compositor shows trails the widgets by a frame or more, and a playing video keeps
    // both moving: on a loaded machine they were never alike for a minute. The videos are paused
    // on the frame they show; the video's scaling still makes the two alike, not equal. The
    // wallpaper's own colours decide nothing here.
    for (VideoSurface* video : root.findChildren<VideoSurface*>())
        video->setPaused(true);
    ASSERT_TRUE(shownAtRest(12.0)) << "the compositor never showed the preview";
    picture(QStringLiteral("wayland-full-screen"));
}

TEST(AppRootViewWaylandTest, HomeSettingsAndAFullScreenPreviewAsTheCompositorShowsThem)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return pictureThePages();
    HeadlessSway sway;
    if (!sway.isRunning())
        GTEST_SKIP() << sway.failure().toStdString();
    const ChildTestRun run = rerunCurrentTestOn(sway.environment(), kChildVariable, kChildMs, QStringLiteral("wayland"));
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

} // namespace
