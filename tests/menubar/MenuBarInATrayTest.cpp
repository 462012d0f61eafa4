/*
 * Checks the status item in a real XEmbed tray, once per panel colour. The parent test starts an
 * Xvfb display and a trayer panel tinted with the parameter's colour. It then reruns this test
 * program in a child process on that display, filtered to the child fixture, with variables that
 * mark the child and name the panel. The child fixture waits in SetUp until Qt's tray window is
 * visible and the icon has a geometry. Its two tests check that closing the windows leaves the
 * icon in the tray, and that the icon's pixels differ clearly in lightness from the panel.
 */
#include "menubar/MenuBarFixture.h"
#include "support/Eventually.h"
#include "support/ReviewPicture.h"
#include "support/TrayerPanel.h"
#include "support/XvfbServer.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "menubar/StatusItem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// Both fixtures test for this variable, so the parent's test skips in the child and the child's
// tests skip in a plain run.
constexpr char kChildVariable[] = "QUORVELLE_TRAY_CHILD";
constexpr char kPanelVariable[] = "QUORVELLE_TRAY_PANEL";
// Each of the child's polls (docking in SetUp, contrast in one test) may take up to this long
// before it fails.
constexpr int kWaitMs = 20'000;

struct Panel {
    const char* name;
    const char* tint; // trayer's panel colour
};

// The item in a real XEmbed tray: trayer on Xvfb, with a panel of the parameter's colour. The
// tray's half runs in a child process of this test program, on that display.
class MenuBarInATray : public ::testing::TestWithParam<Panel> {};

TEST_P(MenuBarInATray, KeepsItsIconAndStandsOutOnThePanel)
{
    // The child's filter names only the child fixture, but this guard still keeps a child from
    // starting another display and tray of its own.
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "inside the child run";
    if (!XvfbServer::isInstalled() || !TrayerPanel::isInstalled())
        GTEST_SKIP() << "needs Xvfb and trayer (scripts/setup installs them)";
    XvfbServer display{{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")}};
    ASSERT_TRUE(display.isRunning());
    QProcessEnvironment environment = display.environment();

    // Trayer gets the display's environment so its panel opens on Xvfb. Waiting for it before the
    // child starts means a tray exists when the child's icon looks for one.
    TrayerPanel trayer(environment, QString::fromLatin1(GetParam().tint));
    ASSERT_TRUE(trayer.waitUntilUp());

    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(kPanelVariable), QString::fromLatin1(GetParam().name));
    // The child must use the X server, whatever platform the parent process was started with.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    // With the channels merged, one readAll() gathers stdout and stderr for the failure message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    startTestChild(child, environment, QStringLiteral("MenuBarInATrayChild.*"));
    // SetUp runs once per child test (2 × 20 s) and the contrast poll adds up to 20 s more, so the
    // 120 s cap leaves room beyond those 60 s.
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 alone would also pass if every child test skipped, so the output must
    // report both tests as passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << output.toStdString();
}

// Each row's name becomes the test's suffix, so the two runs show as .../light and .../dark.
INSTANTIATE_TEST_SUITE_P(Panels, MenuBarInATray, ::testing::Values(Panel{"light", "0xf0f0f0"}, Panel{"dark", "0x202020"}),
    [](const ::testing::TestParamInfo<Panel>& row) { return std::string(row.param.name); });

class MenuBarInATrayChild : public MenuBarFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs inside MenuBarInATray only";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Until the icon docks, its geometry is empty. A timeout here fails both child tests
        // before their bodies run.
        ASSERT_TRUE(QTest::qWaitFor([this] { return trayWindow() && !icon()->geometry().isEmpty(); }, kWaitMs))
            << "the icon never docked in the tray";
    }

    QSystemTrayIcon* icon() const { return manager_->statusItem().trayIcon(); }
    // The window Qt docks into an XEmbed tray.
    static QWidget* trayWindow()
    {
        // Returns the first visible top-level widget that inherits QSystemTrayIconSys, the window
        // Qt docks into the tray. It returns null before docking or once that window is hidden.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows)
            if (window->inherits("QSystemTrayIconSys") && window->isVisible())
                return window;
        return nullptr;
    }
    // What the screen shows in the icon's slot.
    QImage slot() const
    {
        const QRect item = icon()->geometry();
        // Window 0 is the screen's root window, so this captures what the tray actually shows at
        // the icon's global rectangle rather than the icon's own rendering.
        return QGuiApplication::primaryScreen()->grabWindow(0, item.x(), item.y(), item.width(), item.height()).toImage();
    }
    // How far the picture's own pixels are from the panel (its corners) in lightness; 0 when
    // nothing but panel shows.
    double contrast() const
    {
        const QImage shown = slot();
        // The top-left pixel is taken as the panel's colour, which assumes the icon's picture does
        // not reach that corner.
        const QColor panel = shown.pixelColor(0, 0);
        double sum = 0;
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // Pixels within 0.05 lightness of the panel count as panel and are left out of the
                // average. For example, with a panel at 0.94, a pixel at 0.30 adds 0.64 to the
                // sum.
                if (std::abs(pixel.lightnessF() - panel.lightnessF()) < 0.05)
                    continue;
                sum += std::abs(pixel.lightnessF() - panel.lightnessF());
                ++count;
            }
        }
        // Fewer than 20 differing pixels reads as 0, so a few stray edge pixels do not pass for a
        // picture. Otherwise the result is the mean difference of the differing pixels only.
        return count < 20 ? 0 : sum / count;
    }
};

TEST_F(MenuBarInATrayChild, ClosingTheWindowsLeavesTheTrayIcon)
{
    struct Action {
        const char* name;
        std::function<void()> run;
    };
    // Each of the two actions must hide the normal windows without hiding the tray's window.
    const QList<Action> actions{{"Clear RAM", [this] { manager_->clearRAM(); }},
                                {"the login launch's hide", [] { AppWindows::orderOutNormalWindows(); }}};
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        // Closing may delete it.
        const QPointer<MainWindow> window = new MainWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kExposeMs));
        action.run();
        settle();
        EXPECT_TRUE(!window || !window->isVisible());
        // trayWindow() requires visibility, so a hidden tray window makes this fail.
        EXPECT_TRUE(trayWindow()) << "the tray icon was hidden with the windows";
        delete window;
    }
}

TEST_F(MenuBarInATrayChild, ThePictureStandsOutOnThePanel)
{
    const QString panel = qEnvironmentVariable(kPanelVariable);
    // Polled because the icon may paint after it docks. The failure message calls contrast() again
    // to report the last value.
    EXPECT_TRUE(QTest::qWaitFor([this] { return contrast() > 0.4; }, kWaitMs))
        << "on the " << panel.toStdString() << " panel the picture differs by " << contrast();
    // Scaled to 88×88 so the saved review picture has a fixed size whatever the slot's size.
    keepReviewPicture(slot().scaled(88, 88), QStringLiteral("menubar-screenshots"), QStringLiteral("tray-") + panel);
}

} // namespace
