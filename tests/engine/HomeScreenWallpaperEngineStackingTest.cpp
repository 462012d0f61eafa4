#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/MonitorChangeService.h"
#include "engine/WallpaperPersistenceService.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopVideoWindow.h"
#include "platform/QtScreens.h"
#include "platform/X11BottomKeeper.h"
#include "platform/X11RestackBudget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "platform/VideoTestClips.h"
#include "support/Eventually.h"
#include "support/FileManagerDesktop.h"
#include "support/ReviewPicture.h"
#include "support/SessionBusDaemon.h"
#include "support/X11ColourWatch.h"
#include "support/X11ForeignWindow.h"
#include "support/X11RaisingWindowManager.h"
#include "support/X11Stacking.h"
#include "support/X11WindowManager.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <variant>

namespace {

constexpr char kX11ChildVariable[] = "QUORVELLE_ENGINE_X11_CHILD";
constexpr char kStackingDesktopVariable[] = "QUORVELLE_STACKING_DESKTOP";
// The address of the session bus the row's desktop reads its settings through.
constexpr char kStackingBusVariable[] = "QUORVELLE_STACKING_BUS";
constexpr QSize kScreen(1280, 720);
// The desktop's own colour, far from the video's and from the windows'.
const QColor kDesktopColour(0x90, 0x40, 0x70);
const QColor kRivalColour(0xC0, 0xA0, 0x20);
// A corner no window of the test is placed at, on the first monitor and on the second.
constexpr QPoint kLeftCorner(10, 710);
constexpr QPoint kRightCorner(1270, 710);
// A place on the desktop where no window of the test and no icon of the desktop lies.
constexpr QPoint kEmptyDesktop(900, 500);
// Beside the pointer there, up and to the left, where no menu opened there lies: the video shows
// there while the user acts on the desktop.
constexpr QPoint kBesidePointer(870, 470);
// How a line of figures begins.
constexpr char kFiguresMark[] = "[ figures  ] ";
// Clicks on the empty desktop and lowerings of a window one at a time, each once the video shows
// again.
constexpr int kAtRest = 5;
// What a user still reads as the wallpaper coming back after acting on the desktop, not as its
// loss.
constexpr std::chrono::milliseconds kSeenAgainWithin{1'000};

// How long the restackings are counted: a keeper that fought another restacked with it some
// thirty times a second for as long as both ran. Beside a desktop window that keeps itself at the
// bottom, a minute at rest: several of the budget's spans, so a keeper that took up the fight
// again once a span ended would show.
constexpr int kCountedMs = 4'000;
constexpr int kCountedAtRestMs = 60'000;
// The rounds the keeper may ask before it gives way and each time it looks again within the
// counted time, each answered once by the other program, and the few restackings of the apply
// itself (the manager's framing and mapping).
constexpr int kMostRestacks = 2 * (X11RestackBudget::kRounds + kCountedAtRestMs / int(X11RestackBudget::kFirstLookAgain.count())) + 8;

// A window manager: none, one that ignores the desktop window type, one that keeps desktop-type
// windows below the others, or the test's own that raises every window it maps.
struct WindowManager {
    const char* name;
    // The manager's program; none when empty.
    const char* program;
    // Whether the manager restacks a window as its program asks, so a test can wait for that.
    bool restacksOnRequest;
    // The test's own X11RaisingWindowManager, in the child.
    bool raisesWhatItMaps = false;
    // Whether the manager reads its settings through a session bus.
    bool readsSettingsFromBus = false;
    // An option of the manager's own.
    const char* option = "";
};

constexpr WindowManager kNoManager{"nowm", "", true};
constexpr WindowManager kEvilwm{"evilwm", "evilwm", true};
constexpr WindowManager kOpenbox{"openbox", "openbox", false};
constexpr WindowManager kRaisingManager{"raisingwm", "", true, true};
constexpr WindowManager kXfwm4{"xfwm4", "xfwm4", false, false, true};
constexpr WindowManager kXfwm4Compositing{"xfwm4composited", "xfwm4", false, false, true, "--compositor=on"};
constexpr WindowManager kXfwm4NotCompositing{"xfwm4plain", "xfwm4", false, false, true, "--compositor=off"};

// What draws the desktop's background and icons under the video, if anything does.
enum class DesktopOwner {
    Nothing,
    // Another program's plain desktop-type window over the whole screen.
    PlainWindow,
    // A file manager's desktop: pcmanfm's; or xfdesktop's, caja's or nemo's (each through a
    // session bus).
    FileManager,
    XfceDesktop,
    CajaDesktop,
    NemoDesktop,
    // Another program's desktop-type window over the whole screen that lowers itself whenever a
    // window lies below it.
    SelfLoweringDesktop,
    // Another program's ordinary window that keeps itself at the bottom the same way.
    SelfLoweringWindow,
};

// The file manager that draws the desktop of the owner's kind, if one does.
std::optional<FileManagerDesktop::Program> fileManagerOf(DesktopOwner owner)
{
    switch (owner) {
    case DesktopOwner::FileManager:
        return FileManagerDesktop::Program::Pcmanfm;
    case DesktopOwner::XfceDesktop:
        return FileManagerDesktop::Program::Xfdesktop;
    case DesktopOwner::CajaDesktop:
        return FileManagerDesktop::Program::Caja;
    case DesktopOwner::NemoDesktop:
        return FileManagerDesktop::Program::Nemo;
    default:
        return std::nullopt;
    }
}

struct StackingDesktop {
    WindowManager manager;
    DesktopOwner owner;
    const char* ownerName;

    QString name() const { return QStringLiteral("%1_%2").arg(QLatin1String(manager.name), QLatin1String(ownerName)); }
    bool needsBus() const
    {
        return manager.readsSettingsFromBus || owner == DesktopOwner::XfceDesktop || owner == DesktopOwner::CajaDesktop
            || owner == DesktopOwner::NemoDesktop;
    }
    std::optional<FileManagerDesktop::Program> fileManager() const { return fileManagerOf(owner); }
};

// GoogleTest names a failed row by this rather than by the row's bytes.
void PrintTo(const StackingDesktop& desktop, std::ostream* out) { *out << desktop.name().toStdString(); }

// Something on screen in one flat colour, so a picture tells it from the video.
struct Patch {
    QRect where;
    QColor colour;
};

// A window of another program of this process's own: opaque, in one flat colour.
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
    Patch patch() const { return {geometry(), palette().color(QPalette::Window)}; }
};

// The desktop's owner on the test's display, made before anything of the test shows.
using Owner = std::variant<std::monostate, std::unique_ptr<X11ForeignWindow>, std::unique_ptr<FileManagerDesktop>>;

Owner startOwner(DesktopOwner owner)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QRect screen(QPoint(0, 0), kScreen);
    switch (owner) {
    case DesktopOwner::Nothing:
        return {};
    case DesktopOwner::PlainWindow:
        return std::make_unique<X11ForeignWindow>(display, X11ForeignWindow::Type::Desktop, screen, kDesktopColour);
    case DesktopOwner::FileManager:
        return std::make_unique<FileManagerDesktop>(QProcessEnvironment::systemEnvironment(), kDesktopColour);
    case DesktopOwner::XfceDesktop:
    case DesktopOwner::CajaDesktop:
    case DesktopOwner::NemoDesktop: {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable(kStackingBusVariable));
        return std::make_unique<FileManagerDesktop>(environment, kDesktopColour, *fileManagerOf(owner));
    }
    case DesktopOwner::SelfLoweringDesktop:
        return std::make_unique<X11ForeignWindow>(display, X11ForeignWindow::Type::Desktop, screen, kRivalColour, true);
    case DesktopOwner::SelfLoweringWindow:
        return std::make_unique<X11ForeignWindow>(display, X11ForeignWindow::Type::Ordinary, QRect(960, 40, 280, 200), kRivalColour, true);
    }
    return {};
}

QList<quint32> videoWindows(const HomeScreenWallpaperEngine& engine)
{
    QList<quint32> windows;
    for (const auto& [id, entry] : engine.entries())
        windows.append(quint32(entry.window->winId()));
    return windows;
}

class StackingTest : public ::testing::TestWithParam<StackingDesktop> {
public:
    // What the whole X screen shows, kept for a reviewer.
    QImage picture(const QString& moment) const
    {
        const QTemporaryDir shots;
        const QString file = shots.filePath(QStringLiteral("screen.png"));
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        EXPECT_TRUE(import.waitForFinished(kExposeMs) && import.exitCode() == 0);
        const QImage shown(file);
        keepReviewPicture(shown, QStringLiteral("engine-screenshots"), QStringLiteral("stacking-%1-%2").arg(GetParam().name(), moment));
        return shown;
    }
    // Whether the picture shows the video at `point` and each patch whole-coloured at its middle.
    static bool showsVideoBehind(const QImage& shown, QPoint point, const QList<Patch>& patches)
    {
        if (!VideoTestClips::isNear(shown.pixelColor(point), VideoTestClips::loopColour()))
            return false;
        return std::all_of(patches.cbegin(), patches.cend(),
                           [&](const Patch& patch) { return VideoTestClips::isNear(shown.pixelColor(patch.where.center()), patch.colour); });
    }

    // The parent half: an X server of the screen's size, the row's window manager on it, and the
    // child half run there.
    void runOnDesktop()
    {
        const StackingDesktop& desktop = GetParam();
        if (!XvfbServer::canSplitMonitors() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs Xvfb, xrandr, imagemagick and xdotool (scripts/setup installs them)";
        const QString manager = QLatin1String(desktop.manager.program);
        if (!manager.isEmpty() && !X11WindowManager::isInstalled(manager))
            GTEST_SKIP() << "needs " << desktop.manager.program << " (scripts/setup installs it)";
        if (desktop.fileManager() && !FileManagerDesktop::isInstalled(*desktop.fileManager()))
            GTEST_SKIP() << "needs pcmanfm, xfdesktop, caja and nemo-desktop (scripts/setup installs them)";
        XvfbServer server({QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height())});
        ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
        QProcessEnvironment environment = server.environment();
        std::optional<SessionBusDaemon> bus;
        if (desktop.needsBus()) {
            bus.emplace();
            ASSERT_TRUE(bus->isRunning()) << "dbus-daemon did not start";
            environment.insert(QLatin1String(kStackingBusVariable), bus->address());
        }
        std::optional<X11WindowManager> windowManager;
        if (!manager.isEmpty()) {
            QProcessEnvironment managerEnvironment = environment;
            if (bus)
                managerEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
            managerEnvironment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
            const QString option = QLatin1String(desktop.manager.option);
            windowManager.emplace(managerEnvironment, manager, option.isEmpty() ? QStringList() : QStringList{option});
            ASSERT_TRUE(windowManager->waitUntilUp());
        }
        environment.insert(QLatin1String(kStackingDesktopVariable), desktop.name());
        const ChildTestRun run = rerunCurrentTestOn(environment, kX11ChildVariable, 180'000);
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        // What the child measured, in this run's output too.
        for (const QString& line : run.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String(kFiguresMark)))
                std::cout << line.toStdString() << std::endl;
        }
    }
    // The X11 half: with the desktop's owner on screen and a window of another program, an apply,
    // each thing that may stack a window under the video afterwards, a launch that puts the saved
    // wallpaper back and a display change; after each the video lies right above the desktop's own
    // window and below every other, as the X server reports the stack, and the pictures show it so.
    void checkVideoLiesRightAboveTheDesktop()
    {
        const StackingDesktop& desktop = GetParam();
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        X11Stacking& stacking = *stacking_;
        QtScreens screens;
        if (desktop.owner != DesktopOwner::Nothing) {
            ASSERT_EVENTUALLY(stacking.desktopWindows().size() == 1, kExposeMs) << "the desktop's window never showed";
            ASSERT_EVENTUALLY(VideoTestClips::isNear(picture(QStringLiteral("desktop")).pixelColor(kLeftCorner), kDesktopColour), kExposeMs);
        }
        FrontWindow front(QRect(160, 120, 480, 320), Qt::red);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&front, kExposeMs));

        UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
        std::optional<HomeScreenWallpaperEngine> engine(std::in_place, screens, defaults);
        engine->start(VideoTestClips::loop(), 42);
        ASSERT_EQ(engine->entries().size(), 1u);
        ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after the apply";
        ASSERT_EVENTUALLY(showsVideoBehind(picture(QStringLiteral("apply")), kLeftCorner, {front.patch()}), kExposeMs);

        DesktopVideoWindow* video = engine->entries().begin()->second.window.get();
        if (desktop.manager.restacksOnRequest) {
            // Something raises the video: it goes back.
            stacking.forgetRestacks();
            video->raise();
            ASSERT_EVENTUALLY(stacking.wasRestacked(quint32(video->winId()), false), kExposeMs) << "the raise never happened";
            ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after the video was raised";
            // Another window goes to the bottom: under the desktop's, where there is one, the video
            // stays right above the desktop's and is seen (the window is hidden either way);
            // otherwise the video goes under it.
            stacking.forgetRestacks();
            front.lower();
            ASSERT_EVENTUALLY(stacking.wasRestacked(quint32(front.winId()), true), kExposeMs) << "the lowering never happened";
            ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after a window went to the bottom";
            const QList<Patch> seen = desktop.owner == DesktopOwner::Nothing ? QList<Patch>{front.patch()} : QList<Patch>{};
            ASSERT_EVENTUALLY(showsVideoBehind(picture(QStringLiteral("lowered")), kLeftCorner, seen), kExposeMs);
            if (desktop.owner != DesktopOwner::Nothing) {
                EXPECT_FALSE(stacking.wasRestacked(quint32(video->winId()), true)) << "the video went to the bottom with the window";
            }
            front.raise();
            ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after the window came back up";
        }

        // A window mapped afterwards.
        FrontWindow late(QRect(700, 160, 320, 240), Qt::green);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&late, kExposeMs));
        ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after a window was mapped";

        // A launch: the wallpaper gone with the program, a new engine puts the saved one back as the
        // launch does, over the windows already on screen.
        engine.reset();
        ASSERT_EVENTUALLY(stacking.desktopWindows().size() == (desktop.owner == DesktopOwner::Nothing ? 0 : 1), kExposeMs);
        engine.emplace(screens, defaults);
        MonitorChangeService monitors(screens, *engine);
        monitors.startObserving();
        const std::optional<WallpaperPersistenceService::SavedWallpaper> saved = WallpaperPersistenceService(defaults).loadSavedWallpaper();
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(engine->land(saved->masterUrl, saved->key, engine->claim()), 1);
        ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after the launch";
        ASSERT_EVENTUALLY(showsVideoBehind(picture(QStringLiteral("launch")), kLeftCorner, {front.patch(), late.patch()}), kExposeMs);

        // A display change: the one monitor becomes two, and the wallpaper goes onto both.
        QSignalSpy reapplied(&monitors, &MonitorChangeService::wallpaperReapplied);
        ASSERT_TRUE(setMonitors(QProcessEnvironment::systemEnvironment(), {QStringLiteral("HALF-LEFT 640/169x720/190+0+0 screen"),
                                                                            QStringLiteral("HALF-RIGHT 640/169x720/190+640+0 none")}));
        ASSERT_EVENTUALLY(screens.screens().size() == 2, kExposeMs) << "the split never reached Qt";
        ASSERT_TRUE(reapplied.count() > 0 || reapplied.wait(kExposeMs));
        ASSERT_EQ(engine->entries().size(), 2u);
        ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(*engine)), kExposeMs) << "after the display change";
        QImage shown;
        ASSERT_EVENTUALLY((shown = picture(QStringLiteral("display-change")),
                           showsVideoBehind(shown, kLeftCorner, {front.patch(), late.patch()}) && showsVideoBehind(shown, kRightCorner, {})),
                          kExposeMs);
        engine->stopAll();
    }

    // The X11 half: another program keeps its window at the bottom while the video is applied; the
    // restackings stop after a bounded number, and the video is seen with the window in front.
    void checkRivalIsNotFought()
    {
        const StackingDesktop& desktop = GetParam();
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        X11Stacking& stacking = *stacking_;
        QtScreens screens;
        const X11ForeignWindow& rival = *std::get<std::unique_ptr<X11ForeignWindow>>(owner_);
        ASSERT_TRUE(rival.isConnected());
        FrontWindow front(QRect(160, 120, 480, 320), Qt::red);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&front, kExposeMs));

        UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
        HomeScreenWallpaperEngine engine(screens, defaults);
        stacking.forgetRestacks();
        engine.start(VideoTestClips::loop(), 42);
        ASSERT_EQ(engine.entries().size(), 1u);
        // Nothing is awaited: the restackings are counted while nothing else happens.
        const int countedMs = desktop.owner == DesktopOwner::SelfLoweringDesktop ? kCountedAtRestMs : kCountedMs;
        QTest::qWait(countedMs);
        const int restacks = stacking.restacksHeard();
        EXPECT_LE(restacks, kMostRestacks) << "restacked " << restacks << " times in " << countedMs << " ms";
        std::cout << kFiguresMark << desktop.name().toStdString() << ": restacked " << restacks << " times in " << countedMs << " ms, load "
                  << loadAverage().toStdString() << std::endl;
        if (desktop.owner == DesktopOwner::SelfLoweringDesktop) {
            EXPECT_TRUE(stacking.areRightAboveTheDesktop(videoWindows(engine)));
        }
        ASSERT_EVENTUALLY(showsVideoBehind(picture(QStringLiteral("rest")), kLeftCorner, {front.patch()}), kExposeMs);
        engine.stopAll();
    }

    // The X11 half: another program's window keeps itself at the bottom until the keeper gives way
    // to it, then stops; with nothing else changing on screen, the keeper looks again on its own,
    // and the video goes back under the window.
    void checkKeeperLooksAgainOnItsOwn()
    {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        X11Stacking& stacking = *stacking_;
        QtScreens screens;
        X11ForeignWindow& rival = *std::get<std::unique_ptr<X11ForeignWindow>>(owner_);
        ASSERT_TRUE(rival.isConnected());

        UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
        HomeScreenWallpaperEngine engine(screens, defaults);
        engine.start(VideoTestClips::loop(), 42);
        ASSERT_EQ(engine.entries().size(), 1u);
        const std::shared_ptr<X11BottomKeeper> keeper = X11BottomKeeper::shared();
        ASSERT_TRUE(keeper);
        ASSERT_EVENTUALLY(keeper->hasGivenWay(), kExposeMs) << "the keeper never gave way";
        rival.stopKeepingAtBottom();
        const QElapsedTimer sinceStopped = startedTimer();
        ASSERT_EVENTUALLY(stacking.areBelowEveryOther(videoWindows(engine)), int(X11RestackBudget::kFirstLookAgain.count()) + kExposeMs)
            << "the keeper never looked again";
        // Not at once: nothing but the keeper's own clock brought the video back.
        EXPECT_GE(sinceStopped.elapsed(), X11RestackBudget::kFirstLookAgain.count() - X11RestackBudget::kSpan.count());
        EXPECT_FALSE(keeper->hasGivenWay());
        engine.stopAll();
    }

    // The X11 half: a right click where no window lies opens the desktop's menu before a
    // wallpaper plays and while one does: the video, and whatever a manager makes of it, let the
    // click through to the desktop's window.
    void checkDesktopMenuOpensThroughTheVideo()
    {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        X11Stacking& stacking = *stacking_;
        ASSERT_EVENTUALLY(stacking.desktopWindows().size() == 1, kExposeMs) << "the desktop's window never showed";
        const quint32 desktopWindow = stacking.desktopWindows().constFirst();
        ASSERT_NO_FATAL_FAILURE(openDesktopMenu(desktopWindow)) << "before the wallpaper";

        QtScreens screens;
        UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
        HomeScreenWallpaperEngine engine(screens, defaults);
        engine.start(VideoTestClips::loop(), 42);
        ASSERT_EQ(engine.entries().size(), 1u);
        ASSERT_EVENTUALLY(stacking.areRightAboveTheDesktop(videoWindows(engine)), kExposeMs) << "after the apply";
        ASSERT_EVENTUALLY(showsVideoBehind(picture(QStringLiteral("playing")), kEmptyDesktop, {}), kExposeMs);
        ASSERT_NO_FATAL_FAILURE(openDesktopMenu(desktopWindow, true)) << "with the wallpaper playing";
        engine.stopAll();
    }

    // The X11 half: with a wallpaper playing over a file manager's desktop, what a user does on the
    // empty desktop (clicks one at a time and a dozen in a row, a window lowered, a double click,
    // the desktop's menu opened and closed, a drag) hides the video at most for a moment, however often a
    // window manager raises the desktop's window for it: after each, the video shows beside the
    // pointer again, right above the desktop's window, and it stays seen at rest for as long as the
    // keeper would wait before it looked again, had it given way. How long the desktop's window hid
    // the video beside the pointer is printed, with the load beside it.
    void checkVideoStaysSeenThroughUserActions()
    {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        X11Stacking& stacking = *stacking_;
        ASSERT_EVENTUALLY(stacking.desktopWindows().size() == 1, kExposeMs) << "the desktop's window never showed";
        const quint32 desktopWindow = stacking.desktopWindows().constFirst();

        QtScreens screens;
        UserDefaults defaults(QStringLiteral("engine-x11-test"), UserDefaults::Storage::InMemory);
        HomeScreenWallpaperEngine engine(screens, defaults);
        engine.start(VideoTestClips::loop(), 42);
        ASSERT_EQ(engine.entries().size(), 1u);
        X11ColourWatch video(qEnvironmentVariable("DISPLAY"), kBesidePointer,
                             [](QColor colour) { return VideoTestClips::isNear(colour, VideoTestClips::loopColour()); });
        const auto seen = [&] { return video.seesWanted() && stacking.areRightAboveTheDesktop(videoWindows(engine)); };
        ASSERT_EVENTUALLY(seen(), kExposeMs) << "after the apply";

        // A window of another program, away from where the video is looked at, to lower.
        FrontWindow front(QRect(80, 80, 320, 200), Qt::red);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&front, kExposeMs));
        ASSERT_EVENTUALLY(seen(), kExposeMs) << "with the window shown";

        const QString x = QString::number(kEmptyDesktop.x());
        const QString y = QString::number(kEmptyDesktop.y());
        const auto clicks = [&](int count, int apartMs) {
            return xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                            QStringLiteral("--delay"), QString::number(apartMs), QStringLiteral("1")});
        };
        struct Action {
            const char* name;
            // How many times it is done, each once the video shows again.
            int times;
            std::function<bool()> act;
        };
        const Action actions[] = {
            {"a click at rest", kAtRest, [&] { return clicks(1, 0); }},
            {"a window lowered at rest", kAtRest,
             [&] {
                 front.raise();
                 front.lower();
                 return true;
             }},
            {"twelve clicks within six seconds", 1, [&] { return clicks(12, 450); }},
            {"a double click", 1, [&] { return clicks(2, 80); }},
            {"the desktop's menu opened and closed", 1,
             [&] {
                 openDesktopMenu(desktopWindow, true);
                 return !::testing::Test::HasFatalFailure();
             }},
            // A selection rectangle across the empty desktop, away from where the video is looked
            // at, and the pointer back; last, as a desktop busy ending it under load may miss a
            // right click that follows at once.
            {"a drag", 1,
             [&] {
                 return xdotool({QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("560"), QStringLiteral("mousedown"),
                                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("1100"), QStringLiteral("620"),
                                 QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("680"), QStringLiteral("mouseup"),
                                 QStringLiteral("1"), QStringLiteral("mousemove"), x, y});
             }},
        };
        std::string figures;
        qint64 backAfterLastAction = 0;
        video.takeOtherSpans();
        for (const Action& action : actions) {
            QList<std::chrono::milliseconds> hidden;
            for (int time = 0; time < action.times; ++time) {
                ASSERT_TRUE(action.act()) << action.name;
                const QElapsedTimer sinceAction = startedTimer();
                ASSERT_EVENTUALLY(seen(), kExposeMs) << "after " << action.name;
                backAfterLastAction = sinceAction.elapsed();
                hidden += video.takeOtherSpans();
            }
            figures += "; " + std::string(action.name) + (action.times > 1 ? " (" + std::to_string(action.times) + " times)" : std::string()) + ": "
                + describe(hidden);
        }

        // At rest: nothing else changes, and the video never stays hidden. A desktop that answers
        // the last action late on a loaded machine (caja raised its window once more, 6 ms, at load
        // 25) is put back as at once as after the action itself.
        QTest::qWait(int(X11RestackBudget::kFirstLookAgain.count()));
        const QList<std::chrono::milliseconds> afterwards = video.takeOtherSpans();
        const auto longestAtRest = std::max_element(afterwards.cbegin(), afterwards.cend());
        EXPECT_TRUE(longestAtRest == afterwards.cend() || *longestAtRest < kSeenAgainWithin) << "hidden at rest " << describe(afterwards);
        EXPECT_TRUE(seen()) << "at rest after the actions";

        std::cout << kFiguresMark << GetParam().name().toStdString() << ", the desktop's window hid the video beside the pointer" << figures
                  << "; seen " << backAfterLastAction << " ms after the last; load " << loadAverage().toStdString() << std::endl;
    }

    // How many spans, and the longest.
    static std::string describe(const QList<std::chrono::milliseconds>& spans)
    {
        const auto longest = std::max_element(spans.cbegin(), spans.cend());
        return std::to_string(spans.size()) + " times" + (longest == spans.cend() ? std::string() : ", at most " + std::to_string(longest->count()) + " ms");
    }

    static QString loadAverage()
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("unknown");
    }

    static QElapsedTimer startedTimer()
    {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }

    // Right-clicks the empty desktop, waits for a menu of the desktop's program to show and be
    // drawn (with the video seen beside it, when a wallpaper plays: a click on the desktop's window
    // may raise it) and closes it again.
    void openDesktopMenu(quint32 desktopWindow, bool videoPlays = false)
    {
        X11Stacking& stacking = *stacking_;
        const QList<quint32> before = stacking.popupsOf(desktopWindow);
        // The largest of the popups opened since (the program may map helpers of its own beside).
        const auto menu = [&] {
            QRect largest;
            for (const quint32 popup : stacking.popupsOf(desktopWindow)) {
                const QRect where = stacking.geometryOf(popup);
                if (!before.contains(popup) && where.width() * where.height() > largest.width() * largest.height())
                    largest = where;
            }
            return largest;
        };
        const auto menuShows = [&] { return !menu().isEmpty(); };
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(kEmptyDesktop.x()), QString::number(kEmptyDesktop.y()),
                             QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_EVENTUALLY(menuShows(), kExposeMs) << "the desktop's menu never opened";
        const QRect opened = menu();
        const QString moment = QStringLiteral("menu-%1").arg(++menus_);
        QImage shown;
        ASSERT_EVENTUALLY((shown = picture(moment), !VideoTestClips::isNear(shown.pixelColor(opened.center()), VideoTestClips::loopColour())
                                                     && (!videoPlays || showsVideoBehind(shown, kLeftCorner, {}))),
                          kExposeMs)
            << "the menu, or the video beside it, never showed";
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_EVENTUALLY(!menuShows(), kExposeMs) << "the desktop's menu never closed";
    }

    // Runs xdotool with the event loop turning meanwhile, as the program's own loop turns while
    // the user acts: the keeper in this process hears the stack change as it happens.
    static bool xdotool(const QStringList& arguments)
    {
        QProcess run;
        run.start(QStringLiteral("xdotool"), arguments);
        return QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, kExposeMs) && run.exitStatus() == QProcess::NormalExit
            && run.exitCode() == 0;
    }

    // The child half's start on X11: the test's own manager where the row has it, a reader of the
    // stack, and the desktop's owner.
    void startDesktop()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QString display = qEnvironmentVariable("DISPLAY");
        if (GetParam().manager.raisesWhatItMaps) {
            ownManager_.emplace(display);
            ASSERT_TRUE(ownManager_->isRunning());
        }
        stacking_.emplace(display);
        ASSERT_TRUE(stacking_->isConnected());
        owner_ = startOwner(GetParam().owner);
    }

    // The row's X11 half where this process is its child, otherwise its parent half; a child
    // skips every other row.
    void runRow(void (StackingTest::*check)())
    {
        if (!qEnvironmentVariableIsSet(kX11ChildVariable))
            runOnDesktop();
        else if (qEnvironmentVariable(kStackingDesktopVariable) == GetParam().name())
            (this->*check)();
        else
            GTEST_SKIP() << "the child runs its own desktop only";
    }

private:
    std::optional<X11RaisingWindowManager> ownManager_;
    std::optional<X11Stacking> stacking_;
    Owner owner_;
    // The desktop menus pictured so far.
    int menus_ = 0;
};

using HomeScreenWallpaperEngineStacking = StackingTest;

std::string rowName(const ::testing::TestParamInfo<StackingDesktop>& row) { return row.param.name().toStdString(); }

TEST_P(HomeScreenWallpaperEngineStacking, TheVideoLiesRightAboveTheDesktopAndBelowEveryOtherWindow)
{
    runRow(&StackingTest::checkVideoLiesRightAboveTheDesktop);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HomeScreenWallpaperEngineStacking,
    ::testing::Values(StackingDesktop{kNoManager, DesktopOwner::Nothing, "nothing"}, StackingDesktop{kEvilwm, DesktopOwner::Nothing, "nothing"},
                      StackingDesktop{kOpenbox, DesktopOwner::Nothing, "nothing"},
                      StackingDesktop{kNoManager, DesktopOwner::PlainWindow, "plain"}, StackingDesktop{kEvilwm, DesktopOwner::PlainWindow, "plain"},
                      StackingDesktop{kOpenbox, DesktopOwner::PlainWindow, "plain"},
                      StackingDesktop{kNoManager, DesktopOwner::FileManager, "pcmanfm"}, StackingDesktop{kEvilwm, DesktopOwner::FileManager, "pcmanfm"},
                      StackingDesktop{kOpenbox, DesktopOwner::FileManager, "pcmanfm"},
                      StackingDesktop{kRaisingManager, DesktopOwner::Nothing, "nothing"},
                      StackingDesktop{kRaisingManager, DesktopOwner::PlainWindow, "plain"},
                      StackingDesktop{kXfwm4, DesktopOwner::Nothing, "nothing"}, StackingDesktop{kXfwm4, DesktopOwner::PlainWindow, "plain"},
                      StackingDesktop{kXfwm4, DesktopOwner::FileManager, "pcmanfm"}),
    rowName);

using HomeScreenWallpaperEngineStackingRival = StackingTest;

TEST_P(HomeScreenWallpaperEngineStackingRival, AProgramThatKeepsItsWindowAtTheBottomIsNotFought)
{
    runRow(&StackingTest::checkRivalIsNotFought);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HomeScreenWallpaperEngineStackingRival,
    ::testing::Values(StackingDesktop{kNoManager, DesktopOwner::SelfLoweringDesktop, "desktop"},
                      StackingDesktop{kEvilwm, DesktopOwner::SelfLoweringDesktop, "desktop"},
                      StackingDesktop{kOpenbox, DesktopOwner::SelfLoweringDesktop, "desktop"},
                      StackingDesktop{kNoManager, DesktopOwner::SelfLoweringWindow, "window"},
                      StackingDesktop{kEvilwm, DesktopOwner::SelfLoweringWindow, "window"},
                      StackingDesktop{kOpenbox, DesktopOwner::SelfLoweringWindow, "window"}),
    rowName);

using HomeScreenWallpaperEngineStackingLookAgain = StackingTest;

TEST_P(HomeScreenWallpaperEngineStackingLookAgain, TheKeeperLooksAgainOnItsOwnAfterGivingWay)
{
    runRow(&StackingTest::checkKeeperLooksAgainOnItsOwn);
}

INSTANTIATE_TEST_SUITE_P(Desktops, HomeScreenWallpaperEngineStackingLookAgain,
                         ::testing::Values(StackingDesktop{kNoManager, DesktopOwner::SelfLoweringWindow, "window"}), rowName);

using HomeScreenWallpaperEngineStackingUserActions = StackingTest;

TEST_P(HomeScreenWallpaperEngineStackingUserActions, TheVideoStaysSeenWhateverTheUserDoesOnTheDesktop)
{
    runRow(&StackingTest::checkVideoStaysSeenThroughUserActions);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HomeScreenWallpaperEngineStackingUserActions,
    ::testing::Values(StackingDesktop{kOpenbox, DesktopOwner::FileManager, "pcmanfm"}, StackingDesktop{kEvilwm, DesktopOwner::FileManager, "pcmanfm"},
                      StackingDesktop{kNoManager, DesktopOwner::FileManager, "pcmanfm"},
                      StackingDesktop{kXfwm4Compositing, DesktopOwner::XfceDesktop, "xfdesktop"},
                      StackingDesktop{kXfwm4NotCompositing, DesktopOwner::XfceDesktop, "xfdesktop"},
                      StackingDesktop{kOpenbox, DesktopOwner::CajaDesktop, "caja"}, StackingDesktop{kOpenbox, DesktopOwner::NemoDesktop, "nemo"}),
    rowName);

using HomeScreenWallpaperEngineStackingClicks = StackingTest;

TEST_P(HomeScreenWallpaperEngineStackingClicks, ARightClickOnTheEmptyDesktopOpensTheDesktopsMenu)
{
    runRow(&StackingTest::checkDesktopMenuOpensThroughTheVideo);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HomeScreenWallpaperEngineStackingClicks,
    ::testing::Values(StackingDesktop{kNoManager, DesktopOwner::FileManager, "pcmanfm"}, StackingDesktop{kEvilwm, DesktopOwner::FileManager, "pcmanfm"},
                      StackingDesktop{kOpenbox, DesktopOwner::FileManager, "pcmanfm"},
                      StackingDesktop{kXfwm4, DesktopOwner::XfceDesktop, "xfdesktop"},
                      StackingDesktop{kOpenbox, DesktopOwner::XfceDesktop, "xfdesktop"}),
    rowName);

} // namespace
