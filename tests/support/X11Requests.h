#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <memory>

struct xcb_connection_t;

// The few X requests the tests' own X clients share (their stacking readers, windows of other
// programs, a window manager), each on a connection of the client's own.
namespace X11Requests {

// A reply of libxcb's, freed with the object.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A connection to `display` (as DISPLAY gives it, ":3"), and the root window of its screen in
// `root`; check it with xcb_connection_has_error, and end it with xcb_disconnect.
xcb_connection_t* connect(const QString& display, quint32* root);
quint32 atom(xcb_connection_t* connection, const char* name);
// Whether the window is mapped with its parents and draws (not input-only).
bool shows(xcb_connection_t* connection, quint32 window);
// The window's children, bottom to top.
QList<quint32> childrenOf(xcb_connection_t* connection, quint32 window);
// The child of the root window that holds the window: itself, or a window manager's frame.
quint32 topLevelOf(xcb_connection_t* connection, quint32 window);

} // namespace X11Requests
