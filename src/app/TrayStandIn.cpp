#include "app/TrayStandIn.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "foundation/Log.h"
#include "menubar/MenuBarManager.h"
#include "menubar/StatusItem.h"
#include "menubar/StatusMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>

TrayStandIn::TrayStandIn(MenuBarManager& tray, TrayWindowControl windows, QObject* parent)
    : QObject(parent), tray_(tray), windows_(std::move(windows))
{
    connect(&tray_.statusItem(), &StatusItem::trayAvailabilityChanged, this, [this] {
        followTray();
        keepInReach();
    });
    // The close reaches the application's filters before the window's own (the presence's
    // among them), which would count it as done. A show, too, whoever shows the window: the
    // launch shows its first window itself, not through the presence. And the quit, which
    // closes the windows on its way.
    qApp->installEventFilter(this);
    followTray();
}

TrayStandIn::~TrayStandIn() = default;

bool TrayStandIn::trayShows() const { return tray_.statusItem().isTrayAvailable(); }

void TrayStandIn::followTray()
{
    const QList<QWidget*> windows = AppWindows::mainWindows();
    for (QWidget* window : windows)
        offerTo(window);
}

void TrayStandIn::offerTo(QWidget* window)
{
    QAction* quit = tray_.menu().quitItem();
    // Its shortcut counts in every window the action is added to.
    if (!window->actions().contains(quit))
        window->addAction(quit);
    if (auto* main = qobject_cast<MainWindow*>(window))
        main->setWindowMenu(trayShows() ? nullptr : tray_.menu().popupMenu());
}

TrayWindowControl TrayStandIn::windowControl()
{
    TrayWindowControl windows = windows_;
    if (!windows.closeAllWindows)
        return windows;
    windows.closeAllWindows = [closeAll = windows.closeAllWindows, standIn = QPointer<TrayStandIn>(this)] {
        if (!standIn) {
            closeAll();
            return;
        }
        const QScopedValueRollback closing(standIn->closingAll_, true);
        closeAll();
    };
    return windows;
}

void TrayStandIn::keepInReach()
{
    if (reachCheckQueued_)
        return;
    reachCheckQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        reachCheckQueued_ = false;
        if (quitting_ || trayShows() || AppWindows::hasShownMainWindow() || !windows_.showMainWindow)
            return;
        logLine(QStringLiteral("ℹ️"), QStringLiteral("TrayStandIn"),
            QStringLiteral("No system tray and no window - showing the main window, the program's only way in"));
        windows_.showMainWindow();
    }, Qt::QueuedConnection);
}

bool TrayStandIn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == qApp) {
        quitting_ = true;
        return false;
    }
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide && event->type() != QEvent::Close)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !AppWindows::isMainWindow(window))
        return false;
    switch (event->type()) {
    case QEvent::Show:
        quitting_ = false;
        offerTo(window);
        return false;
    case QEvent::Hide:
        keepInReach();
        return false;
    default:
        break;
    }
    // Whoever asked for it: a Wayland compositor's close reaches Qt as the program's own would.
    if (closingAll_ || quitting_ || trayShows())
        return false;
    event->ignore();
    // Its question, when changes wait, runs a loop of its own: not inside the close's delivery.
    QMetaObject::invokeMethod(&tray_, &MenuBarManager::quitApp, Qt::QueuedConnection);
    return true;
}
