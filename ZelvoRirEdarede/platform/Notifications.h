#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace zelvo::app {

// One notification to deliver at once.
struct UserNotification {
    QString identifier; // unique per notification
    QString title;
    QString body;
};

// The desktop's notification service. Every failure is quiet: a notification that cannot be
// delivered is dropped.
class Notifications {
public:
    enum class Authorization { notDetermined, authorized, denied };

    virtual ~Notifications() = default;

    // Whether notifications may be posted; `done` runs on the main thread.
    virtual void authorization(std::function<void(Authorization)> done) = 0;
    // Asks the user once; `done` receives whether it was granted.
    virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
    // Delivers with the default sound; never waits for the service.
    virtual void post(const UserNotification& notification) = 0;

    // org.freedesktop.Notifications on the session bus.
    static Notifications& system();
};

// The freedesktop.org notification service over D-Bus. The desktop has no permission step: a
// connected bus counts as authorised, a missing one as denied.
class DBusNotifications final : public Notifications {
public:
    explicit DBusNotifications(QDBusConnection bus);

    void authorization(std::function<void(Authorization)> done) override;
    void requestAuthorization(std::function<void(bool granted)> done) override;
    void post(const UserNotification& notification) override;

private:
    QDBusConnection m_bus;
};

} // namespace zelvo::app
