/*
 * Keeps the main window and the application's activation policy in step. Showing sets the regular
 * policy, records in the user defaults that a window was shown this session, starts loading the
 * store in the background and, after a delay, raises a main window that is not closing or builds a
 * new one. Main windows that are found or created get this object as an event filter, so their
 * activation and close events update the dock state. Updates after a close or a window change are
 * deferred by fixed delays. The policy last set is cached, so it is changed only when the desired
 * one differs.
 */
#include "app/MainWindowPresence.h"

#include "app/AppWindows.h"
#include "app/ShellDefaults.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "platform/Screens.h"
#include "state/AppStore.h"
#include "state/NotificationManager.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace {

// Raises the question the user must answer (a modal dialog, the quit's among them) above a main
// window just raised: with no window manager nothing keeps a dialog over its parent, and the
// window shown after it would hide it while it takes every click.
void keepQuestionOnTop()
{
    // The active modal widget is the one Qt sends input to; a hidden one is left where it is.
    QWidget* question = QApplication::activeModalWidget();
    if (!question || !question->isVisible())
        return;
    question->raise();
    question->activateWindow();
}

} // namespace

MainWindowPresence::MainWindowPresence(ActivationPolicy& policy, UserDefaults& defaults, WindowFactory makeWindow,
    ConnectivityProbe probe, QObject* parent)
    : QObject(parent), policy_(policy), defaults_(defaults), makeWindow_(std::move(makeWindow)), probe_(std::move(probe))
{
}

void MainWindowPresence::applyRegularPolicyAtLaunch()
{
    // At launch the policy is set and cached unconditionally, so later updates compare against
    // what was really applied.
    policy_.setPolicy(ActivationPolicy::Policy::Regular);
    currentActivationPolicy_ = ActivationPolicy::Policy::Regular;
}

void MainWindowPresence::updateDockVisibility()
{
    const bool shown = AppWindows::hasShownMainWindow();
    // Regular while a main window is shown, Accessory otherwise; the cache stops repeated
    // setPolicy calls and log lines when nothing changed.
    const auto desired = shown ? ActivationPolicy::Policy::Regular : ActivationPolicy::Policy::Accessory;
    if (desired == currentActivationPolicy_)
        return;
    policy_.setPolicy(desired);
    currentActivationPolicy_ = desired;
    logLine(shown ? QStringLiteral("✅ Main windows exist - showing dock dot (setting to .regular)")
                  : QStringLiteral("❌ All windows closed - hiding dock dot (setting to .accessory)"));
}

void MainWindowPresence::handleWindowDidChange()
{
    attachWindowDelegate();
    // Deferred by kUpdateAfterKeyChangeMs so the dock state is judged after the window change has
    // settled.
    runAfter(kUpdateAfterKeyChangeMs, this, [this] { updateDockVisibility(); });
}

void MainWindowPresence::attachWindowDelegate()
{
    const QList<QWidget*> windows = AppWindows::mainWindows();
    for (QWidget* window : windows)
        attach(window);
}

void MainWindowPresence::attach(QWidget* window)
{
    // Entries for destroyed windows are null and are removed first; a window already in the list
    // is not given the filter twice.
    attached_.removeAll(nullptr);
    if (attached_.contains(window))
        return;
    attached_.append(window);
    window->installEventFilter(this);
}

bool MainWindowPresence::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    logLine(QStringLiteral("🔄 Dock icon clicked - hasVisibleWindows: ") + (hasVisibleWindows ? QStringLiteral("true") : QStringLiteral("false")));
    showMainWindow();
    // Always true: the reopen is handled here by showing the window, whatever hasVisibleWindows
    // says.
    return true;
}

bool MainWindowPresence::applicationShouldTerminateAfterLastWindowClosed()
{
    runAfter(kUpdateAfterCloseMs, this, [this] { updateDockVisibility(); });
    // Returning false keeps the application running with no windows; the dock state is rechecked
    // once the close delay has passed.
    return false;
}

void MainWindowPresence::showMainWindow()
{
    policy_.setPolicy(ActivationPolicy::Policy::Regular);
    defaults_.setBool(ShellDefaults::hasShownWindowThisSession, true);
    defaults_.setBool(ShellDefaults::hiddenDueToLoginLaunch, false);
    // The coroutine holds a QPointer rather than this, so it can outlive the presence; it takes
    // its own copy of the probe.
    launch([self = QPointer<MainWindowPresence>(this), probe = probe_] { return loadStateAfterShowingWindow(self, probe); },
        QStringLiteral("AppDelegate"));
    runAfter(kShowDelayMs, this, [this] { showOrCreateMainWindow(); });
}

void MainWindowPresence::showOrCreateMainWindow()
{
    QWidget* window = nullptr;
    const QList<QWidget*> windows = AppWindows::mainWindows();
    for (QWidget* candidate : windows) {
        // A window that has received Close stays in the main window list until it is deleted; it
        // is skipped so that a window on its way out is not shown, and a new one is made if no
        // other remains.
        if (!isClosing(candidate)) {
            window = candidate;
            break;
        }
    }
    if (!window) {
        createMainWindow();
        return;
    }
    if (window->isMinimized())
        window->showNormal();
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
    keepQuestionOnTop();
    updateDockVisibility();
    // Checked now and again after kUpdateAfterCloseMs.
    runAfter(kUpdateAfterCloseMs, this, [this] { updateDockVisibility(); });
    emit mainWindowShown();
}

TrayWindowControl MainWindowPresence::trayWindowControl()
{
    return TrayWindowControl{
        .showMainWindow =
            [presence = QPointer<MainWindowPresence>(this)] {
                // The tray may outlive the presence; the QPointer turns a late click into nothing.
                if (presence)
                    presence->showMainWindow();
            },
        .closeAllWindows =
            [] {
                const QList<QWidget*> windows = AppWindows::mainWindows();
                for (QWidget* window : windows)
                    window->close();
                // After the main windows are closed, the other normal windows are ordered out.
                AppWindows::orderOutNormalWindows();
            },
        .showsMainWindow = &AppWindows::hasMainWindowOnScreen,
    };
}

QWidget* MainWindowPresence::createMainWindow()
{
    QWidget* window = makeWindow_();
    // No zoom button and no shadow; the size is fixed by the window itself.
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window->setWindowFlag(Qt::NoDropShadowWindowHint, true);
    window->setWindowTitle(QString());
    // Remembers the window built here until it closes.
    manualWindow_ = window;
    attach(window);
    policy_.setPolicy(ActivationPolicy::Policy::Regular);
    // In the middle of the usable area, never out of it: the window fits it, and once framed
    // (MainWindow) keeps its frame within it.
    if (const std::optional<ScreenInfo> screen = Screens::shared().mainScreen()) {
        const QRect visible = screen->visibleGeometry;
        // For example, a usable area of 1920 x 1040 at (0, 0) and a 640 x 400 window give (640,
        // 320); a window larger than the area is pinned to the area's top-left corner by max(0,
        // ...).
        window->move(visible.left() + std::max(0, (visible.width() - window->width()) / 2),
            visible.top() + std::max(0, (visible.height() - window->height()) / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
    keepQuestionOnTop();
    updateDockVisibility();
    emit mainWindowShown();
    return window;
}

bool MainWindowPresence::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    // Always returns false, so the window itself still receives every event, Close included.
    if (!window || !AppWindows::isMainWindow(window))
        return false;
    if (event->type() == QEvent::WindowActivate)
        updateDockVisibility();
    else if (event->type() == QEvent::Close)
        windowWillClose(window);
    return false;
}

void MainWindowPresence::windowWillClose(QWidget* window)
{
    closing_.removeAll(nullptr);
    // Recording the window before it is gone lets showOrCreateMainWindow skip it; null entries
    // from deleted windows are cleared first.
    closing_.append(window);
    if (manualWindow_ == window)
        manualWindow_ = nullptr;
    // By then the closing window is off the screen.
    runAfter(kUpdateAfterCloseMs, this, [this] { updateDockVisibility(); });
}

bool MainWindowPresence::isClosing(const QWidget* window) const
{
    return std::any_of(closing_.begin(), closing_.end(), [window](const QPointer<QWidget>& closing) { return closing == window; });
}

QCoro::Task<> MainWindowPresence::loadStateAfterShowingWindow(QPointer<MainWindowPresence> presence, ConnectivityProbe probe)
{
    AppStore& store = AppStore::shared();
    // Once the store is initialized there is nothing to load, and no connectivity check is made.
    if (store.isInitialized())
        co_return;
    const bool online = co_await probe.checkInternetConnection();
    // The presence may be gone after the await; then neither the toast nor the initialization
    // happens.
    if (!presence)
        co_return;
    if (!online) {
        NotificationManager& toast = NotificationManager::shared();
        toast.setTitle(QString());
        toast.setMessage(tr("Please connect to internet and retry"));
        toast.setThumbnailImage(QImage());
        toast.setProgress(0);
        toast.setShowProgress(false);
        // show() already presents on a later turn; calling it now (rather than queueing it) makes
        // the hide below belong to this toast instead of being dropped as an earlier one's.
        toast.show();
        // The toast is hidden after kOfflineToastSeconds.
        toast.hide(kOfflineToastSeconds);
    }
    // Runs whether or not the probe found a connection.
    co_await AppStore::shared().initializeIfNeeded();
}
