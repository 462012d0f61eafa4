#include "platform/SystemTrayPresence.h"

#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {
// The name a tray host speaking the StatusNotifier protocol keeps on the session bus.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

SystemTrayPresence::SystemTrayPresence(QObject* parent) : SystemTrayPresence(QDBusConnection::sessionBus(), parent) {}

SystemTrayPresence::SystemTrayPresence(QDBusConnection bus, QObject* parent)
    : QObject(parent), available_(QSystemTrayIcon::isSystemTrayAvailable())
{
    // Asking Qt above made its X connection watch the tray's selection; it tells through its
    // native interface, by a signal of the X platform's own that only a name can reach. The
    // interface's class is Qt's private one, whose first and only base is QObject.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(recheck()));
    }
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &SystemTrayPresence::recheck);
    }
}

void SystemTrayPresence::recheck()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == available_)
        return;
    available_ = available;
    Q_EMIT availableChanged(available);
}
