#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

namespace zelvo::app {

// Where the desktop's light or dark preference comes from. `changed` may fire for a value that
// did not change; listeners re-read `prefersDark`.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // True for a dark preference, false for light or none; empty when nothing could be read.
    virtual std::optional<bool> prefersDark() const = 0;

signals:
    void changed();
};

// The XDG desktop portal's "color-scheme" setting (0 no preference, 1 dark, 2 light), read once at
// creation and followed through the portal's change signal.
class PortalAppearance : public SystemAppearance {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* colorSchemeKey = "color-scheme";

    // Reads the setting, waiting at most `readTimeoutMs` so a slow portal cannot hold up the
    // start; a late answer still arrives and fires `changed`.
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), int readTimeoutMs = 400,
                              QObject* parent = nullptr);

    std::optional<bool> prefersDark() const override;
    std::optional<uint> colorScheme() const { return m_scheme; }
    bool listening() const { return m_listening; }

    // The number inside a portal value, however deeply it is wrapped in variants.
    static std::optional<uint> unwrapColorScheme(const QVariant& value);

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void takeReply(const QDBusMessage& reply);

    QDBusConnection m_bus;
    std::optional<uint> m_scheme;
    bool m_listening = false;
};

} // namespace zelvo::app
