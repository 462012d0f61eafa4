#pragma once

#include "menubar/TrayWindowControl.h"

#include <QObject>

class MenuBarManager;
class QWidget;

// The main window in the tray's place while no tray shows: every main window offers the tray's
// own menu (a button at the top and a right click), and a close by the user quits as the menu's
// Quit does, asking first about changes the disk refused, since nothing would be left to reach the
// program by. Ctrl+Q, the menu's Quit, works from every main window, with a tray or without. The
// windows follow as a tray starts or ends. GUI thread; owned by the application delegate.
class TrayStandIn : public QObject {
    Q_OBJECT

public:
    TrayStandIn(MenuBarManager& tray, QObject* parent = nullptr);
    ~TrayStandIn() override;

    // What the tray may do to the windows, `windows` with one change: while no tray shows,
    // closing them all (the menu's Clear RAM) brings a fresh main window back at once.
    TrayWindowControl windowControl(TrayWindowControl windows) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool trayShows() const;
    // Gives every main window the menu, or takes it away, as the tray shows.
    void followTray();
    // Gives `window` the menu's Quit (Ctrl+Q) and, while no tray shows, the menu.
    void offerTo(QWidget* window);

    MenuBarManager& tray_;
};
