/*
 * Blocking helpers over one xcb connection: each query sends a request and waits for its reply at
 * once, wraps the reply in Reply so it is freed on return, and turns a failed reply into an empty
 * or neutral result.
 */
#include "support/X11Requests.h"

#include <xcb/xcb.h>

#include <cstring>

namespace X11Requests {

xcb_connection_t* connect(const QString& display, quint32* root)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    *root = XCB_WINDOW_NONE;
    // A refused connection has no setup to read.
    if (xcb_connection_has_error(connection))
        return connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // screenNumber comes from the display string; a number past the last screen leaves root as
    // XCB_WINDOW_NONE.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        *root = screens.data->root;
    return connection;
}

quint32 atom(xcb_connection_t* connection, const char* name)
{
    // only_if_exists is 0, so the server creates the atom if the name is new.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool shows(xcb_connection_t* connection, quint32 window)
{
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

QList<quint32> childrenOf(xcb_connection_t* connection, quint32 window)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return QList<quint32>(children, children + xcb_query_tree_children_length(tree.get()));
}

quint32 topLevelOf(xcb_connection_t* connection, quint32 window)
{
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

} // namespace X11Requests
