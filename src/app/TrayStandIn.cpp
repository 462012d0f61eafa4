#include "app/TrayStandIn.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "menubar/MenuBarManager.h"
#include "menubar/StatusItem.h"
#include "menubar/StatusMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>

TrayStandIn::TrayStandIn(MenuBarManager& tray, QObject* parent) : QObject(parent), tray_(tray)
{
    connect(&tray_.statusItem(), &StatusItem::trayAvailabilityChanged, this, &TrayStandIn::followTray);
    // The close reaches the application's filters before the window's own (the presence's
    // among them), which would count it as done. A show, too, whoever shows the window: the
    // launch shows its first window itself, not through the presence.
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
    if (event->type() != QEvent::Show && event->type() != QEvent::Close)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !AppWindows::isMainWindow(window))
        return false;
    if (event->type() == QEvent::Show) {
        offerTo(window);
        return false;
    }
    // Only the user's close (the window manager's button or key): the program's own closes
    // (Clear RAM, a quit) go on as they are.
    if (!event->spontaneous() || trayShows())
        return false;
    event->ignore();
    // Its question, when changes wait, runs a loop of its own: not inside the close's delivery.
    QMetaObject::invokeMethod(&tray_, &MenuBarManager::quitApp, Qt::QueuedConnection);
    return true;
}
