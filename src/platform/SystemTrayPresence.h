#pragma once

#include <QDBusConnection>
#include <QObject>

// Whether the desktop shows a tray the application's item can sit in, followed while the
// program runs: an X11 tray announces itself to Qt's X connection (its selection taken or let
// go), which passes it on; a tray spoken to over D-Bus is a name on the session bus. Both are
// heard as they happen, never looked for on a timer, and each is checked against the tray Qt
// itself would use (QSystemTrayIcon::isSystemTrayAvailable): only a real change is told.
// GUI thread.
class SystemTrayPresence : public QObject {
    Q_OBJECT

public:
    // The session bus's tray watcher, and the X connection's tray on X11.
    explicit SystemTrayPresence(QObject* parent = nullptr);
    SystemTrayPresence(QDBusConnection bus, QObject* parent = nullptr);

    bool isAvailable() const { return available_; }

Q_SIGNALS:
    // A tray started or ended.
    void availableChanged(bool available);

private Q_SLOTS:
    void recheck();

private:
    bool available_;
};
