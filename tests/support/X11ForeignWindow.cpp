/*
 * Creates a flat-coloured top-level window on its own xcb connection, sets its window type, and
 * maps it. When asked to keep at the bottom, it watches the root's substructure changes through a
 * socket notifier on the connection's descriptor. After each batch of events, readEvents() finds
 * the window's top-level, which a window manager may have put it inside, and lowers it when a
 * shown window lies below it.
 */
#include "support/X11ForeignWindow.h"

#include "support/X11Requests.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

using namespace X11Requests;

X11ForeignWindow::X11ForeignWindow(const QString& display, Type type, const QRect& geometry, QColor colour, bool keepsAtBottom)
{
    connection_ = X11Requests::connect(display, &root_);
    // On a failed connection the constructor stops here, leaving window_ at 0 and no notifier. The
    // destructor still disconnects.
    if (xcb_connection_has_error(connection_))
        return;
    window_ = xcb_generate_id(connection_);
    // A 24-bit true-colour screen: the pixel is the colour.
    const uint32_t background = colour.rgb() & 0xFFFFFF;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, int16_t(geometry.x()), int16_t(geometry.y()),
                      uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
    const xcb_atom_t windowType = atom(connection_, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t typeName = atom(connection_, type == Type::Desktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, windowType, XCB_ATOM_ATOM, 32, 1, &typeName);
    if (keepsAtBottom) {
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
        // The notifier is also the connection's context, so resetting it ends the connection. This
        // happens in stopKeepingAtBottom() and in the destructor.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    }
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

X11ForeignWindow::~X11ForeignWindow()
{
    // The notifier goes first, so no activation can read from a disconnected connection.
    notifier_.reset();
    xcb_disconnect(connection_);
}

bool X11ForeignWindow::isConnected() const { return xcb_connection_has_error(connection_) == 0; }

void X11ForeignWindow::stopKeepingAtBottom() { notifier_.reset(); }

void X11ForeignWindow::readEvents()
{
    bool changed = false;
    // All queued events are drained and freed, because only whether any came matters.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        changed = true;
        std::free(event);
    }
    if (!changed)
        return;
    const quint32 top = topLevelOf(connection_, window_);
    if (!somethingShowsBelow(top))
        return;
    const uint32_t bottom = XCB_STACK_MODE_BELOW;
    // Below, with no sibling given, puts the top-level at the bottom of the root's stack.
    xcb_configure_window(connection_, top, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    xcb_flush(connection_);
}

bool X11ForeignWindow::somethingShowsBelow(quint32 topLevel)
{
    const QList<quint32> stack = childrenOf(connection_, root_);
    // Only the children listed before topLevel are checked, as those lying below it. When topLevel
    // is not among them, find gives the end and every child is checked.
    return std::any_of(stack.cbegin(), std::find(stack.cbegin(), stack.cend(), topLevel),
                       [this](quint32 below) { return shows(connection_, below); });
}
