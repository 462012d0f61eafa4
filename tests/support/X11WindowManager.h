#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A window manager on a test's X server, ended with the object: evilwm (which ignores the desktop
// window type and stacks every window as it maps), openbox (which keeps desktop-type windows
// below the others) or xfwm4 (Xfce's, which frames every window it takes on, desktop-type ones
// too, and reads its settings through the session bus of `display`), given the options of its own
// in `options` (xfwm4's compositor on or off).
class X11WindowManager {
public:
    X11WindowManager(const QProcessEnvironment& display, const QString& program, const QStringList& options = {});
    ~X11WindowManager();
    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    static bool isInstalled(const QString& program);
    // The manager announced itself on the root window (a failure is reported as a test failure).
    bool waitUntilUp();

private:
    bool isUp() const;

    QProcessEnvironment display_;
    QProcess manager_;
};
