#pragma once

#include <QString>

// The desktop's own notifications (the bubbles the session shows), for news that must reach the
// user when no window of ours is on screen. The Linux implementation is
// DBusDesktopNotifications; tests install a fake with Shared<DesktopNotifications>::Override.
// GUI thread.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    static DesktopNotifications& shared();

    // Shows one notification; nothing happens, and nothing fails, without a notification service.
    // False when no service runs to show it (stock sway, a bare X session): the news is the
    // caller's to tell some other way.
    virtual bool notify(const QString& summary, const QString& body) = 0;
    // The same from a process about to end: returns once the service took it, or after a
    // moment, since a notification still queued when the process ends is never shown.
    virtual void notifyBeforeExit(const QString& summary, const QString& body) { notify(summary, body); }
};
