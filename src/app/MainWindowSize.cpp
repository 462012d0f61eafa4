#include "app/MainWindowSize.h"

#include "platform/ScreenInfo.h"
#include "platform/Screens.h"

#include <algorithm>
#include <cmath>

QSize MainWindowSize::forScreen(const std::optional<ScreenInfo>& mainScreen, const QMargins& decorations)
{
    if (!mainScreen)
        return {1600, 1000};
    // A narrow display (a portrait one, a small one) bounds the height too, through the width.
    const QRect area = mainScreen->visibleGeometry.marginsRemoved(decorations);
    const double usual = std::min({0.8 * area.height(), 1000.0, 0.8 * area.width() / 1.6});
    // A small display gets the smallest window whose page leaves its toasts room clear of its
    // controls, or as much of it as its usable area holds.
    const double height = std::max(usual, std::min({double(kSmallest.height()), double(area.height()), area.width() / 1.6}));
    const double width = std::min(1.6 * height, 1600.0);
    return {int(std::lround(width)), int(std::lround(height))};
}

QSize MainWindowSize::current(const QMargins& decorations) { return forScreen(Screens::shared().mainScreen(), decorations); }
