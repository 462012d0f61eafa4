#pragma once

#include <QtGlobal>

#include <unordered_map>
#include <vector>

struct xcb_connection_t;

// Tells which children of the root window hold a window of the desktop type
// (_NET_WM_WINDOW_TYPE_DESKTOP), the one a file manager or a desktop shell draws the desktop's
// background and icons in: the child itself, or the program's window a window manager framed in
// it. Remembers the program's window found in each child until the child is reparented or gone.
class X11DesktopTopLevels {
public:
    explicit X11DesktopTopLevels(xcb_connection_t* connection);

    bool isDesktop(quint32 topLevel);
    // The window the program made: the top-level itself when it names its type or holds no
    // framed window, otherwise the one below it that a window manager marked as managed
    // (WM_STATE) or that names its type.
    quint32 clientOf(quint32 topLevel);
    // The window was reparented or destroyed: what it held is looked for again.
    void forget(quint32 window);

private:
    // The first of the windows that names its type (or, with `orManaged`, that a window manager
    // marked as managed); none.
    quint32 firstNamingType(const std::vector<quint32>& windows, bool orManaged);

    xcb_connection_t* connection_;
    quint32 typeAtom_ = 0;
    quint32 desktopAtom_ = 0;
    quint32 stateAtom_ = 0;
    std::unordered_map<quint32, quint32> clients_;
};
