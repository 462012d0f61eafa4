#pragma once

#include <QtGlobal>

#include <vector>

struct xcb_connection_t;

// Hears the user press a button or a key in a desktop's own window (the one a file manager draws
// the background and icons in): toolkits write the server time of the user's last such press on
// the program's window, or on the window it names for that (_NET_WM_USER_TIME and
// _NET_WM_USER_TIME_WINDOW), as the user clicks, drags or opens a menu there. A window manager
// raises the desktop's window on such a click; no program that undoes another's restacking
// touches the property.
class X11DesktopUserActions {
public:
    explicit X11DesktopUserActions(xcb_connection_t* connection);

    // Hears the user act in the program's window (the client, not a manager's frame) from now on.
    void watch(quint32 client);
    // Whether the event (one read on the connection) tells of the user acting in a watched window.
    bool isUserAction(const void* event);
    // The window is gone.
    void forget(quint32 window);

private:
    // Told of the window's property changes; watches the window it names for the user's time.
    void listenTo(quint32 window);

    xcb_connection_t* connection_;
    quint32 userTimeAtom_ = 0;
    quint32 userTimeWindowAtom_ = 0;
    // The program windows, and the windows they name for the user's time.
    std::vector<quint32> watched_;
};
