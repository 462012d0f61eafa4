#pragma once

#include <QtGlobal>

// Qt 6.4's Wayland windows give up on a frame the compositor has not answered within 100 ms and
// may then free that frame's callback while its answer is already queued: libwayland aborts the
// process (wl_proxy_unref) on a busy machine. Waiting as long as the answer takes keeps the
// process alive; a value the user set is kept. Call before the application object is made.
inline void waitForEveryWaylandFrame()
{
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT"))
        qputenv("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT", "600000");
}
