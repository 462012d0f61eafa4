#pragma once

#include "menubar/TrayWindowControl.h"

#include <QObject>

class MenuBarManager;
class QWidget;

// The main window in the tray's place while no tray shows: every main window offers the tray's
// own menu (a button at the top and a right click), and a close of the window quits as the menu's
// Quit does, asking first about changes the disk refused, however the desktop closes it (an X11
// window manager's close and a Wayland compositor's reach Qt differently). Only the program's own
// closes (Clear RAM, a quit) go on. Ctrl+Q, the menu's Quit, works from every main window, with a
// tray or without. The windows follow as a tray starts or ends, and while no tray shows the
// program always has a main window: one closed while the tray went, or that the tray's end found
// closed, comes back at once. GUI thread; owned by the application delegate.
class TrayStandIn : public QObject {
    Q_OBJECT

public:
    // `windows`: what the shell lets the tray do to its windows.
    TrayStandIn(MenuBarManager& tray, TrayWindowControl windows, QObject* parent = nullptr);
    ~TrayStandIn() override;

    // What the tray may do to the windows: the shell's, whose closing them all (the menu's Clear
    // RAM) closes them as the program's own close.
    TrayWindowControl windowControl();
    bool trayShows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives every main window the menu, or takes it away, as the tray shows.
    void followTray();
    // Gives `window` the menu's Quit (Ctrl+Q) and, while no tray shows, the menu.
    void offerTo(QWidget* window);
    // On the next turn, once a close or a hide has taken effect: shows the main window when
    // nothing else would reach the program (no tray, no main window shown, no quit under way).
    void keepInReach();

    MenuBarManager& tray_;
    const TrayWindowControl windows_;
    // The program closes its windows itself (Clear RAM): those closes go on.
    bool closingAll_ = false;
    // A quit closes the windows on its way: from its start until a main window shows again (a
    // quit a window refused).
    bool quitting_ = false;
    bool reachCheckQueued_ = false;
};
