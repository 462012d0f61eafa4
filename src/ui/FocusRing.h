#pragma once

class QWidget;

#include <Qt>

// The ring a painted control shows while it has the keyboard focus, drawn over its own painting
// inside its edge (a parent may clip what lies outside). Only focus the keyboard moved is shown:
// the first control a window gives the focus as it becomes active wears no ring. GUI thread.
class FocusRing {
public:
    // Whether focus that came for `reason` shows a ring: Tab or Shift+Tab moved it.
    static bool shows(Qt::FocusReason reason) { return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason; }
    // Draws the ring on `control` when it has the focus and `shown`; nothing otherwise. From a
    // paint event.
    static void paint(QWidget& control, bool shown);
    // Whether `key` presses a focused painted control: Space, Return or Enter.
    static bool presses(int key);
};
