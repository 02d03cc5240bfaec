#include "platform/UrlOpener.h"

#include "base/Spawn.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace zelvo::app {

std::unique_ptr<UrlOpener> UrlOpener::makeDefault()
{
    return std::make_unique<DesktopUrlOpener>();
}

DesktopUrlOpener::DesktopUrlOpener(QStringList programs) : m_programs(std::move(programs)) {}

QStringList DesktopUrlOpener::defaultPrograms()
{
    // Fixed places, never the search path: what runs must not depend on the environment.
    return {QStringLiteral("/usr/bin/xdg-open"), QStringLiteral("/bin/xdg-open"), QStringLiteral("/usr/local/bin/xdg-open"),
            QStringLiteral("/usr/bin/gio"), QStringLiteral("/bin/gio")};
}

QString DesktopUrlOpener::normalized(const QString& target)
{
    if (target.startsWith(u'/'))
        return QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative())
        return {};
    if (scheme == u"file")
        return url.isLocalFile() && url.toLocalFile().startsWith(u'/') ? url.toString(QUrl::FullyEncoded) : QString();
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    return {};
}

bool DesktopUrlOpener::open(const QString& target)
{
    const QString url = normalized(target);
    if (url.isEmpty())
        return false;
    for (const QString& program : m_programs) {
        const QFileInfo info(program);
        if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
            continue;
        // A normalised URL starts with its scheme, so the opener never reads it as an option.
        Spawn::Options options;
        options.program = QFile::encodeName(program).toStdString();
        if (info.fileName() == u"gio")
            options.args.push_back("open");
        options.args.push_back(url.toStdString());
        // Through the one spawner: none of our descriptors, no blocked or ignored signal, and a
        // session of its own, so the handler it starts outlives us.
        return Spawn::startDetached(std::move(options)).ok();
    }
    return false;
}

} // namespace zelvo::app
