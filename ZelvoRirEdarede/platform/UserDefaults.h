#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace zelvo::app {

// Small values the application remembers for the user outside its data folder (the watchdog's
// alert memory, the main window's frame), by key. Main thread only.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual QVariant value(const QString& key) const = 0;
    // Written through at once, so nothing waits for the process to end.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Raw bytes stored under `key`; none when nothing (or no bytes) is stored there.
    std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& data) { setValue(key, data); }

    // The user's own store: "zelvo-riredarede/user-defaults.conf" in the user's config folder (in
    // capture mode in the sandbox data folder).
    static UserDefaults& standard();
    // Replaces the store `standard()` answers with (tests); null restores the user's own.
    static void setStandard(UserDefaults* defaults);
};

// The store in one settings file.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(const QString& filePath);
    ~FileUserDefaults() override;

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    QString filePath() const;
    // Where the user's own store lives.
    static QString standardPath();

private:
    std::unique_ptr<QSettings> m_settings;
};

// A store in memory (tests).
class MemoryUserDefaults final : public UserDefaults {
public:
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override { m_values[key] = value; }
    void remove(const QString& key) override { m_values.erase(key); }

private:
    std::map<QString, QVariant> m_values;
};

} // namespace zelvo::app
