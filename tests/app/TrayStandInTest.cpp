#include "menubar/MenuBarFixture.h"
#include "support/Eventually.h"
#include "support/FullFileSystem.h"
#include "support/HeadlessSway.h"
#include "support/ImageCompare.h"
#include "support/ReviewPicture.h"
#include "support/TrayerPanel.h"
#include "support/WindowManagerClose.h"
#include "support/XvfbServer.h"

#include "app/AppRootView.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "app/MainWindowPresence.h"
#include "app/TrayStandIn.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "menubar/StatusItem.h"
#include "ui/HeaderRow.h"
#include "ui/NavIconButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_TRAY_STAND_IN_CHILD";
const QString kSwayOutput = QStringLiteral("HEADLESS-1");
// How much a question drawn over the window changes the output, at least: it covers a fifth of it.
constexpr double kQuestionDrawn = 4.0;

// Outside the child: runs the case again in a process of its own under `platform` and checks it
// passed. Each case builds whole main windows, whose pages' services are made once per process
// over the services the case installs. True inside the child.
bool inItsOwnProcess(const QProcessEnvironment& environment, const QString& platform = QStringLiteral("offscreen"))
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return true;
    const ChildTestRun run = rerunCurrentTestOn(environment, kChildVariable, 300'000, platform);
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    return false;
}

// Outside the child: runs the case again in a process of its own on an X server of its own,
// where trayer can start a tray.
void runOnAnXServerOfItsOwn()
{
    if (!XvfbServer::isInstalled() || !TrayerPanel::isInstalled())
        GTEST_SKIP() << "needs Xvfb and trayer (scripts/setup installs them)";
    XvfbServer display{{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")}};
    ASSERT_TRUE(display.isRunning());
    inItsOwnProcess(display.environment(), QStringLiteral("xcb"));
}

// The shell's windows as the program makes them (real main windows) beside the tray menu, and the
// stand-in that joins them, as the launch sequence makes it.
class TrayStandInTest : public MenuBarFixture {
protected:
    TrayStandInTest() { manager_->setWindowControl(standIn_.windowControl()); }
    ~TrayStandInTest() override
    {
        for (QWidget* window : AppWindows::mainWindows())
            delete window;
    }

    // Shows the main window as the tray or a second launch does; the window once it is active.
    MainWindow* showWindow()
    {
        QSignalSpy shown(&shell_, &MainWindowPresence::mainWindowShown);
        shell_.showMainWindow();
        if (!shown.wait(kHungMs)) {
            ADD_FAILURE() << "no main window was shown";
            return nullptr;
        }
        auto* window = qobject_cast<MainWindow*>(shell_.manualWindow());
        // The harness's displays are tiny: the window takes the size it has on a laptop's.
        if (window)
            window->setFixedSize(1024, 640);
        if (!window || !QTest::qWaitForWindowActive(window, kExposeMs)) {
            ADD_FAILURE() << "the main window never became active";
            return nullptr;
        }
        return window;
    }
    // The window's menu button, once the top bar shows: on the library tab, since the home page's
    // start-up screen hides the bar until the catalogue has loaded, which it does not here.
    static NavIconButton* menuButton(const MainWindow* window)
    {
        auto* root = qobject_cast<AppRootView*>(window->rootView());
        root->setSelectedTab(AppTab::Library);
        NavIconButton* button = root->menuButton();
        // Laid out too: a button shown a moment ago has its size only once its bar's layout ran.
        // At rest, too: the bar comes down from above when the tab changes.
        const auto shown = [root, button] {
            return button->isVisible() && button->size() == button->sizeHint() && root->topBar()->presentation() == 1;
        };
        if (!QTest::qWaitFor(shown, kHungMs))
            ADD_FAILURE() << "the menu button never showed";
        return button;
    }
    // The close an X11 window manager's button sends.
    static void closeAsTheUserDoes(QWidget* window)
    {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        // Sent past sendEvent(), which would take it for the program's own.
        qApp->notify(window, &close);
    }
    // The close a Wayland compositor sends (its title bar's button, its key): Qt's Wayland
    // platform closes the window as the program's own close() would.
    static void closeAsACompositorDoes(QWidget* window) { window->windowHandle()->close(); }
    bool trayShows() const { return manager_->statusItem().isTrayAvailable(); }

    MainWindowPresence shell_{policy_, defaults_, [] { return new MainWindow(); }};
    TrayStandIn standIn_{*manager_, shell_.trayWindowControl()};
};

// With no tray, the window opens the tray's own menu, from its button and from a right click, and
// the menu's commands work from there.
TEST_F(TrayStandInTest, WithoutATrayTheWindowOpensTheTrayMenu)
{
    if (!inItsOwnProcess(QProcessEnvironment::systemEnvironment()))
        return;
    if (trayShows())
        GTEST_SKIP() << "a tray shows on this display";
    MainWindow* window = showWindow();
    ASSERT_TRUE(window);
    QMenu* menu = manager_->menu().popupMenu();
    EXPECT_EQ(window->windowMenu(), menu);
    NavIconButton* button = menuButton(window);
    ASSERT_TRUE(button->isVisible());

    const struct {
        const char* how;
        std::function<void()> open;
    } ways[] = {
        {"its button", [&] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }},
        {"a right click", [&] {
             QWidget* inside = window->rootView();
             QContextMenuEvent click(QContextMenuEvent::Mouse, inside->rect().center(), inside->mapToGlobal(inside->rect().center()));
             QApplication::sendEvent(inside, &click);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, kExposeMs));
        EXPECT_TRUE(menu->actions().contains(manager_->menu().quitItem()));
        menu->close();
        ASSERT_EVENTUALLY(!menu->isVisible(), kHungMs);
    }

    // Clear RAM closes the windows: a fresh one comes back at once, as nothing else could bring it.
    QSignalSpy shown(&shell_, &MainWindowPresence::mainWindowShown);
    const QPointer<MainWindow> cleared = window;
    manager_->menu().clearRamItem()->trigger();
    ASSERT_TRUE(shown.wait(kHungMs));
    ASSERT_EVENTUALLY(!cleared, kHungMs);
    auto* fresh = qobject_cast<MainWindow*>(shell_.manualWindow());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(fresh->windowMenu(), menu);
    EXPECT_EQ(terminations_, 0);
}

// Every main window gets the menu and Ctrl+Q, whoever shows it: the launch shows its first window
// itself, the tray and a second launch through the presence.
TEST_F(TrayStandInTest, EveryMainWindowGetsTheMenuHoweverItIsShown)
{
    if (!inItsOwnProcess(QProcessEnvironment::systemEnvironment()))
        return;
    if (trayShows())
        GTEST_SKIP() << "a tray shows on this display";
    const struct {
        const char* how;
        std::function<MainWindow*()> show;
    } ways[] = {
        {"by the launch", [] {
             auto* window = new MainWindow();
             window->setFixedSize(1024, 640);
             window->show();
             return QTest::qWaitForWindowActive(window, kExposeMs) ? window : nullptr;
         }},
        {"through the presence", [this] { return showWindow(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        MainWindow* window = way.show();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowMenu(), manager_->menu().popupMenu());
        EXPECT_TRUE(menuButton(window)->isVisible());
        EXPECT_TRUE(window->actions().contains(manager_->menu().quitItem())) << "Ctrl+Q does nothing there";
        delete window;
    }
}

// Every way out the user takes quits as the menu's Quit does (here without a tray): Ctrl+Q, the
// window's close however the desktop sends it, and Quit in the window's menu. The window stays
// until the quit ends the program.
TEST_F(TrayStandInTest, EveryWayOutQuits)
{
    if (!inItsOwnProcess(QProcessEnvironment::systemEnvironment()))
        return;
    if (trayShows())
        GTEST_SKIP() << "a tray shows on this display";
    MainWindow* window = showWindow();
    ASSERT_TRUE(window);
    const struct {
        const char* how;
        std::function<void()> quit;
    } ways[] = {
        {"Ctrl+Q", [&] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); }},
        {"the window manager's close", [&] { closeAsTheUserDoes(window); }},
        {"the compositor's close", [&] { closeAsACompositorDoes(window); }},
        {"Quit in the menu", [&] { window->windowMenu()->actions().last()->trigger(); }},
    };
    int quits = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.quit();
        ASSERT_EVENTUALLY(terminations_ == quits + 1, kHungMs);
        quits = terminations_;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(AppWindows::mainWindows(), QList<QWidget*>{window});
    }
}

// On a real X server with no tray, then with a tray (trayer) started, then ended: the window
// offers the menu only while no tray shows, follows each change as it happens, and a close of
// the window while the tray shows leaves the program in the tray.
TEST_F(TrayStandInTest, TheWindowFollowsTheTrayOnARealXServer)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        return runOnAnXServerOfItsOwn();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_FALSE(trayShows());
    EXPECT_TRUE(log_.contains(QStringLiteral("No system tray available - the menu opens from the main window")));
    MainWindow* window = showWindow();
    ASSERT_TRUE(window);
    NavIconButton* button = menuButton(window);
    ASSERT_TRUE(button->isVisible());

    // The window with its menu open, as the user sees it.
    QMenu* menu = manager_->menu().popupMenu();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, kExposeMs));
    settle();
    const QRect shown = window->frameGeometry().united(menu->geometry());
    ASSERT_EVENTUALLY(menu->isVisible(), kHungMs);
    keepReviewPicture(QGuiApplication::primaryScreen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage(),
        QStringLiteral("ui-screenshots"), QStringLiteral("x11-window-menu-without-tray"));
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(menu->geometry())) << "the menu reaches off the screen";
    menu->close();
    ASSERT_EVENTUALLY(!menu->isVisible(), kHungMs);

    // The window manager's close quits, and the window stays until the program ends.
    const QString display = qEnvironmentVariable("DISPLAY");
    ASSERT_TRUE(askToCloseAsWindowManager(display, window->winId()));
    ASSERT_EVENTUALLY(terminations_ == 1, kHungMs);
    EXPECT_TRUE(window->isVisible());

    {
        TrayerPanel trayer(QProcessEnvironment::systemEnvironment(), QStringLiteral("0x202020"));
        ASSERT_TRUE(trayer.waitUntilUp());
        ASSERT_EVENTUALLY(trayShows() && !button->isVisible(), kHungMs) << "the window kept its menu with a tray";
        EXPECT_EQ(window->windowMenu(), nullptr);
        EXPECT_TRUE(log_.contains(QStringLiteral("System tray available - the menu opens from the tray icon")));
    }
    ASSERT_EVENTUALLY(!trayShows() && button->isVisible(), kHungMs) << "the window never offered the menu once the tray ended";

    // With a tray again, the window's close leaves the program in the tray.
    TrayerPanel trayer(QProcessEnvironment::systemEnvironment(), QStringLiteral("0x202020"));
    ASSERT_TRUE(trayer.waitUntilUp());
    ASSERT_EVENTUALLY(trayShows(), kHungMs);
    const QPointer<MainWindow> closed = window;
    ASSERT_TRUE(askToCloseAsWindowManager(display, window->winId()));
    ASSERT_EVENTUALLY(!closed || !closed->isVisible(), kHungMs);
    EXPECT_EQ(terminations_, 1);
}

// On a real X server with a tray (trayer): the window's close leaves the program in the tray,
// and when the tray then ends, the main window comes back at once, with the tray's menu, since
// nothing else would reach the program.
TEST_F(TrayStandInTest, TheWindowComesBackWhenTheTrayEndsWhileItIsClosed)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        return runOnAnXServerOfItsOwn();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString display = qEnvironmentVariable("DISPLAY");
    {
        TrayerPanel trayer(QProcessEnvironment::systemEnvironment(), QStringLiteral("0x202020"));
        ASSERT_TRUE(trayer.waitUntilUp());
        ASSERT_EVENTUALLY(trayShows(), kHungMs);
        MainWindow* window = showWindow();
        ASSERT_TRUE(window);
        const QPointer<MainWindow> closed = window;
        ASSERT_TRUE(askToCloseAsWindowManager(display, window->winId()));
        ASSERT_EVENTUALLY(!closed, kHungMs) << "the close did not take the window";
        ASSERT_FALSE(AppWindows::hasShownMainWindow());
    }
    ASSERT_EVENTUALLY(!trayShows(), kHungMs);
    MainWindow* back = nullptr;
    ASSERT_EVENTUALLY((back = qobject_cast<MainWindow*>(shell_.manualWindow())) && back->isVisible(), kHungMs)
        << "the program runs on with neither window nor tray";
    EXPECT_TRUE(log_.contains(QStringLiteral("No system tray and no window - showing the main window")));
    back->setFixedSize(1024, 640);
    ASSERT_TRUE(QTest::qWaitForWindowActive(back, kExposeMs));
    EXPECT_EQ(back->windowMenu(), manager_->menu().popupMenu());
    NavIconButton* button = menuButton(back);
    EXPECT_TRUE(button->isVisible());
    settle();
    const QRect shown = back->frameGeometry();
    keepReviewPicture(QGuiApplication::primaryScreen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage(),
        QStringLiteral("ui-screenshots"), QStringLiteral("x11-window-back-after-the-tray-ended"));
    EXPECT_EQ(terminations_, 0);
}

// On sway as a stock session has it (its configuration, title bars and borders, and its bar,
// which holds no tray here), the window closed as sway closes it (its `kill`, what the title
// bar's button and $mod+Shift+q send to the focused window) quits as an X11 window manager's close does, twice: with
// nothing waiting at once; with changes the full disk refused after asking, once "Quit and Lose"
// is chosen. The window stays until the quit ends the program.
TEST_F(TrayStandInTest, TheCompositorsCloseQuitsOnSway)
{
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        // The helper's own borderless windows set aside: sway's default, as a stock session has it.
        HeadlessSway sway({.lines = {QStringLiteral("default_border normal")}});
        if (!sway.isRunning())
            GTEST_SKIP() << sway.failure().toStdString();
        inItsOwnProcess(sway.environment(), QStringLiteral("wayland"));
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_FALSE(trayShows()) << "the bar holds a tray here";
    FullFileSystem disk(8);
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    const Shared<UserDefaults>::Override standard(defaults);

    QSignalSpy shown(&shell_, &MainWindowPresence::mainWindowShown);
    shell_.showMainWindow();
    ASSERT_TRUE(shown.wait(kHungMs));
    auto* window = qobject_cast<MainWindow*>(shell_.manualWindow());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kExposeMs));
    // Exposed is not yet shown: sway lists the window once its first picture came.
    const QString ours = QStringLiteral("[pid=%1]").arg(QCoreApplication::applicationPid());
    const auto focusedBySway = [&ours] {
        QProcess focus;
        focus.start(QStringLiteral("swaymsg"), {ours, QStringLiteral("focus")});
        return focus.waitForFinished(kHungMs) && focus.exitCode() == 0;
    };
    ASSERT_EVENTUALLY(focusedBySway(), kHungMs) << "sway never showed the window";
    const auto closeAsSwayDoes = [] { return HeadlessSway::swaymsg({QStringLiteral("kill")}); };

    ASSERT_TRUE(closeAsSwayDoes());
    ASSERT_EVENTUALLY(terminations_ == 1, kHungMs) << "the close did not quit";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(AppWindows::mainWindows(), QList<QWidget*>{window});

    if (!disk.isTmpfs())
        GTEST_SKIP() << "the question needs a tmpfs of its own (the superuser)";
    leaveChangesTheDiskRefuses(defaults, disk);
    ASSERT_TRUE(defaults.hasUnsavedChanges());
    const QImage before = HeadlessSway::grab(kSwayOutput);
    // The quit shows the main window again before it asks: by then the question runs its loop.
    bool asked = false;
    QObject::connect(&shell_, &MainWindowPresence::mainWindowShown, window, [&asked, &before] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !QTest::qWaitForWindowExposed(box, kExposeMs))
            return;
        asked = true;
        QAbstractButton* lose = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text().startsWith(QStringLiteral("Quit and Lose")))
                lose = button;
        ASSERT_TRUE(lose);
        // The question as sway shows it, once drawn over the window: a Wayland client does not
        // know where its windows are, so the whole output is looked at.
        QImage screen;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            screen = HeadlessSway::grab(kSwayOutput);
            return meanChannelDifference(screen, before) > kQuestionDrawn;
        }, kHungMs)) << "the question was never drawn";
        keepReviewPicture(screen, QStringLiteral("ui-screenshots"), QStringLiteral("sway-close-asks-about-unsaved-changes"));
        QTest::mouseClick(lose, Qt::LeftButton, {}, lose->rect().center());
    });
    ASSERT_TRUE(closeAsSwayDoes());
    ASSERT_EVENTUALLY(terminations_ == 2, kHungMs) << "the close with changes waiting did not quit";
    EXPECT_TRUE(asked) << "quit without asking about the unsaved changes";
    EXPECT_TRUE(window->isVisible());
    disk.free();
}

} // namespace
