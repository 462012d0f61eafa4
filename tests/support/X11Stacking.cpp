/*
 * Reads stacking from the X server over a separate connection: the constructor subscribes to
 * substructure notifications on the root, whose events queue unread until a query calls
 * readEvents. Stacking questions read the window tree afresh each call, reduce windows to root
 * children with topLevelOf and ignore any that do not show. restacks_ and popups_ accumulate from
 * events; forgetRestacks clears the first after a round trip.
 */
#include "support/X11Stacking.h"

#include "support/X11Requests.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

using namespace X11Requests;

namespace {
// A program's window lies at most this deep under the root window: a frame, the frame's inner
// window, the program's window.
constexpr int kDeepest = 3;

// Round trip: the server has handled every request sent before, and sent every event they caused.
void sync(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
} // namespace

X11Stacking::X11Stacking(const QString& display)
{
    connection_ = X11Requests::connect(display, &root_);
    if (xcb_connection_has_error(connection_))
        return;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    // The round trip puts the event mask in place before the constructor returns, so no later
    // restack goes unheard.
    sync(connection_);
}

X11Stacking::~X11Stacking() { xcb_disconnect(connection_); }

bool X11Stacking::isConnected() const { return xcb_connection_has_error(connection_) == 0; }

bool X11Stacking::areBelowEveryOther(const QList<quint32>& windows)
{
    const std::optional<QList<quint32>> ours = shownTopLevelsOf(windows);
    if (!ours)
        return false;
    // Bottom to top: every top-level that shows, until the last of ours, is one of ours.
    const QList<quint32> stack = shownStack();
    // Index of the lowest shown top-level that is not ours. Example: stack [A, B, C, D] with ours
    // {A, B} gives 2, and both lie below it; with ours {A, C} it gives 1, and C at 2 fails.
    const qsizetype lowestOther = std::find_if(stack.cbegin(), stack.cend(), [&](quint32 window) { return !ours->contains(window); }) - stack.cbegin();
    return std::all_of(ours->cbegin(), ours->cend(), [&](quint32 window) {
        const qsizetype at = stack.indexOf(window);
        return at >= 0 && at < lowestOther;
    });
}

bool X11Stacking::areRightAboveTheDesktop(const QList<quint32>& windows)
{
    const std::optional<QList<quint32>> ours = shownTopLevelsOf(windows);
    if (!ours)
        return false;
    // Right above the highest of the desktop's windows (what lies under it is hidden by it), ours,
    // then the rest.
    const QList<quint32> stack = shownStack();
    qsizetype above = 0;
    // Scans from the top down and stops at the first foreign top-level holding a desktop window;
    // with none, above stays 0 and ours must start at the bottom.
    for (qsizetype at = stack.size() - 1; at >= 0 && above == 0; --at) {
        if (!ours->contains(stack[at]) && holdsDesktop(stack[at]))
            above = at + 1;
    }
    // Counts ours lying in a row from `above`. Example: stack [D, A, B, X] with D the desktop's
    // and ours {A, B} gives above 1 and oursSeen 2, a match.
    const qsizetype oursSeen = std::find_if(stack.cbegin() + above, stack.cend(), [&](quint32 window) { return !ours->contains(window); })
                               - (stack.cbegin() + above);
    return oursSeen == ours->size();
}

int X11Stacking::shownAbove(quint32 window)
{
    const QList<quint32> stack = childrenOf(connection_, root_);
    // A top-level that is not a child of the root, such as a window that is gone, is not found,
    // and the answer is then 0.
    const qsizetype at = stack.indexOf(topLevelOf(connection_, window));
    if (at < 0)
        return 0;
    return int(std::count_if(stack.cbegin() + at + 1, stack.cend(), [this](quint32 above) { return shows(connection_, above); }));
}

QList<quint32> X11Stacking::desktopWindows()
{
    QList<quint32> found;
    QList<quint32> level = childrenOf(connection_, root_);
    // Breadth-first, one level per round, at most kDeepest levels deep; children of a window that
    // does not show are skipped, since none of them can show.
    for (int depth = 0; depth < kDeepest && !level.isEmpty(); ++depth) {
        QList<quint32> next;
        for (const quint32 window : level) {
            if (!shows(connection_, window))
                continue;
            if (isDesktop(window))
                found.append(window);
            next.append(childrenOf(connection_, window));
        }
        level = next;
    }
    return found;
}

int X11Stacking::restacksHeard()
{
    readEvents();
    return int(restacks_.size());
}

void X11Stacking::forgetRestacks()
{
    // The round trip first brings in every event the server had sent before it, so those are
    // cleared too rather than counted later.
    sync(connection_);
    readEvents();
    restacks_.clear();
}

bool X11Stacking::wasRestacked(quint32 window, bool toBottom)
{
    readEvents();
    // The window is mapped to its current top-level, so a frame's restack counts for the program
    // window it holds.
    return restacks_.contains(std::pair<quint32, bool>(topLevelOf(connection_, window), toBottom));
}

QList<quint32> X11Stacking::popupsOf(quint32 window)
{
    readEvents();
    // Every window of one X client has the client's resource base in its high bits.
    const quint32 mask = xcb_get_setup(connection_)->resource_id_mask;
    QList<quint32> popups;
    for (const quint32 popup : std::as_const(popups_)) {
        if ((popup & ~mask) == (window & ~mask))
            popups.append(popup);
    }
    return popups;
}

QRect X11Stacking::geometryOf(quint32 topLevel)
{
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, topLevel), nullptr),
                                                   &std::free);
    return geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
}

void X11Stacking::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        switch (event->response_type & ~0x80) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // Moves and resizes also send ConfigureNotify, so each is recorded; above_sibling NONE
            // means the window now lies at the bottom.
            restacks_.append({configure->window, configure->above_sibling == XCB_WINDOW_NONE});
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->override_redirect != 0 && !popups_.contains(map->window))
                popups_.append(map->window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            popups_.removeOne(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
            break;
        case XCB_DESTROY_NOTIFY:
            popups_.removeOne(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
        std::free(event);
    }
}

std::optional<QList<quint32>> X11Stacking::shownTopLevelsOf(const QList<quint32>& windows)
{
    QList<quint32> topLevels;
    for (const quint32 window : windows) {
        if (!shows(connection_, window))
            return std::nullopt;
        topLevels.append(topLevelOf(connection_, window));
    }
    return topLevels;
}

QList<quint32> X11Stacking::shownStack()
{
    QList<quint32> stack = childrenOf(connection_, root_);
    stack.removeIf([this](quint32 window) { return !shows(connection_, window); });
    return stack;
}

bool X11Stacking::holdsDesktop(quint32 window, int depth)
{
    if (!shows(connection_, window))
        return false;
    if (isDesktop(window))
        return true;
    // Depth 0 is a root child; children are read only while depth + 1 is below kDeepest, so
    // windows at depths 0, 1 and 2 are checked.
    const QList<quint32> children = depth + 1 < kDeepest ? childrenOf(connection_, window) : QList<quint32>();
    return std::any_of(children.cbegin(), children.cend(), [&](quint32 child) { return holdsDesktop(child, depth + 1); });
}

bool X11Stacking::isDesktop(quint32 window)
{
    const xcb_atom_t type = atom(connection_, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = atom(connection_, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr), &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 counts the 32-bit atoms; at most 16 were
    // requested.
    const auto* end = types + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(types, end, desktop) != end;
}
