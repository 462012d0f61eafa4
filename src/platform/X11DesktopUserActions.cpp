/*
 * Watches property changes on desktop clients and on the windows they name for the user's time,
 * and tells which event reports a new user time. watch and listenTo select property-change events
 * on this connection and add windows to watched_. isUserAction filters events against that list
 * and follows a newly named user-time window. forget drops a window from the list.
 */
#include "platform/X11DesktopUserActions.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
} // namespace

X11DesktopUserActions::X11DesktopUserActions(xcb_connection_t* connection) : connection_(connection)
{
    const std::array<const char*, 2> names = {"_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW"};
    std::array<xcb_intern_atom_cookie_t, 2> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(names[i])), names[i]);
    std::array<quint32*, 2> atoms = {&userTimeAtom_, &userTimeWindowAtom_};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr), &std::free);
        *atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}

void X11DesktopUserActions::watch(quint32 client)
{
    // None and windows already watched are skipped, so each client is selected once.
    if (client != XCB_WINDOW_NONE && std::find(watched_.cbegin(), watched_.cend(), client) == watched_.cend())
        listenTo(client);
}

bool X11DesktopUserActions::isUserAction(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client. It is stripped so such events are judged
    // the same way.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    if (std::find(watched_.cbegin(), watched_.cend(), property->window) == watched_.cend())
        return false;
    // A program may name its window for the user's time after it maps.
    if (property->atom == userTimeWindowAtom_)
        listenTo(property->window);
    // Only a new value counts. A deleted user time does not, and neither does naming a user-time
    // window.
    return property->atom == userTimeAtom_ && property->state == XCB_PROPERTY_NEW_VALUE;
}

// Removes every copy of the window from the list.
void X11DesktopUserActions::forget(quint32 window) { std::erase(watched_, window); }

void X11DesktopUserActions::listenTo(quint32 window)
{
    if (std::find(watched_.cbegin(), watched_.cend(), window) == watched_.cend()) {
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Sets this connection's event mask on the window, which leaves other clients' selections
        // on it as they are.
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
        watched_.push_back(window);
    }
    const Reply<xcb_get_property_reply_t> named(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, userTimeWindowAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    // No property, a wrong format or fewer than four bytes means no named window.
    if (!named || named->format != 32 || xcb_get_property_value_length(named.get()) < 4)
        return;
    const xcb_window_t userTimeWindow = *static_cast<const xcb_window_t*>(xcb_get_property_value(named.get()));
    if (userTimeWindow == XCB_WINDOW_NONE || std::find(watched_.cbegin(), watched_.cend(), userTimeWindow) != watched_.cend())
        return;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, userTimeWindow, XCB_CW_EVENT_MASK, &events);
    watched_.push_back(userTimeWindow);
}
