/*
 * Asks the file manager over D-Bus to select a file and opens the surrounding folder when that
 * fails. reveal() sends the call and returns; the reply arrives later through the event loop and
 * either reports success or leads to openContainingFolder().
 */
#include "platform/FileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include "platform/UrlOpener.h"

#include <QFileInfo>

namespace zelvo::app {

namespace {

// Not owned: whoever installs a revealer keeps it alive until setShared(nullptr) brings the
// desktop one back.
FileRevealer* g_override = nullptr;

constexpr int kCallTimeoutMs = 5000;

} // namespace

FileRevealer& FileRevealer::shared()
{
    if (g_override)
        return *g_override;
    static DesktopFileRevealer desktop;
    return desktop;
}

void FileRevealer::setShared(FileRevealer* revealer) { g_override = revealer; }

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection bus, OpenFolder openFolder, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_openFolder(std::move(openFolder))
{
    // Keeps m_openFolder callable, since openContainingFolder() calls it unchecked.
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { return DesktopUrlOpener().open(folder.toLocalFile()); };
}

void DesktopFileRevealer::reveal(const QString& path)
{
    if (path.isEmpty())
        return;
    // Without a bus the fallback runs at once, so revealed is emitted before reveal() returns.
    if (!m_bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The watcher is a child of this object, so destroying the revealer drops a pending reply.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            openContainingFolder(path);
        else
            emit revealed(path, true, true);
    });
}

void DesktopFileRevealer::openContainingFolder(const QString& path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    const bool ok = m_openFolder(folder);
    emit revealed(path, false, ok);
}

} // namespace zelvo::app
