#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// Keeps this program's desktop windows at the bottom of the X server's stack under any window
// manager: one that stacks desktop-type windows itself, one that ignores the type, or none. It
// follows the restacking of the root window's children on an X connection of its own (Qt's
// connection resets the root window's event mask whenever a screen comes) and lowers a desktop
// window's top-level (the manager's frame, where it framed the window) only when another mapped
// window has come to lie below it: a manager that keeps the window at the bottom is never asked
// anything, and a lowering that is refused is not repeated. Costs nothing while no window is
// restacked. One per process, shared by the desktop windows on screen; GUI thread.
class X11BottomKeeper : public QObject {
    Q_OBJECT
public:
    // The one keeper, made on first use and gone with its last holder; null unless Qt runs on
    // X11 and the server takes a connection of its own.
    static std::shared_ptr<X11BottomKeeper> shared();
    ~X11BottomKeeper() override;
    X11BottomKeeper(const X11BottomKeeper&) = delete;
    X11BottomKeeper& operator=(const X11BottomKeeper&) = delete;

    // Keeps the window (an X window id of this program's) below every other from now on, and
    // lowers it at once when something is below it.
    void keep(quint32 window);
    // Leaves the window wherever it is stacked.
    void release(quint32 window);

private:
    struct Kept {
        quint32 window;
        // The child of the root window that holds it: itself, or a window manager's frame.
        quint32 topLevel;
    };

    X11BottomKeeper(xcb_connection_t* connection, quint32 root);
    // Reads every event the server sent, and looks at the stack once when one of them may have
    // put a window below a kept one.
    void readEvents();
    bool mayHaveCovered(const void* event);
    // Lowers each kept window that has a mapped window of another below it; remembers the
    // windows left below them (unmapped or input-only ones), whose mapping or restacking matters.
    void settle();
    quint32 topLevelOf(quint32 window) const;
    bool isKeptTopLevel(quint32 window) const;
    bool isBelowKept(quint32 window) const;

    xcb_connection_t* connection_;
    quint32 root_;
    QSocketNotifier* notifier_;
    std::vector<Kept> kept_;
    std::vector<quint32> belowKept_;
};
