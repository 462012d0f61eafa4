#include "support/X11ForeignWindow.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
} // namespace

X11ForeignWindow::X11ForeignWindow(const QString& display, Type type, const QRect& geometry, QColor colour, bool keepsAtBottom)
    : geometry_(geometry), colour_(colour)
{
    int screenNumber = 0;
    connection_ = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    window_ = xcb_generate_id(connection_);
    // A 24-bit true-colour screen: the pixel is the colour.
    const uint32_t background = colour.rgb() & 0xFFFFFF;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, int16_t(geometry.x()), int16_t(geometry.y()),
                      uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screens.data->root_visual, XCB_CW_BACK_PIXEL, &background);
    const xcb_atom_t windowType = atom(connection_, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t typeName = atom(connection_, type == Type::Desktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, windowType, XCB_ATOM_ATOM, 32, 1, &typeName);
    if (keepsAtBottom) {
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    }
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

X11ForeignWindow::~X11ForeignWindow()
{
    notifier_.reset();
    xcb_disconnect(connection_);
}

bool X11ForeignWindow::isConnected() const { return xcb_connection_has_error(connection_) == 0; }

void X11ForeignWindow::readEvents()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        changed = true;
        std::free(event);
    }
    if (!changed)
        return;
    const quint32 top = topLevel();
    if (!somethingShowsBelow(top))
        return;
    const uint32_t bottom = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection_, top, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    xcb_flush(connection_);
}

quint32 X11ForeignWindow::topLevel()
{
    xcb_window_t window = window_;
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

bool X11ForeignWindow::somethingShowsBelow(quint32 topLevel)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr), &std::free);
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    return std::any_of(children, std::find(children, end, topLevel), [this](xcb_window_t below) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, below), nullptr), &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    });
}
