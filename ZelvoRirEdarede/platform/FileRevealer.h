#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace zelvo::app {

// Shows a file selected in the desktop's file manager.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString& path) = 0;

    // The desktop's, unless a test installed another.
    static FileRevealer& shared();
    static void setShared(FileRevealer* revealer);
};

// Asks the file manager over the session bus (org.freedesktop.FileManager1 ShowItems); when no file
// manager answers, opens the containing folder with the desktop's default handler instead. Never
// blocks the caller.
class DesktopFileRevealer : public QObject, public FileRevealer {
    Q_OBJECT

public:
    using OpenFolder = std::function<bool(const QUrl& folder)>;

    // Without an opener, the folder goes to the desktop's default handler.
    explicit DesktopFileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {},
        QObject* parent = nullptr);

    void reveal(const QString& path) override;

signals:
    // After each request: whether the file manager took it, else whether the folder opened.
    void revealed(const QString& path, bool byFileManager, bool ok);

private:
    void openContainingFolder(const QString& path);

    QDBusConnection m_bus;
    OpenFolder m_openFolder;
};

} // namespace zelvo::app
