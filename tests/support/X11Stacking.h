#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

struct xcb_connection_t;

// How an X server stacks its windows, read on a connection of its own: the root window's children
// bottom to top, each the top-level that holds a program's window (the window itself, or the frame
// a window manager put it in). It also hears where the server puts those top-levels, so a test
// can wait for a restacking it caused before it looks at the outcome.
class X11Stacking {
public:
    // `display` as DISPLAY gives it (":3").
    explicit X11Stacking(const QString& display);
    ~X11Stacking();
    X11Stacking(const X11Stacking&) = delete;
    X11Stacking& operator=(const X11Stacking&) = delete;

    bool isConnected() const;
    // Whether every one of the windows shows and their top-levels lie below every other top-level
    // that shows.
    bool areBelowEveryOther(const QList<quint32>& windows);
    // Whether every one of the windows shows and their top-levels lie above every top-level that
    // holds another program's desktop-type window (the desktop's background and icons) and below
    // every other top-level that shows above them: from the bottom up, the desktop's, ours, then
    // the rest. A window under the highest desktop window is hidden by it: ours lie right above
    // the desktop's all the same.
    bool areRightAboveTheDesktop(const QList<quint32>& windows);
    // How many top-levels that show lie above the window's.
    int shownAbove(quint32 window);
    // The program windows that show and say they are the desktop's (_NET_WM_WINDOW_TYPE_DESKTOP).
    QList<quint32> desktopWindows();

    // How many times the server reported a top-level restacked, moved or resized since the
    // restackings were last forgotten.
    int restacksHeard();
    // Forgets the restackings heard so far.
    void forgetRestacks();
    // The override-redirect windows (menus, tooltips) that show now, mapped by the X client that
    // made the window, of those mapped since this object connected.
    QList<quint32> popupsOf(quint32 window);
    // Where a child of the root window lies; empty when it is gone.
    QRect geometryOf(quint32 topLevel);
    // Whether the server reported the window's top-level since (restacked, moved or resized)
    // right above another window (`toBottom` false) or under every other (`toBottom` true).
    bool wasRestacked(quint32 window, bool toBottom);

private:
    // The windows' top-levels; none unless every one of the windows shows.
    std::optional<QList<quint32>> shownTopLevelsOf(const QList<quint32>& windows);
    // The root window's children that show, bottom to top.
    QList<quint32> shownStack();
    // Whether the window, or one under it that shows, is of the desktop type.
    bool holdsDesktop(quint32 window, int depth = 0);
    bool isDesktop(quint32 window);
    void readEvents();

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    // Each restacked top-level and whether it went to the bottom.
    QList<std::pair<quint32, bool>> restacks_;
    // The override-redirect top-levels that show.
    QList<quint32> popups_;
};
