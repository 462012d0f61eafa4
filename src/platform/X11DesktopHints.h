#pragma once

class QWindow;

// Marks a top-level window as the desktop's own background for EWMH window managers, pagers and
// compositing managers: of type desktop, below every other window, on every workspace, left out of
// task bars and pagers, and composited like any other window.
class X11DesktopHints {
public:
    // Call while the window is created but not yet mapped: window managers read these
    // properties when they take a window on. Does nothing unless Qt runs on X11.
    static void apply(QWindow* window);

    // Lowers the window to the bottom of the stack, in order with what Qt sends about it: one not
    // yet mapped maps there, below the windows already on screen. X11BottomKeeper then keeps it
    // in its place: right above the desktop's own windows, below every other.
    static void lower(QWindow* window);
};
