#pragma once

#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QWidget>

// The application's main window: fixed at MainWindowSize, frame and all once the window manager
// has framed it (and then within the main display's usable area); on Wayland, where the
// compositor sizes and places windows, of that size as asked for and the compositor's once given,
// however narrow (a tiling compositor's tile may be narrower than the root view's least size);
// dark, with an empty title, its whole area given to the
// root container that holds the root view, built when the window first shows. Closing it deletes
// it; the application keeps running in the tray, and showing the main window again builds a new
// one.
// While no tray shows, the window offers the tray's menu: from a button at the top and from a
// right click wherever nothing inside takes it. GUI thread.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The dark area the root view fills.
    QWidget* rootContainer() const { return rootContainer_; }

    // Applies the appearance, the size for the current main display and the title again.
    void configure();
    // The root view, once the window has been shown.
    QWidget* rootView() const { return rootView_; }

    void setVisible(bool visible) override;

    // The menu the window offers; none takes it away.
    void setWindowMenu(QMenu* menu);
    QMenu* windowMenu() const { return windowMenu_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The frame came or changed (the window manager framed the window): the size leaves it room
    // in the usable area, and a frame that reaches out of that area moves into its middle.
    void fitFrame();
    // The size for the main display, the frame included, and a place within its usable area.
    void applySize();
    // The window's pixel ratio changed (X11): its size follows.
    void followScale();

    QWidget* rootContainer_;
    QWidget* rootView_ = nullptr;
    QPointer<QMenu> windowMenu_;
    // The window manager's frame the size was made for.
    QMargins frame_;
    // The pixel ratio the size was made for.
    qreal ratio_ = 0;
};
