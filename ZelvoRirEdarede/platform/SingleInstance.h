#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

namespace zelvo::app {

// One running copy per user. The first copy holds a lock file and listens on a local socket beside
// it, both in the user's private runtime folder; a later copy asks it to show its window and ends.
// Only connections from this user's own processes are heard.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        primary,   // this copy runs and listens
        secondary, // another copy runs (and was asked to show itself): end this one
        unguarded, // no private folder or socket could be had: this copy runs without the guard
    };

    // `folder` holds the lock and the socket; it must be private to the user.
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder every copy of this user agrees on: $XDG_RUNTIME_DIR when private, else
    // $TMPDIR/zelvo-<uid> when private, else a folder in the user's cache folder; none when no
    // private folder can be had.
    static std::optional<QString> defaultFolder();
    // A real folder (no link) owned by this user with mode 0700.
    static bool isPrivateFolder(const QString& path);

    // Becomes the running copy, or asks the running one to show itself.
    Claim claim();

    QString socketPath() const;
    QString lockPath() const;

    // Sends one request to the copy listening at `socketPath`; true when it confirmed.
    static bool sendShowRequest(const QString& socketPath, int timeoutMs);

signals:
    // Another copy of this user asked this one to bring its window forward.
    void showRequested();

private:
    bool listen();
    void acceptPending();

    QString m_folder;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace zelvo::app
