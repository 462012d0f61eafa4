/*
 * Sends desktop notifications as Notify calls to the freedesktop notification service. notifyCall
 * first checks that the service runs or can be started, then builds the message with its hints and
 * icon. notify sends that message without waiting, while notifyBeforeExit blocks for the reply for
 * up to kExitWaitMs. The icon is the one given at construction, or the application's window icon
 * when that one was null.
 */
#include "platform/DBusDesktopNotifications.h"

#include "foundation/ApplicationId.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <QVariantMap>

namespace {
// The service picks its own time-out.
constexpr qint32 kDefaultTimeout = -1;

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, RGBA bytes.
QVariant imageData(const QIcon& icon)
{
    // Converted to RGBA8888 so the bytes match the declared layout: alpha, 8 bits per sample, four
    // channels. The stride sent is bytesPerLine, which may exceed width times four.
    const QImage image = icon.pixmap(DBusDesktopNotifications::kImageSide).toImage().convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument data;
    data.beginStructure();
    data << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine()) << true << qint32(8) << qint32(4)
         << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    data.endStructure();
    return QVariant::fromValue(data);
}
} // namespace

DBusDesktopNotifications::DBusDesktopNotifications() : DBusDesktopNotifications(QDBusConnection::sessionBus()) {}

DBusDesktopNotifications::DBusDesktopNotifications(QDBusConnection bus, QIcon icon) : bus_(std::move(bus)), icon_(std::move(icon)) {}

bool DBusDesktopNotifications::hasService() const
{
    const QDBusConnectionInterface* names = bus_.isConnected() ? bus_.interface() : nullptr;
    if (!names)
        return false;
    // A running owner of the name is enough. Otherwise the service counts as present only if the
    // bus lists it as activatable, and a failed reply to that listing reads as absent.
    if (names->isServiceRegistered(kService).value())
        return true;
    const QDBusReply<QStringList> startable = names->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kService);
}

std::optional<QDBusMessage> DBusDesktopNotifications::notifyCall(const QString& summary, const QString& body) const
{
    if (!hasService())
        return std::nullopt;
    const QIcon icon = icon_.isNull() ? QGuiApplication::windowIcon() : icon_;
    QVariantMap hints{{QStringLiteral("desktop-entry"), ApplicationId::id()}};
    const QString iconName = icon.name();
    // A themed icon travels by name in app_icon alone; pixel data is attached only for a non-null
    // icon with no theme name.
    if (iconName.isEmpty() && !icon.isNull())
        hints.insert(QStringLiteral("image-data"), imageData(icon));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout.
    call << QCoreApplication::applicationName() << quint32(0) << iconName << summary << body << QStringList() << hints
         << kDefaultTimeout;
    call.setAutoStartService(true);
    return call;
}

bool DBusDesktopNotifications::notify(const QString& summary, const QString& body)
{
    const std::optional<QDBusMessage> call = notifyCall(summary, body);
    return call && bus_.send(*call);
}

void DBusDesktopNotifications::notifyBeforeExit(const QString& summary, const QString& body)
{
    // The reply says the service took it. Events are served meanwhile, so a service of this
    // very process (or one the bus starts) can answer.
    if (const std::optional<QDBusMessage> call = notifyCall(summary, body))
        bus_.call(*call, QDBus::BlockWithGui, kExitWaitMs);
}
