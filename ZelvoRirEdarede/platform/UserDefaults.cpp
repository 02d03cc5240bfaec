/*
 * Keeps small keyed values behind one interface, either in an INI file through QSettings or in a
 * map in memory. standard() answers with the store given to setStandard() while there is one, else
 * with a file store made on first need. The file store syncs after each write and removal, so
 * callers need no save step.
 */
#include "platform/UserDefaults.h"

#include "store/AppPaths.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace zelvo::app {

namespace {

UserDefaults* replacement = nullptr;

} // namespace

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid() || !stored.canConvert<QByteArray>())
        return std::nullopt;
    return stored.toByteArray();
}

UserDefaults& UserDefaults::standard()
{
    if (replacement)
        return *replacement;
    // Made on the first call without a replacement and never deleted. The path is chosen then, so
    // a later switch of capture mode does not move the store.
    static FileUserDefaults* own = new FileUserDefaults(FileUserDefaults::standardPath());
    return *own;
}

void UserDefaults::setStandard(UserDefaults* defaults)
{
    // The pointer is kept but not owned: the caller must keep the store alive until it is replaced
    // or reset with null.
    replacement = defaults;
}

FileUserDefaults::FileUserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

FileUserDefaults::~FileUserDefaults() = default;

QString FileUserDefaults::standardPath()
{
    // Capture mode keeps what it remembers inside its sandbox data folder.
    if (AppPaths::isCaptureMode())
        return QString::fromStdString((AppPaths::dataDirectory() / "user-defaults.conf").string());
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + u'/' + QLatin1String(AppPaths::folderName) + QStringLiteral("/user-defaults.conf");
}

QString FileUserDefaults::filePath() const
{
    return m_settings->fileName();
}

QVariant FileUserDefaults::value(const QString& key) const
{
    return m_settings->value(key);
}

void FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void FileUserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

QVariant MemoryUserDefaults::value(const QString& key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

} // namespace zelvo::app
