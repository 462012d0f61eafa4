#include "HeaderReach.h"

#include "support/Eventually.h"
#include "support/ImageCompare.h"
#include "support/HeadlessSway.h"
#include "support/ReturningUserShell.h"
#include "support/ReviewPicture.h"
#include "support/VideosHeld.h"
#include "support/WaylandTestPointer.h"
#include "support/X11WindowManager.h"
#include "support/XSettingsDaemon.h"
#include "support/XvfbServer.h"

#include "app/AppRootView.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "app/MainWindowPresence.h"
#include "foundation/UserDefaults.h"
#include "platform/ActivationPolicy.h"
#include "screens/sheets/OnboardingPrimaryButton.h"
#include "screens/sheets/OnboardingSheet.h"
#include "state/OnboardingSheetState.h"
#include "ui/HeaderRow.h"
#include "ui/NavIconButton.h"
#include "ui/SheetHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_MAIN_WINDOW_CHILD";
constexpr char kDesktopVariable[] = "QUORVELLE_MAIN_WINDOW_DESKTOP";
constexpr char kScaleVariable[] = "QUORVELLE_MAIN_WINDOW_SCALE";

// A display, and the room its window manager leaves for windows (_NET_WORKAREA) beside a bar.
struct Desktop {
    const char* name;
    QSize screen;
    QRect workArea;
};

const Desktop kDesktops[] = {
    // The smallest display, its bar's 23 pixels at the bottom.
    {"640x400-bar-at-the-bottom", {640, 400}, {0, 0, 640, 377}},
    // A laptop's, its panel at the top.
    {"1366x768-panel-at-the-top", {1366, 768}, {0, 32, 1366, 736}},
};

bool windowManagerIsUp(const QProcessEnvironment& display)
{
    QProcess root;
    root.setProcessEnvironment(display);
    root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return root.waitForFinished(kHungMs) && root.readAllStandardOutput().contains("window id");
}

// The first main window of a launch, as the presence makes and shows it.
class FirstWindow {
public:
    // The window once exposed; none where it never was.
    MainWindow* show()
    {
        QSignalSpy shown(&presence_, &MainWindowPresence::mainWindowShown);
        presence_.showMainWindow();
        auto* window = shown.wait(kHungMs) ? qobject_cast<MainWindow*>(presence_.manualWindow()) : nullptr;
        return window && QTest::qWaitForWindowExposed(window, kExposeMs) ? window : nullptr;
    }

private:
    UserDefaults defaults_{UserDefaults::kStandardDomain, UserDefaults::Storage::InMemory};
    ActivationPolicy policy_;
    MainWindowPresence presence_{policy_, defaults_, [] { return new MainWindow(); }};
};

class MainWindowOnXvfb : public ::testing::TestWithParam<Desktop> {};

// The first window on a real X server under a window manager that frames it, where a bar takes
// part of the display: the window, frame and all, fits the room left and lies within it.
TEST_P(MainWindowOnXvfb, TheFirstWindowFitsTheRoomTheDesktopLeaves)
{
    const Desktop& desktop = GetParam();
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        for (const char* tool : {"xprop", "evilwm"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup installs it)";
        if (!XvfbServer::isInstalled())
            GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
        const QString size = QStringLiteral("%1x%2x24").arg(desktop.screen.width()).arg(desktop.screen.height());
        XvfbServer display{{QStringLiteral("-screen"), QStringLiteral("0"), size}};
        ASSERT_TRUE(display.isRunning());
        QProcessEnvironment environment = display.environment();
        QProcess windowManager;
        windowManager.setProcessEnvironment(environment);
        windowManager.start(QStringLiteral("evilwm"), {QStringLiteral("-fn"), QStringLiteral("fixed")});
        ASSERT_EVENTUALLY(windowManagerIsUp(environment), kHungMs);
        ASSERT_TRUE(setWorkArea(environment, desktop.workArea));
        environment.insert(QLatin1String(kDesktopVariable), QLatin1String(desktop.name));
        const ChildTestRun run = rerunCurrentTestOn(environment, kChildVariable, 300'000);
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        windowManager.kill();
        windowManager.waitForFinished();
        return;
    }
    if (qEnvironmentVariable(kDesktopVariable) != QLatin1String(desktop.name))
        GTEST_SKIP() << "the child runs its own desktop only";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), desktop.workArea);

    FirstWindow first;
    MainWindow* window = first.show();
    ASSERT_TRUE(window) << "the first window never showed";
    // Framed by the window manager, and placed again for the frame.
    const QRect area = desktop.workArea;
    const auto fits = [&] {
        return !window->windowHandle()->frameMargins().isNull() && area.contains(window->frameGeometry());
    };
    EXPECT_TRUE(QTest::qWaitFor(fits, kHungMs)) << "the window's frame " << window->frameGeometry().x() << ","
                                                << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
                                                << window->frameGeometry().height() << " lies out of the room left";
    EXPECT_LE(window->height(), area.height());
    EXPECT_LE(window->width(), area.width());
    // Once the window's page is drawn on the display (the home page's start-up screen: its logo
    // and the circle turning on the dark background), not a blank frame.
    QImage display;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        display = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return sampledColours(display.copy(window->geometry())) > 12;
    }, kHungMs));
    keepReviewPicture(display, QStringLiteral("ui-screenshots"), QStringLiteral("x11-first-window-") + QLatin1String(desktop.name));
    delete window;
}

// A change of the X11 desktop's scale while the window shows (the settings daemon's Xft/DPI, as
// a desktop's display settings change it), on a 1920 x 1080 screen, with no window manager or
// under one that frames the window and holds it to the least and most size it asks for.
struct X11ScaleChange {
    const char* name;
    int fromDpi;
    int toDpi;
    const char* windowManager;
};

const X11ScaleChange kX11ScaleChanges[] = {
    {"bare-1-to-2", 96, 192, nullptr},
    {"openbox-1-to-2", 96, 192, "openbox"},
    {"openbox-2-to-1", 192, 96, "openbox"},
};

class MainWindowScaleOnX11 : public ::testing::TestWithParam<X11ScaleChange> {};

// Once Qt has the new scale, the window is laid out anew at the size it takes at that scale: its
// widgets fill the window's area in the new ratio's pixels, and the server shows what they draw,
// not their old layout twice too large (or half) and cut at the window's edge.
TEST_P(MainWindowScaleOnX11, TheWindowIsLaidOutAtTheNewScale)
{
    const X11ScaleChange& change = GetParam();
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        if (!XvfbServer::isInstalled())
            GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
        if (change.windowManager && !X11WindowManager::isInstalled(QLatin1String(change.windowManager)))
            GTEST_SKIP() << "needs " << change.windowManager << " (scripts/setup installs it)";
        XvfbServer display;
        ASSERT_TRUE(display.isRunning());
        XSettingsDaemon daemon(display.display(), change.fromDpi);
        ASSERT_TRUE(daemon.isRunning());
        QProcessEnvironment environment = display.environment();
        std::optional<X11WindowManager> manager;
        if (change.windowManager) {
            manager.emplace(environment, QLatin1String(change.windowManager));
            ASSERT_TRUE(manager->waitUntilUp());
        }
        environment.insert(QLatin1String(kScaleVariable), QLatin1String(change.name));
        const ChildTestRun run = rerunCurrentTestOn(environment, kChildVariable, 300'000);
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        return;
    }
    if (qEnvironmentVariable(kScaleVariable) != QLatin1String(change.name))
        GTEST_SKIP() << "the child runs its own change only";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), change.fromDpi / 96.0) << "Qt took another scale";

    FirstWindow first;
    MainWindow* window = first.show();
    ASSERT_TRUE(window) << "the first window never showed";
    const auto laidOutInIt = [window] {
        return window->windowHandle()->size() == window->size() && window->rootView()->size() == window->size();
    };
    ASSERT_EVENTUALLY(laidOutInIt(), kHungMs);
    ASSERT_TRUE(XSettingsDaemon::publishDpi(qEnvironmentVariable("DISPLAY"), change.toDpi));
    const qreal ratio = change.toDpi / 96.0;
    ASSERT_EVENTUALLY(window->devicePixelRatioF() == ratio, kHungMs) << "Qt never took the new scale";

    // Of the size a window opened at the new scale takes.
    {
        MainWindow fresh;
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh, kExposeMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return laidOutInIt() && window->size() == fresh.size(); }, kHungMs))
            << "the widgets are laid out " << window->width() << "x" << window->height() << " in a window of "
            << window->windowHandle()->width() << "x" << window->windowHandle()->height() << "; a new window is "
            << fresh.width() << "x" << fresh.height();
    }
    // Its start-up screen's upper half (its name and line, still) pixel for pixel.
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect upper(0, 0, drawn.width(), drawn.height() / 2);
        return shown.size() == drawn.size() && largestDifference(shown.copy(upper), drawn.copy(upper)) <= 8;
    }, kHungMs)) << "the server never showed what the window draws";
    keepReviewPicture(shown, QStringLiteral("ui-screenshots"), QStringLiteral("x11-scale-") + QLatin1String(change.name));
    delete window;
}

// What sway answers to `swaymsg -t <what>`, as JSON.
QJsonDocument askSway(const QString& what)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), what});
    swaymsg.waitForFinished(kHungMs);
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
}

// A box of sway's answers (x, y, width, height); a node's own, its `rect`.
QRect boxOf(const QJsonObject& box)
{
    return {box.value(QStringLiteral("x")).toInt(), box.value(QStringLiteral("y")).toInt(), box.value(QStringLiteral("width")).toInt(),
        box.value(QStringLiteral("height")).toInt()};
}

QRect rectOf(const QJsonObject& node) { return boxOf(node.value(QStringLiteral("rect")).toObject()); }

// The title of a window of the test's own that stands for another program's.
const QString kOtherWindow = QStringLiteral("another program");

// The node of this process's main window in sway's tree, floating or tiled; with `other`, of the
// window that stands for another program's.
std::optional<QJsonObject> ownNodeInSway(const QJsonObject& node, bool other = false)
{
    if (node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid()
        && (node.value(QStringLiteral("name")).toString() == kOtherWindow) == other)
        return node;
    for (const QString& children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(children).toArray())
            if (std::optional<QJsonObject> found = ownNodeInSway(child.toObject(), other))
                return found;
    }
    return std::nullopt;
}

// The window of this process in sway's tree: where its content lies on the output, inside sway's
// border.
std::optional<QRect> windowInSway(const QJsonObject& tree)
{
    const std::optional<QJsonObject> node = ownNodeInSway(tree);
    if (!node)
        return std::nullopt;
    return boxOf(node->value(QStringLiteral("window_rect")).toObject()).translated(rectOf(*node).topLeft());
}

bool ranAsChildOnSway(const HeadlessSway::Configuration& configuration)
{
    return ::ranAsChildOnSway(configuration, kChildVariable);
}

// In the child: sway's one output at 640 x 400, and the workspace there once `barTookRoom`.
void useOneOutputAt640x400(const std::function<bool(const QRect&)>& barTookRoom, QRect* workspace)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("disable")}));
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("resolution"), QStringLiteral("640x400")}));
    ASSERT_EVENTUALLY(QGuiApplication::primaryScreen()->size() == QSize(640, 400), kHungMs);
    ASSERT_EVENTUALLY(barTookRoom(*workspace = rectOf(askSway(QStringLiteral("get_workspaces")).array().first().toObject())), kHungMs)
        << "the bar took no room";
}

// Whether the output, of `scale`, shows where sway placed `window` what the window draws now
// (nothing of it cut off or left blank): a frame of the window's size has reached sway. Within
// `exact`, pixel for pixel. What the output showed is left in `display`.
bool showsWhatItDraws(QWidget& window, const QRect& placed, int scale, const QRect& exact = {}, QImage* display = nullptr)
{
    const QImage shown = HeadlessSway::grab(QStringLiteral("HEADLESS-1"));
    if (display)
        *display = shown;
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage there = shown.copy(QRect(placed.topLeft() * scale, placed.size() * scale));
    const QRect exactPixels(exact.topLeft() * scale, exact.size() * scale);
    return there.size() == drawn.size() && meanChannelDifference(there, drawn) < 12.0
        && (exact.isEmpty() || largestDifference(there.copy(exactPixels), drawn.copy(exactPixels)) <= 8);
}

// The output, of `scale`, shows where sway placed `window` what the window drew; kept as a
// picture `name`. Within `exact` (a part of the window where nothing moves once the window's
// videos are held still), pixel for pixel, so that no frame of an earlier state (a fade still
// under way) passes for it.
void expectShownOnOutput(QWidget& window, const QRect& placed, const QString& name, int scale = 1, const QRect& exact = {})
{
    std::optional<VideosHeld> still;
    if (!exact.isEmpty())
        still.emplace(window);
    QImage display;
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWhatItDraws(window, placed, scale, exact, &display); }, kHungMs))
        << "the window never showed on the output";
    keepReviewPicture(display, QStringLiteral("ui-screenshots"), name);
}

// The first window under sway on its stock configuration, on a 640 x 400 output with the bar at
// the bottom: Qt tells no bar's room on Wayland, yet the window is no larger than the workspace
// the bar leaves.
TEST(MainWindowUnderSway, TheFirstWindowFitsTheRoomTheBarLeaves)
{
    if (ranAsChildOnSway({.lines = {QStringLiteral("bar bar-0 position bottom")}}))
        return;
    QRect workspace;
    ASSERT_NO_FATAL_FAILURE(useOneOutputAt640x400([](const QRect& room) { return room.height() < 400; }, &workspace));

    FirstWindow first;
    MainWindow* window = first.show();
    ASSERT_TRUE(window) << "the first window never showed";
    // The window's own area: sway's border round it is the compositor's, of a width Qt is not told.
    EXPECT_LE(window->height(), workspace.height());
    EXPECT_LE(window->width(), workspace.width());
    std::optional<QRect> placed;
    ASSERT_EVENTUALLY((placed = windowInSway(askSway(QStringLiteral("get_tree")).object())).has_value(), kHungMs);
    // Shown on the output: what it shows there is what the window drew.
    expectShownOnOutput(*window, *placed, QStringLiteral("wayland-first-window-640x400-bar-at-the-bottom"));
    delete window;
}

// This process's window in sway's tree, floating or tiled: its whole frame on the output, sway's
// title bar and border included (its `rect` leaves the title bar out; `deco_rect` is that bar).
std::optional<QRect> frameInSway(const QJsonObject& tree)
{
    const std::optional<QJsonObject> node = ownNodeInSway(tree);
    if (!node)
        return std::nullopt;
    const int titleBar = boxOf(node->value(QStringLiteral("deco_rect")).toObject()).height();
    return rectOf(*node).adjusted(0, -titleBar, 0, 0);
}

// The first window on sway's stock configuration as a user has it, title bars, borders and the bar
// at the top, on a 640 x 400 output: the whole frame lies in the workspace the bar leaves, nothing
// of it over the bar's clock and workspaces.
TEST(MainWindowUnderSway, TheFirstWindowsFrameKeepsClearOfTheStockBar)
{
    if (ranAsChildOnSway({.lines = {}, .stockBackground = true, .stockBorders = true}))
        return;
    QRect workspace;
    ASSERT_NO_FATAL_FAILURE(useOneOutputAt640x400([](const QRect& room) { return room.top() > 0; }, &workspace));

    FirstWindow first;
    MainWindow* window = first.show();
    ASSERT_TRUE(window) << "the first window never showed";
    // Once sway has framed the window and it shows at the size sway gave.
    std::optional<QRect> frame;
    std::optional<QRect> placed;
    ASSERT_EVENTUALLY((frame = frameInSway(askSway(QStringLiteral("get_tree")).object())).has_value()
            && (placed = windowInSway(askSway(QStringLiteral("get_tree")).object())).has_value() && placed->size() == window->size(),
        kHungMs)
        << "sway never showed the window at its size";
    EXPECT_TRUE(workspace.contains(*frame)) << "the frame " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
                                            << frame->height() << " reaches out of the workspace " << workspace.x() << ","
                                            << workspace.y() << " " << workspace.width() << "x" << workspace.height();
    EXPECT_GT(frame->height(), placed->height()) << "no title bar: not sway's stock frame";
    expectShownOnOutput(*window, *placed, QStringLiteral("wayland-first-window-640x400-stock-sway"));
    delete window;
}

// How a user has the main window on sway's stock configuration (title bars, borders, the bar at
// the top, which holds no tray): tiled beside another window, its own area so wide (a tile's
// height is sway's), or floating at a size of theirs; on a laptop's 1366 x 768 output at 1x or 2x.
struct Arrangement {
    const char* name;
    QSize size;
    bool floating;
    int scale;
};

// The output's size in logical pixels, at either scale.
constexpr QSize kLaptop{1366, 768};

// The window's strip where its header lies, where nothing moves.
QRect strip(const QWidget& window) { return {QPoint(), QSize(window.width(), HeaderRow::kReservedHeight)}; }

const Arrangement kArrangements[] = {
    // Beside one other window on a 640-wide output; 30 % of the laptop's width; half of a
    // 1152-wide output; a small floating window.
    {"tiled-320", {320, 0}, false, 1},
    {"tiled-409", {409, 0}, false, 1},
    {"tiled-576", {576, 0}, false, 1},
    {"floating-480x300", {480, 300}, true, 1},
    {"tiled-320-at-2x", {320, 0}, false, 2},
    {"tiled-409-at-2x", {409, 0}, false, 2},
    {"tiled-576-at-2x", {576, 0}, false, 2},
    {"floating-480x300-at-2x", {480, 300}, true, 2},
};

// The menu beside the logo, opened by a click through the compositor (the window at `placed` on
// an output of `scale`), shows, with what the header gathered; where that is anything, the tray's
// menu (`trayMenu`) opens from its entry beside it.
void expectTheMenuOpensFromItsButton(MainWindow& window, const QRect& placed, WaylandTestPointer& pointer, QMenu& trayMenu,
    const QString& name, int scale)
{
    auto* root = qobject_cast<AppRootView*>(window.rootView());
    NavIconButton* more = root->menuButton();
    ASSERT_TRUE(pointer.clickAt(placed.topLeft() + more->mapTo(&window, more->rect().center()), kLaptop));
    QMenu* menu = root->headerMenu();
    ASSERT_TRUE(menu);
    ASSERT_EVENTUALLY(menu->isVisible() && QTest::qWaitForWindowExposed(menu, kExposeMs), kHungMs) << "the menu never opened";
    // Where sway shows it: Qt places a Wayland window's popups from the window's corner.
    const QRect menuPlaced(placed.topLeft() + menu->pos() - window.pos(), menu->size());
    EXPECT_TRUE(QRect(QPoint(), kLaptop).contains(menuPlaced));
    expectShownOnOutput(*menu, menuPlaced, name + QStringLiteral("-menu"), scale);
    if (menu != &trayMenu) {
        const QList<QAction*> entries = menu->actions();
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](QAction* action) { return action->menu() == &trayMenu; });
        ASSERT_NE(entry, entries.end());
        ASSERT_TRUE(pointer.clickAt(menuPlaced.topLeft() + menu->actionGeometry(*entry).center(), kLaptop));
        ASSERT_EVENTUALLY(trayMenu.isVisible() && QTest::qWaitForWindowExposed(&trayMenu, kExposeMs), kHungMs) << "the tray's menu never opened";
        const QRect trayPlaced(placed.topLeft() + trayMenu.pos() - window.pos(), trayMenu.size());
        EXPECT_TRUE(QRect(QPoint(), kLaptop).contains(trayPlaced));
        expectShownOnOutput(trayMenu, trayPlaced, name + QStringLiteral("-tray-menu"), scale);
    }
}

// The welcome sheet, as a first launch offers it, in the window at `placed` on an output of
// `scale`: under the header and never over it, as wide as the window at most, each of its lines
// whole, and the wheel brings its button into the window.
void expectTheWelcomeSheetUnderTheHeader(MainWindow& window, const QRect& placed, const QString& name, int scale)
{
    auto* root = qobject_cast<AppRootView*>(window.rootView());
    OnboardingSheetState::shared().setPresented(true);
    OnboardingSheet* sheet = nullptr;
    ASSERT_EVENTUALLY((sheet = qobject_cast<OnboardingSheet*>(root->sheetHost()->sheet())) && sheet->isVisible(), kHungMs);
    const QRect header(root->topBar()->mapTo(root, QPoint()), root->topBar()->size());
    const auto drawn = [&] {
        return (sheet->mask().isEmpty() ? QRegion(sheet->rect()) : sheet->mask()).translated(sheet->mapTo(root, QPoint()));
    };
    EXPECT_TRUE(root->topBar()->isVisible());
    EXPECT_FALSE(drawn().intersects(header)) << "the sheet covers the header";
    const QRect across(sheet->mapTo(root, QPoint()), sheet->size());
    EXPECT_TRUE(across.left() >= 0 && across.right() <= root->rect().right()) << "the sheet runs out of the window";
    for (const QLabel* line : sheet->findChildren<QLabel*>()) {
        const QRect at(line->mapTo(root, QPoint()), line->size());
        EXPECT_LE(at.right(), across.right()) << line->text().toStdString();
        if (line->hasHeightForWidth()) {
            EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "cut: " << line->text().toStdString();
        }
    }
    const QRect headerStrip = strip(window);
    expectShownOnOutput(window, placed, name + QStringLiteral("-welcome"), scale, headerStrip);
    const QWidget* button = sheet->primaryButton();
    for (int notch = 0; notch < 20 && !root->rect().contains(QRect(button->mapTo(root, QPoint()), button->size())); ++notch) {
        const QPointF middle = QRectF(root->rect()).center();
        QWheelEvent down(middle, root->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(root->sheetHost(), &down);
    }
    const QRect reached(button->mapTo(root, QPoint()), button->size());
    EXPECT_TRUE(root->rect().contains(reached) && !reached.intersects(header)) << "the sheet's button lies at " << reached.y();
    EXPECT_FALSE(drawn().intersects(header)) << "scrolled, the sheet covers the header";
    expectShownOnOutput(window, placed, name + QStringLiteral("-welcome-end"), scale, headerStrip);
    OnboardingSheetState::shared().setPresented(false);
    ASSERT_EVENTUALLY(!root->sheetHost()->isVisible(), kHungMs);
}

class MainWindowArrangedBySway : public ::testing::TestWithParam<Arrangement> {};

// The main window as sway arranges it: it takes the size sway gives (however narrow the tile), shows whole on the output, and
// every control of its header is whole and in reach, shown or in the menu beside the logo, which
// also offers the tray's menu; the welcome sheet lies under the header and scrolls there to its
// button. Each state is pictured as the output shows it.
TEST_P(MainWindowArrangedBySway, EveryHeaderControlIsInReachAndTheWelcomeSheetLeavesTheHeader)
{
    const Arrangement& arrangement = GetParam();
    if (ranAsChildOnSway({.lines = {}, .stockBackground = true, .stockBorders = true}))
        return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const int scale = arrangement.scale;
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("disable")}));
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("resolution"),
        QStringLiteral("%1x%2").arg(kLaptop.width() * scale).arg(kLaptop.height() * scale), QStringLiteral("scale"),
        QString::number(scale)}));
    ASSERT_EVENTUALLY(QGuiApplication::primaryScreen()->size() == kLaptop, kHungMs);
    // Made before the window, so that the window's connection hears of the pointer first.
    WaylandTestPointer pointer(qEnvironmentVariable("WAYLAND_DISPLAY"));
    ASSERT_TRUE(pointer.isReady()) << "the compositor makes no virtual pointers";
    // Sway draws the pointer into what it shows: it rests on the bar, away from the window and
    // from any window it would give the focus to, while the window is pictured.
    const auto pointerAside = [&pointer] { return pointer.moveTo(QPoint(kLaptop.width() / 2, 1), kLaptop); };
    ASSERT_TRUE(pointerAside());
    const ReturningUserShell shell;
    QMenu trayMenu;
    trayMenu.addAction(QStringLiteral("Quit"));

    FirstWindow first;
    MainWindow* window = first.show();
    ASSERT_TRUE(window) << "the first window never showed";
    window->setWindowMenu(&trayMenu);
    auto* root = qobject_cast<AppRootView*>(window->rootView());
    ASSERT_TRUE(root);
    // Library, whose page shows at once and stands still while sway arranges the window: Home's
    // start-up screen keeps the header away a while, and its videos move between the output's
    // picture and the window's own.
    root->setSelectedTab(AppTab::Library);
    // The root view's least size, the header at its most compact, is within every tile here. The
    // window holds none on Wayland: Qt would keep it no smaller, cut in a narrower tile.
    const QSize least = root->minimumSizeHint();
    EXPECT_TRUE(window->windowHandle()->minimumSize().isNull());
    EXPECT_LE(least.width(), 320);

    const auto tree = [] { return askSway(QStringLiteral("get_tree")).object(); };
    // Sway asks the size the window has, and shows a frame the window drew at that size: what
    // either asked last has come to rest. Sway takes a floating window's size from the frames it
    // draws, so a frame of an earlier size still on its way (one a loaded machine drew late) would
    // undo a resize asked before it arrives.
    const auto atRest = [&] {
        const std::optional<QRect> shown = windowInSway(tree());
        return shown && shown->size() == window->size() && showsWhatItDraws(*window, *shown, scale);
    };
    std::optional<QJsonObject> node;
    ASSERT_EVENTUALLY((node = ownNodeInSway(tree())) && atRest(), kHungMs) << "sway never showed the window";
    const QString criteria = QStringLiteral("[con_id=%1]").arg(node->value(QStringLiteral("id")).toInteger());
    // Another program's window, tiled beside.
    QWidget other;
    if (arrangement.floating) {
        ASSERT_TRUE(HeadlessSway::swaymsg({criteria, QStringLiteral("floating"), QStringLiteral("enable")}));
        ASSERT_EVENTUALLY((node = ownNodeInSway(tree())) && node->value(QStringLiteral("type")) == QStringLiteral("floating_con") && atRest(),
            kHungMs);
    } else {
        other.setWindowTitle(kOtherWindow);
        other.show();
        ASSERT_EVENTUALLY(ownNodeInSway(tree(), true) && (node = ownNodeInSway(tree())) && atRest(), kHungMs) << "sway never tiled the other window";
    }
    // Sway sizes the container: the window's own area, its border and, floating, its title bar.
    const QRect frame = rectOf(*node);
    const QRect inside = boxOf(node->value(QStringLiteral("window_rect")).toObject());
    const int titleBar = boxOf(node->value(QStringLiteral("deco_rect")).toObject()).height();
    const auto resizeTo = [&](QSize size) {
        QStringList command{criteria, QStringLiteral("resize"), QStringLiteral("set"), QStringLiteral("width"),
            QString::number(size.width() + frame.width() - inside.width()), QStringLiteral("px")};
        if (arrangement.floating)
            command << QStringLiteral("height") << QString::number(size.height() + frame.height() - inside.height() + titleBar)
                    << QStringLiteral("px");
        return HeadlessSway::swaymsg(command);
    };
    ASSERT_TRUE(resizeTo(arrangement.size));
    std::optional<QRect> placed;
    const auto given = [&] {
        placed = windowInSway(tree());
        return placed && placed->width() == arrangement.size.width()
            && (!arrangement.floating || placed->height() == arrangement.size.height());
    };
    // A frame of the earlier size still on its way when sway resized a floating window makes sway
    // take that size back: once the window rests at a size other than the one asked, the resize
    // is asked again.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (given())
            return atRest();
        if (atRest())
            resizeTo(arrangement.size);
        return false;
    }, kHungMs)) << "sway gave " << (placed ? placed->width() : 0) << "x" << (placed ? placed->height() : 0) << ", the window is "
                 << window->width() << "x" << window->height();

    ASSERT_EVENTUALLY(root->topBar()->isVisible() && root->topBar()->presentation() == 1, kHungMs);
    expectEveryHeaderControlInReach(*root, &trayMenu);
    const QString name = QStringLiteral("wayland-%1").arg(QLatin1String(arrangement.name));
    expectShownOnOutput(*window, *placed, name, scale, strip(*window));
    ASSERT_NO_FATAL_FAILURE(expectTheMenuOpensFromItsButton(*window, *placed, pointer, trayMenu, name, scale));
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_TRUE(pointerAside());
    ASSERT_NO_FATAL_FAILURE(expectTheWelcomeSheetUnderTheHeader(*window, *placed, name, scale));
    delete window;
}

INSTANTIATE_TEST_SUITE_P(Desktops, MainWindowOnXvfb, ::testing::ValuesIn(kDesktops),
    [](const ::testing::TestParamInfo<Desktop>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

INSTANTIATE_TEST_SUITE_P(Changes, MainWindowScaleOnX11, ::testing::ValuesIn(kX11ScaleChanges),
    [](const ::testing::TestParamInfo<X11ScaleChange>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

INSTANTIATE_TEST_SUITE_P(Arrangements, MainWindowArrangedBySway, ::testing::ValuesIn(kArrangements),
    [](const ::testing::TestParamInfo<Arrangement>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

} // namespace
