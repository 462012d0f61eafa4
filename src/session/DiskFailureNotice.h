#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class DesktopNotifications;
class NotificationManager;
class UserDefaults;

// Tells the user, once per cause and with the reason, that something of theirs could not be
// written to disk: in the window's toast while a window of ours is on screen, else as a desktop
// notification (only the tray runs, and a toast would reach nobody). Where the session runs no
// notification service (stock sway, a bare X session), what the desktop could not show waits
// and is told in the window's toast when the window next shows. What earlier sessions lost is
// not told here: the window's banner tells it until read (LaunchLosses). GUI thread.
class DiskFailureNotice : public QObject {
    Q_OBJECT
public:
    // A toast stays a few seconds a line, long enough to read a short notice and never so long
    // that a long one stays in the way.
    static constexpr double kToastSeconds = 8;
    static constexpr double kSecondsPerLine = 4;
    static constexpr double kLongestSeconds = 30;

    // `windowShown`: whether a window of the application is on screen now.
    DiskFailureNotice(NotificationManager& toast, DesktopNotifications& desktop, std::function<bool()> windowShown,
        QObject* parent = nullptr);

    // Writes of a defaults store (the settings, the login-window picture) that fail are told as
    // "Settings Not Saved"; changes a quit could keep nowhere, as "Changes Not Saved" on the
    // desktop.
    void watch(UserDefaults& defaults);
    // Tells `reason` under `title`, unless this title and reason were told before.
    void tell(const QString& title, const QString& reason);
    // A main window came on screen: what waited for it is told in its toast.
    void windowShown();
    // How long the window's toast shows `message`.
    static double secondsShown(const QString& message);

private:
    struct Waiting {
        QString title;
        QString reason;
    };

    void showInWindow(const QString& title, const QString& message);
    // False when this title and reason were told before.
    bool firstTelling(const QString& title, const QString& reason);

    NotificationManager& toast_;
    DesktopNotifications& desktop_;
    const std::function<bool()> windowShown_;
    QSet<QString> told_;
    // Told while no window showed and no notification service ran, oldest first.
    QList<Waiting> waiting_;
};
