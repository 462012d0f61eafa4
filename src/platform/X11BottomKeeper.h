#pragma once

#include "platform/X11DesktopTopLevels.h"
#include "platform/X11DesktopUserActions.h"
#include "platform/X11RestackBudget.h"

#include <QObject>

#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

// Keeps this program's desktop windows where a live wallpaper belongs in the X server's stack,
// under any window manager (one that stacks desktop-type windows itself, one that ignores the
// type, or none): right above the desktop's own windows (the desktop-type windows of others, in
// which a file manager or a desktop shell draws the background and icons; the highest of them,
// where a window lies under one) and below every other window above them. It follows the
// restacking of the root window's children on an X connection of its own (Qt's connection resets
// the root window's event mask whenever a screen comes) and restacks a kept window's top-level
// (the manager's frame, where it framed the window) only when the stack puts it elsewhere: a
// manager that already keeps it there is never asked anything. Another program that keeps putting
// its window back where the keeper's restacking left it is given way to after a bounded number of
// rounds (X11RestackBudget), rather than fought, and looked at again later on its own. A desktop's
// window that a window manager raises each time the user clicks it is no such program: the user
// acting there (X11DesktopUserActions) counts as a change of another reason. Costs nothing while
// no window is restacked. One per process, shared by the desktop windows on screen; GUI thread.
class X11BottomKeeper : public QObject {
    Q_OBJECT
public:
    // The one keeper, made on first use and gone with its last holder; null unless Qt runs on
    // X11 and the server takes a connection of its own.
    static std::shared_ptr<X11BottomKeeper> shared();
    ~X11BottomKeeper() override;
    X11BottomKeeper(const X11BottomKeeper&) = delete;
    X11BottomKeeper& operator=(const X11BottomKeeper&) = delete;

    // Keeps the window (an X window id of this program's) in its place from now on, and puts it
    // there at once when it is elsewhere.
    void keep(quint32 window);
    // Leaves the window wherever it is stacked.
    void release(quint32 window);
    // Whether it gave way to another program that kept undoing its restackings, and leaves the
    // stack as it lies until it looks again.
    bool hasGivenWay() const { return budget_.hasGivenWay(); }

private:
    struct Kept {
        quint32 window;
        // The child of the root window that holds it: itself, or a window manager's frame.
        quint32 topLevel;
    };

    X11BottomKeeper(xcb_connection_t* connection, quint32 root);
    // Reads every event the server sent, and looks at the stack once when one of them may have
    // put a kept window out of its place.
    void readEvents();
    // The window whose change (the event) may have put a kept window out of its place; none.
    quint32 causeOf(const void* event);
    // Reads the stack, and restacks each kept window that is out of its place, when the budget
    // allows a round that answers the changes of `causes`. Whether one was out of its place.
    bool settle(const std::vector<quint32>& causes);
    // The budget gave way a while ago: one round, where a kept window is out of its place.
    void lookAgain();
    // Moves the window right above the sibling (none: to the bottom) in stack_; false when it
    // already lay there.
    bool moveInStack(quint32 window, quint32 sibling);
    int indexInStack(quint32 window) const;
    // The highest place in stack_ where a change may concern the kept windows: the higher of the
    // highest kept window and the floor (the top of the stack while there is no floor).
    int concernedUpTo() const;
    quint32 topLevelOf(quint32 window) const;
    bool isKeptTopLevel(quint32 window) const;

    xcb_connection_t* connection_;
    quint32 root_;
    QSocketNotifier* notifier_;
    QTimer* lookAgainTimer_;
    std::vector<Kept> kept_;
    // The root window's children bottom to top, as last read and moved since as events tell.
    std::vector<quint32> stack_;
    // The lowest window on screen, as last read, above the highest of the desktop's own that is
    // neither kept nor the desktop's own: the kept windows belong below it, and what lies under it
    // decides where.
    quint32 floor_ = 0;
    // The restackings asked and not yet reported: a kept top-level and the window it was to lie
    // right above (none: the bottom).
    std::vector<std::pair<quint32, quint32>> asked_;
    X11DesktopTopLevels desktops_;
    X11DesktopUserActions userActions_;
    X11RestackBudget budget_;
};
