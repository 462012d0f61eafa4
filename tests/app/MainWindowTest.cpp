#include "support/Eventually.h"
#include "support/ImageCompare.h"
#include "support/HeadlessSway.h"
#include "support/ReviewPicture.h"
#include "support/XvfbServer.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "app/MainWindowPresence.h"
#include "foundation/UserDefaults.h"
#include "platform/ActivationPolicy.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_MAIN_WINDOW_CHILD";
constexpr char kDesktopVariable[] = "QUORVELLE_MAIN_WINDOW_DESKTOP";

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

// What sway answers to `swaymsg -t <what>`, as JSON.
QJsonDocument askSway(const QString& what)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), what});
    swaymsg.waitForFinished(kHungMs);
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
}

QRect rectOf(const QJsonObject& node)
{
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    return {rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(), rect.value(QStringLiteral("width")).toInt(),
        rect.value(QStringLiteral("height")).toInt()};
}

// The node of this process's window in sway's tree, floating or tiled.
std::optional<QJsonObject> ownNodeInSway(const QJsonObject& node)
{
    if (node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid())
        return node;
    for (const QString& children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(children).toArray())
            if (std::optional<QJsonObject> found = ownNodeInSway(child.toObject()))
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
    const QJsonObject inside = node->value(QStringLiteral("window_rect")).toObject();
    return QRect(inside.value(QStringLiteral("x")).toInt(), inside.value(QStringLiteral("y")).toInt(),
        inside.value(QStringLiteral("width")).toInt(), inside.value(QStringLiteral("height")).toInt())
        .translated(rectOf(*node).topLeft());
}

// In the parent, runs the current test again as a child on a sway of `configuration` and says
// so; the child goes on with the test.
bool ranAsChildOnSway(const HeadlessSway::Configuration& configuration)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return false;
    HeadlessSway sway(configuration);
    if (!sway.isRunning()) {
        [&] { GTEST_SKIP() << sway.failure().toStdString(); }();
        return true;
    }
    const ChildTestRun run = rerunCurrentTestOn(sway.environment(), kChildVariable, 300'000, QStringLiteral("wayland"));
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    return true;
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

// The output shows, where sway placed `window`, what the window drew; kept as a picture `name`.
void expectShownOnOutput(MainWindow& window, const QRect& placed, const QString& name)
{
    QImage display;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        display = HeadlessSway::grab(QStringLiteral("HEADLESS-1"));
        return meanChannelDifference(display.copy(placed), window.grab().toImage()) < 12.0;
    }, kHungMs)) << "the window never showed on the output";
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
    const int titleBar = rectOf(node->value(QStringLiteral("deco_rect")).toObject()).height();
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

INSTANTIATE_TEST_SUITE_P(Desktops, MainWindowOnXvfb, ::testing::ValuesIn(kDesktops),
    [](const ::testing::TestParamInfo<Desktop>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

} // namespace
