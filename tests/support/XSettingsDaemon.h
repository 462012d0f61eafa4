#pragma once

#include <QString>

struct xcb_connection_t;

// The XSETTINGS of a settings daemon on a test's X server: it owns screen 0's _XSETTINGS_S0
// selection and publishes Xft/DPI, from which Qt takes the scale of its windows, at start and
// whenever the value changes. Held by a test's parent process for its child's whole run, so the
// child's Qt finds the daemon as it starts; the child changes the value with publishDpi, as the
// daemon does when the user picks another scale.
class XSettingsDaemon {
public:
    XSettingsDaemon(const QString& display, int dpi);
    ~XSettingsDaemon();
    XSettingsDaemon(const XSettingsDaemon&) = delete;
    XSettingsDaemon& operator=(const XSettingsDaemon&) = delete;

    // The selection is the daemon's and the value published.
    bool isRunning() const { return running_; }

    // Publishes `dpi` on `display` in the name of the daemon that owns the selection there: the
    // settings written again under a serial one higher. False without a daemon.
    static bool publishDpi(const QString& display, int dpi);

private:
    xcb_connection_t* connection_ = nullptr;
    bool running_ = false;
};
