#pragma once

#include <QMargins>
#include <QSize>

#include <optional>

struct ScreenInfo;

// The size of the main window, from the main display's usable area W × H (its size minus
// panels): height min(0.8 × H, 1000, 0.8 × W / 1.6), width 1.6 × that height, so the window
// fits the display however narrow; 1600 × 1000 without a display. On a small display that
// makes it smaller than 640 × 400, the smallest window whose pages keep their toasts clear of
// their controls, it is that size, or the most of the usable area that keeps its shape. The
// window manager's frame around the window (`decorations`) takes its room from that area first.
class MainWindowSize {
public:
    static constexpr QSize kSmallest{640, 400};

    static QSize forScreen(const std::optional<ScreenInfo>& mainScreen, const QMargins& decorations = {});
    // From the shared screens, afresh on every call.
    static QSize current(const QMargins& decorations = {});
};
