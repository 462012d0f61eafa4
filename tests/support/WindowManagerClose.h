#pragma once

#include <QString>
#include <QtGlobal>

// Asks an X11 window to close as a window manager's close button does: the WM_DELETE_WINDOW
// message of the window's protocols, from a client of its own on `display` (":3"). False when
// the server could not be reached.
bool askToCloseAsWindowManager(const QString& display, quintptr window);
