#include "support/X11Stacking.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A program's window lies at most this deep under the root window: a frame, the frame's inner
// window, the program's window.
constexpr int kDeepest = 3;

QList<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

bool shows(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Round trip: the server has handled every request sent before, and sent every event they caused.
void sync(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
} // namespace

X11Stacking::X11Stacking(const QString& display)
{
    int screenNumber = 0;
    connection_ = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    sync(connection_);
}

X11Stacking::~X11Stacking() { xcb_disconnect(connection_); }

bool X11Stacking::isConnected() const { return xcb_connection_has_error(connection_) == 0; }

bool X11Stacking::areBelowEveryOther(const QList<quint32>& windows)
{
    QList<xcb_window_t> ours;
    for (const quint32 window : windows) {
        if (!shows(connection_, window))
            return false;
        ours.append(topLevelOf(window));
    }
    // Bottom to top: every top-level that shows, until the last of ours, is one of ours.
    QList<xcb_window_t> stack = childrenOf(connection_, root_);
    stack.removeIf([this](xcb_window_t window) { return !shows(connection_, window); });
    const qsizetype lowestOther = std::find_if(stack.cbegin(), stack.cend(), [&](xcb_window_t window) { return !ours.contains(window); }) - stack.cbegin();
    return std::all_of(ours.cbegin(), ours.cend(), [&](xcb_window_t window) {
        const qsizetype at = stack.indexOf(window);
        return at >= 0 && at < lowestOther;
    });
}

int X11Stacking::shownAbove(quint32 window)
{
    const QList<xcb_window_t> stack = childrenOf(connection_, root_);
    const qsizetype at = stack.indexOf(topLevelOf(window));
    if (at < 0)
        return 0;
    return int(std::count_if(stack.cbegin() + at + 1, stack.cend(), [this](xcb_window_t above) { return shows(connection_, above); }));
}

QList<quint32> X11Stacking::desktopWindows()
{
    QList<quint32> found;
    QList<xcb_window_t> level = childrenOf(connection_, root_);
    for (int depth = 0; depth < kDeepest && !level.isEmpty(); ++depth) {
        QList<xcb_window_t> next;
        for (const xcb_window_t window : level) {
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

bool X11Stacking::areRightAboveTheDesktop(const QList<quint32>& windows)
{
    QList<xcb_window_t> ours;
    for (const quint32 window : windows) {
        if (!shows(connection_, window))
            return false;
        ours.append(topLevelOf(window));
    }
    QList<xcb_window_t> stack = childrenOf(connection_, root_);
    stack.removeIf([this](xcb_window_t window) { return !shows(connection_, window); });
    // Up to the lowest window that is neither ours nor the desktop's: the desktop's, then ours.
    qsizetype oursSeen = 0;
    for (const xcb_window_t window : stack) {
        if (ours.contains(window))
            ++oursSeen;
        else if (!holdsDesktop(window))
            break;
        else if (oursSeen > 0)
            return false;
    }
    return oursSeen == ours.size();
}

bool X11Stacking::holdsDesktop(quint32 window, int depth)
{
    if (!shows(connection_, window))
        return false;
    if (isDesktop(window))
        return true;
    const QList<xcb_window_t> children = depth + 1 < kDeepest ? childrenOf(connection_, window) : QList<xcb_window_t>();
    return std::any_of(children.cbegin(), children.cend(), [&](xcb_window_t child) { return holdsDesktop(child, depth + 1); });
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
    const auto* end = types + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(types, end, desktop) != end;
}

int X11Stacking::restacksHeard()
{
    readRestacks();
    return int(restacks_.size());
}

void X11Stacking::forgetRestacks()
{
    sync(connection_);
    readRestacks();
    restacks_.clear();
}

bool X11Stacking::wasRestacked(quint32 window, bool toBottom)
{
    readRestacks();
    return restacks_.contains(std::pair<quint32, bool>(topLevelOf(window), toBottom));
}

void X11Stacking::readRestacks()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            restacks_.append({configure->window, configure->above_sibling == XCB_WINDOW_NONE});
        }
        std::free(event);
    }
}

quint32 X11Stacking::topLevelOf(quint32 window)
{
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}
