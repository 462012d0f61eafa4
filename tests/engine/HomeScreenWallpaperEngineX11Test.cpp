#include "EngineTestClips.h"
#include "support/TestPaths.h"

#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/MonitorChangeService.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopVideoWindow.h"
#include "platform/MediaTools.h"
#include "platform/QtScreens.h"
#include "platform/VideoSurface.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "platform/VideoTestClips.h"
#include "support/Eventually.h"
#include "support/ImageCompare.h"
#include "support/ReviewPicture.h"
#include "support/X11Stacking.h"
#include "support/X11WindowManager.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int kWaitMs = 20'000;
constexpr char kX11ChildVariable[] = "QUORVELLE_ENGINE_X11_CHILD";
constexpr QSize kMonitor(1920, 1080);

// The X11 half, in a child process on the two-monitor display the parent made: the engine
// starts a still colour-bar video, and what each monitor shows is grabbed from the screen and
// compared with the video's own frame.
void checkVideoOnBothMonitors()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QtScreens screens;
    ASSERT_EQ(screens.screens().size(), 2) << "the X server shows one monitor";

    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("bars.mp4"));
    const QString bars = QStringLiteral("smptehdbars=size=640x360:rate=30:duration=2");
    const QString encode = QStringLiteral("-f lavfi -i %1 -c:v libx264 -pix_fmt yuv420p").arg(bars);
    ASSERT_TRUE(EngineTestClips::ffmpeg(encode.split(QLatin1Char(' ')) << clip));
    const QImage expected =
        MediaTools::shared().frameAt(clip, 1.0).scaled(kMonitor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
    HomeScreenWallpaperEngine engine(screens, defaults);
    engine.start(QUrl::fromLocalFile(clip), 42);
    ASSERT_EQ(engine.entries().size(), 2u);
    for (const auto& [id, entry] : engine.entries()) {
        VideoSurface* surface = entry.window->surface();
        if (!surface->isReady()) {
            ASSERT_TRUE(QSignalSpy(surface, &VideoSurface::ready).wait(kWaitMs));
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(entry.window.get(), kExposeMs));
    }
    // A monitor left black (or showing the wrong picture) is far beyond the tolerance.
    QImage black(kMonitor, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_GT(meanChannelDifference(black, expected), 40.0);
    // Each monitor shows the video once its first frames were painted and reached the X server,
    // which takes longer on a loaded machine.
    for (QScreen* screen : QGuiApplication::screens()) {
        double difference = 255;
        const bool shows = QTest::qWaitFor(
            [&] {
                const QImage shown = screen->grabWindow(0).toImage();
                difference = shown.size() == kMonitor ? meanChannelDifference(shown, expected) : 255;
                return difference < 8.0;
            },
            kWaitMs);
        EXPECT_TRUE(shows) << screen->name().toStdString() << " differs by " << difference;
    }
    engine.stopAll();
}

// Two monitors side by side on one Xvfb screen; the X11 half runs in a child process there.
TEST(HomeScreenWallpaperEngineX11Test, ShowsTheVideoOnBothMonitors)
{
    if (qEnvironmentVariableIsSet(kX11ChildVariable)) {
        checkVideoOnBothMonitors();
        return;
    }
    if (!XvfbServer::canSplitMonitors())
        GTEST_SKIP() << "needs Xvfb and xrandr";
    const std::unique_ptr<XvfbServer> server = XvfbServer::twoMonitors();
    const ChildTestRun run = rerunCurrentTestOn(server->environment(), kX11ChildVariable, 90'000);
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

// The X11 half: a wallpaper plays on the one monitor, then that monitor is replaced by two new
// ones at once, as when a laptop is docked; the wallpaper carries on on both.
void checkWallpaperSurvivesReplacedMonitors()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QtScreens screens;
    ASSERT_EQ(screens.screens().size(), 1);
    const QUrl clip = QUrl::fromLocalFile(TestPaths::dataFile(QStringLiteral("loop-320x180.mp4")));
    UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
    HomeScreenWallpaperEngine engine(screens, defaults);
    MonitorChangeService monitors(screens, engine);
    monitors.startObserving();
    engine.start(clip, 42);
    const quint32 before = engine.entries().begin()->first;

    LogCapture log;
    QSignalSpy reapplied(&monitors, &MonitorChangeService::wallpaperReapplied);
    ASSERT_TRUE(setMonitors(QProcessEnvironment::systemEnvironment(),
                            {QStringLiteral("DOCK-LEFT 1920/508x1080/286+0+0 screen"),
                             QStringLiteral("DOCK-RIGHT 1920/508x1080/286+1920+0 none")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.screens().size() == 2; }, kWaitMs)) << "the split never reached Qt";
    ASSERT_TRUE(reapplied.count() > 0 || reapplied.wait(kWaitMs)) << log.lines().join(u'\n').toStdString();

    EXPECT_FALSE(log.contains(QStringLiteral("No wallpaper is currently active, skipping")));
    EXPECT_EQ(engine.currentWallpaperKey(), 42);
    ASSERT_EQ(engine.entries().size(), 2u);
    for (const ScreenInfo& screen : screens.screens()) {
        EXPECT_NE(screen.displayId, before) << "the displays were not replaced";
        EXPECT_TRUE(engine.entries().contains(screen.displayId)) << screen.localizedName.toStdString();
    }
    engine.stopAll();
}

TEST(HomeScreenWallpaperEngineX11Test, AWallpaperCarriesOnWhenEveryMonitorIsReplaced)
{
    if (qEnvironmentVariableIsSet(kX11ChildVariable)) {
        checkWallpaperSurvivesReplacedMonitors();
        return;
    }
    if (!XvfbServer::canSplitMonitors())
        GTEST_SKIP() << "needs Xvfb and xrandr";
    // One monitor, which the child replaces by two.
    XvfbServer server({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("3840x1080x24")});
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    const ChildTestRun run = rerunCurrentTestOn(server.environment(), kX11ChildVariable, 90'000);
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

// A desktop as the user has it: a window manager (none, one that ignores the desktop window type,
// one that keeps desktop-type windows below) and a window of another program already on screen.
struct StackingDesktop {
    const char* name;
    // The manager's program; none when empty.
    const char* windowManager;
    // Whether the manager restacks a window as its program asks, so a test can wait for that.
    bool restacksOnRequest;
};

constexpr char kStackingDesktopVariable[] = "QUORVELLE_STACKING_DESKTOP";

// A window of another program: opaque, in one flat colour, so a picture tells it from the video.
class FrontWindow : public QWidget {
public:
    FrontWindow(const QRect& geometry, QColor colour)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        setAutoFillBackground(true);
        setGeometry(geometry);
        show();
    }
};

QList<quint32> videoWindows(const HomeScreenWallpaperEngine& engine)
{
    QList<quint32> windows;
    for (const auto& [id, entry] : engine.entries())
        windows.append(quint32(entry.window->winId()));
    return windows;
}

class HomeScreenWallpaperEngineStacking : public ::testing::TestWithParam<StackingDesktop> {
protected:
    // What the whole X screen shows, kept for a reviewer.
    QImage picture(const QString& moment) const
    {
        const QTemporaryDir shots;
        const QString file = shots.filePath(QStringLiteral("screen.png"));
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        EXPECT_TRUE(import.waitForFinished(kExposeMs) && import.exitCode() == 0);
        const QImage shown(file);
        keepReviewPicture(shown, QStringLiteral("engine-screenshots"),
                          QStringLiteral("stacking-%1-%2").arg(QLatin1String(GetParam().name), moment));
        return shown;
    }
    // Whether the picture shows the video at `point` and each window whole-coloured at its middle.
    static bool showsVideoBehind(const QImage& shown, QPoint point, const QList<const FrontWindow*>& windows)
    {
        if (!VideoTestClips::isNear(shown.pixelColor(point), VideoTestClips::loopColour()))
            return false;
        return std::all_of(windows.cbegin(), windows.cend(), [&](const FrontWindow* window) {
            return VideoTestClips::isNear(shown.pixelColor(window->geometry().center()), window->palette().color(QPalette::Window));
        });
    }

    // The X11 half: an apply over a window already on screen, then each thing that may stack a
    // window under the video afterwards, and a display change; the video is below every other
    // window after each, as the X server reports the stack, and the pictures show it so.
    void checkVideoStaysBelow()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        X11Stacking stacking(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(stacking.isConnected());
        QtScreens screens;
        FrontWindow front(QRect(160, 120, 480, 320), Qt::red);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&front, kExposeMs));

        UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
        HomeScreenWallpaperEngine engine(screens, defaults);
        MonitorChangeService monitors(screens, engine);
        monitors.startObserving();
        engine.start(VideoTestClips::loop(), 42);
        ASSERT_EQ(engine.entries().size(), 1u);
        ASSERT_EVENTUALLY(stacking.areBelowEveryOther(videoWindows(engine)), kExposeMs) << "after the apply";
        // A corner no window is placed at.
        const QPoint left(10, 710);
        ASSERT_EVENTUALLY(showsVideoBehind(picture(QStringLiteral("apply")), left, {&front}), kExposeMs);

        DesktopVideoWindow* video = engine.entries().begin()->second.window.get();
        if (GetParam().restacksOnRequest) {
            // Something raises the video: it goes back under.
            stacking.forgetRestacks();
            video->raise();
            ASSERT_EVENTUALLY(stacking.wasRestacked(quint32(video->winId()), false), kExposeMs) << "the raise never happened";
            ASSERT_EVENTUALLY(stacking.areBelowEveryOther(videoWindows(engine)), kExposeMs) << "after the video was raised";
            // Another window goes to the bottom: the video goes under it.
            stacking.forgetRestacks();
            front.lower();
            ASSERT_EVENTUALLY(stacking.wasRestacked(quint32(front.winId()), true), kExposeMs) << "the lowering never happened";
            ASSERT_EVENTUALLY(stacking.areBelowEveryOther(videoWindows(engine)), kExposeMs) << "after a window went to the bottom";
        }

        // A window mapped afterwards.
        FrontWindow late(QRect(700, 160, 320, 240), Qt::green);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&late, kExposeMs));
        ASSERT_EVENTUALLY(stacking.areBelowEveryOther(videoWindows(engine)), kExposeMs) << "after a window was mapped";

        // A display change: the one monitor becomes two, and the wallpaper goes onto both.
        QSignalSpy reapplied(&monitors, &MonitorChangeService::wallpaperReapplied);
        ASSERT_TRUE(setMonitors(QProcessEnvironment::systemEnvironment(), {QStringLiteral("HALF-LEFT 640/169x720/190+0+0 screen"),
                                                                            QStringLiteral("HALF-RIGHT 640/169x720/190+640+0 none")}));
        ASSERT_EVENTUALLY(screens.screens().size() == 2, kExposeMs) << "the split never reached Qt";
        ASSERT_TRUE(reapplied.count() > 0 || reapplied.wait(kExposeMs));
        ASSERT_EQ(engine.entries().size(), 2u);
        ASSERT_EVENTUALLY(stacking.areBelowEveryOther(videoWindows(engine)), kExposeMs) << "after the display change";
        const QPoint right(1270, 710);
        QImage shown;
        ASSERT_EVENTUALLY((shown = picture(QStringLiteral("display-change")),
                           showsVideoBehind(shown, left, {&front, &late}) && showsVideoBehind(shown, right, {})),
                          kExposeMs);
        engine.stopAll();
    }
};

TEST_P(HomeScreenWallpaperEngineStacking, TheVideoStaysBelowEveryOtherWindow)
{
    const StackingDesktop& desktop = GetParam();
    if (qEnvironmentVariableIsSet(kX11ChildVariable)) {
        if (qEnvironmentVariable(kStackingDesktopVariable) != QLatin1String(desktop.name))
            GTEST_SKIP() << "the child runs its own desktop only";
        checkVideoStaysBelow();
        return;
    }
    if (!XvfbServer::canSplitMonitors() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        GTEST_SKIP() << "needs Xvfb, xrandr and imagemagick (scripts/setup installs them)";
    const QString manager = QLatin1String(desktop.windowManager);
    if (!manager.isEmpty() && !X11WindowManager::isInstalled(manager))
        GTEST_SKIP() << "needs " << desktop.windowManager << " (scripts/setup installs it)";
    XvfbServer server({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x720x24")});
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    QProcessEnvironment environment = server.environment();
    std::optional<X11WindowManager> windowManager;
    if (!manager.isEmpty()) {
        windowManager.emplace(environment, manager);
        ASSERT_TRUE(windowManager->waitUntilUp());
    }
    environment.insert(QLatin1String(kStackingDesktopVariable), QLatin1String(desktop.name));
    const ChildTestRun run = rerunCurrentTestOn(environment, kX11ChildVariable, 180'000);
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, HomeScreenWallpaperEngineStacking,
    ::testing::Values(StackingDesktop{"no-window-manager", "", true}, StackingDesktop{"evilwm", "evilwm", true},
                      StackingDesktop{"openbox", "openbox", false}),
    [](const ::testing::TestParamInfo<StackingDesktop>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

} // namespace
