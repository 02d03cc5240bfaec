#include "platform/Notifications.h"

#include "platform/AppIcon.h"

#include "text/I18n.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace zelvo::app {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// The desktop entry's name, by which the notification server shows the application's name and icon.
constexpr const char* kDesktopEntry = AppIcon::name;

} // namespace

Notifications& Notifications::system()
{
    static DBusNotifications* instance = new DBusNotifications(QDBusConnection::sessionBus());
    return *instance;
}

DBusNotifications::DBusNotifications(QDBusConnection bus) : m_bus(std::move(bus)) {}

void DBusNotifications::authorization(std::function<void(Authorization)> done)
{
    done(m_bus.isConnected() ? Authorization::authorized : Authorization::denied);
}

void DBusNotifications::requestAuthorization(std::function<void(bool)> done)
{
    done(m_bus.isConnected());
}

void DBusNotifications::post(const UserNotification& notification)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kService), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QLatin1String(kDesktopEntry)},
        {QStringLiteral("sound-name"), QStringLiteral("dialog-warning")},
        {QStringLiteral("x-zelvo-identifier"), notification.identifier},
    };
    call << QString::fromStdString(L("钧禾 Zov iz")) << uint(0) << QLatin1String(kDesktopEntry) << notification.title
         << notification.body << QStringList() << hints << int(-1);
    // Fire and forget: the reply (the server's id, or an error when no server runs) is not needed.
    m_bus.asyncCall(call);
}

} // namespace zelvo::app
