#include "app/TrayStandIn.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "app/MainWindowPresence.h"
#include "menubar/MenuBarManager.h"
#include "menubar/StatusItem.h"
#include "menubar/StatusMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>

TrayStandIn::TrayStandIn(MenuBarManager& tray, MainWindowPresence& presence, QObject* parent) : QObject(parent), tray_(tray)
{
    connect(&presence, &MainWindowPresence::mainWindowShown, this, &TrayStandIn::followTray);
    connect(&tray_.statusItem(), &StatusItem::trayAvailabilityChanged, this, &TrayStandIn::followTray);
    // The close reaches the application's filters before the window's own (the presence's
    // among them), which would count it as done.
    qApp->installEventFilter(this);
    followTray();
}

TrayStandIn::~TrayStandIn() = default;

bool TrayStandIn::trayShows() const { return tray_.statusItem().isTrayAvailable(); }

void TrayStandIn::followTray()
{
    QMenu* menu = trayShows() ? nullptr : tray_.menu().popupMenu();
    QAction* quit = tray_.menu().quitItem();
    const QList<QWidget*> windows = AppWindows::mainWindows();
    for (QWidget* window : windows) {
        // Its shortcut counts in every window the action is added to.
        if (!window->actions().contains(quit))
            window->addAction(quit);
        if (auto* main = qobject_cast<MainWindow*>(window))
            main->setWindowMenu(menu);
    }
}

TrayWindowControl TrayStandIn::windowControl(TrayWindowControl windows) const
{
    if (!windows.closeAllWindows || !windows.showMainWindow)
        return windows;
    windows.closeAllWindows = [closeAll = windows.closeAllWindows, show = windows.showMainWindow,
                                  item = QPointer<StatusItem>(&tray_.statusItem())] {
        closeAll();
        if (item && !item->isTrayAvailable())
            show();
    };
    return windows;
}

bool TrayStandIn::eventFilter(QObject* watched, QEvent* event)
{
    // Only the user's close (the window manager's button or key): the program's own closes
    // (Clear RAM, a quit) go on as they are.
    if (event->type() != QEvent::Close || !event->spontaneous() || trayShows())
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !AppWindows::isMainWindow(window))
        return false;
    event->ignore();
    // Its question, when changes wait, runs a loop of its own: not inside the close's delivery.
    QMetaObject::invokeMethod(&tray_, &MenuBarManager::quitApp, Qt::QueuedConnection);
    return true;
}
