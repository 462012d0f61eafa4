#pragma once

class QWidget;

// The ring a painted control shows while it has the keyboard focus, drawn over its own painting
// inside its edge (a parent may clip what lies outside). GUI thread, from a paint event.
class FocusRing {
public:
    // Draws the ring on `control` when it has the focus; nothing otherwise.
    static void paint(QWidget& control);
    // Whether `key` presses a focused painted control: Space, Return or Enter.
    static bool presses(int key);
};
