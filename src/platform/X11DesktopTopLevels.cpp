/*
 * Finds, for a child of the root window, the window its program made and whether that window is of
 * the desktop type. The constructor interns the atoms once. clientOf answers from a cache, or
 * searches the child and up to two levels below it with batched property queries
 * (firstNamingType). isDesktop reads the type list of that client. Each answer stays cached until
 * forget drops it, including the fallback to the top-level itself.
 */
#include "platform/X11DesktopTopLevels.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A framed program window lies at most this deep under the frame: a manager's inner window, then
// the program's window.
constexpr int kDeepest = 2;
// Types a window may name at once (a preferred one and its fallbacks).
constexpr uint32_t kMostTypes = 16;

// Returns the window's children in the server's order, or none when the query fails.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}
} // namespace

X11DesktopTopLevels::X11DesktopTopLevels(xcb_connection_t* connection) : connection_(connection)
{
    // All three requests are sent before any reply is awaited. An atom the server does not return
    // stays XCB_ATOM_NONE.
    const std::array<const char*, 3> names = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP", "WM_STATE"};
    std::array<xcb_intern_atom_cookie_t, 3> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(names[i])), names[i]);
    std::array<quint32*, 3> atoms = {&typeAtom_, &desktopAtom_, &stateAtom_};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr), &std::free);
        *atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}

bool X11DesktopTopLevels::isDesktop(quint32 topLevel)
{
    // Only the first kMostTypes (16) 32-bit items of the client's type list are read and searched.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, clientOf(topLevel), typeAtom_, XCB_ATOM_ATOM, 0, kMostTypes), nullptr),
        &std::free);
    // A missing property comes back with format 0 and counts as not a desktop.
    if (!reply || reply->format != 32)
        return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, four per atom.
    const auto* end = types + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(types, end, desktopAtom_) != end;
}

void X11DesktopTopLevels::forget(quint32 window) { clients_.erase(window); }

quint32 X11DesktopTopLevels::clientOf(quint32 topLevel)
{
    if (const auto known = clients_.find(topLevel); known != clients_.end())
        return known->second;
    quint32 client = topLevel;
    // A top-level that names its own type is its own client. Only otherwise are the windows below
    // it searched.
    if (firstNamingType({topLevel}, false) == XCB_WINDOW_NONE) {
        std::vector<xcb_window_t> level = childrenOf(connection_, topLevel);
        // Depth 0 searches the children and depth 1 the grandchildren. The first level with a
        // match wins, and within it the first window in the server's order.
        for (int depth = 0; depth < kDeepest && !level.empty(); ++depth) {
            if (const xcb_window_t found = firstNamingType(level, true); found != XCB_WINDOW_NONE) {
                client = found;
                break;
            }
            std::vector<xcb_window_t> next;
            for (const xcb_window_t window : level) {
                const std::vector<xcb_window_t> children = childrenOf(connection_, window);
                next.insert(next.end(), children.cbegin(), children.cend());
            }
            level = std::move(next);
        }
    }
    // The answer is cached even when nothing was found, so a frame is searched once until it is
    // forgotten.
    clients_.emplace(topLevel, client);
    return client;
}

quint32 X11DesktopTopLevels::firstNamingType(const std::vector<quint32>& windows, bool orManaged)
{
    // Every question goes out before the first answer is awaited: a manager's frame holds dozens
    // of windows.
    std::vector<xcb_get_property_cookie_t> asked;
    for (const xcb_window_t window : windows) {
        // A length of 0 asks for no data: the reply's type alone tells whether the property
        // exists.
        asked.push_back(xcb_get_property(connection_, 0, window, typeAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        if (orManaged)
            asked.push_back(xcb_get_property(connection_, 0, window, stateAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    quint32 found = XCB_WINDOW_NONE;
    const std::size_t perWindow = orManaged ? 2 : 1;
    // Every reply is read even after a match, so none is left pending. With orManaged there are
    // two cookies per window, so i / 2 maps cookie 3 back to window 1.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, asked[i], nullptr), &std::free);
        if (found == XCB_WINDOW_NONE && reply && reply->type != XCB_ATOM_NONE)
            found = windows[i / perWindow];
    }
    return found;
}
