#include "platform/SingleInstance.h"

#include "platform/Folders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelvo::app {

namespace {

constexpr char socketName[] = "com.zelvo.riredarede.instance";
constexpr char lockName[] = "com.zelvo.riredarede.lock";
constexpr QByteArrayView showRequest = "show\n";
constexpr QByteArrayView confirmation = "ok\n";
constexpr qsizetype maxRequestBytes = 64;

// The user id of the process at the other end of a connected local socket; -1 when unknown.
long long peerUid(qintptr fd)
{
    ucred cred {};
    socklen_t size = sizeof cred;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return -1;
    return cred.uid;
}

bool fromThisUser(const QLocalSocket& socket)
{
    return peerUid(socket.socketDescriptor()) == static_cast<long long>(::geteuid());
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::isPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (name.isEmpty() || name[0] != '/' || ::lstat(name.constData(), &before) != 0 || !S_ISDIR(before.st_mode))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == before.st_dev && st.st_ino == before.st_ino
        && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
    ::close(fd);
    return ok;
}

std::optional<QString> SingleInstance::defaultFolder()
{
    const auto absolute = [](const char* name) {
        const QString value = qEnvironmentVariable(name);
        return value.startsWith(u'/') ? value : QString();
    };
    if (const QString runtime = absolute("XDG_RUNTIME_DIR"); !runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;

    // Without a runtime folder, a per-user name under the shared temporary folder. Anyone may
    // create that name first, so it is used only when it is a real folder of ours that nobody else
    // can enter; never a fresh random one, which each copy would make for itself.
    const QString uid = QString::number(::geteuid());
    QString temporary = absolute("TMPDIR");
    if (temporary.isEmpty())
        temporary = QStringLiteral("/tmp");
    const QString shared = QDir(temporary).filePath(QStringLiteral("zelvo-") + uid);
    ::mkdir(QFile::encodeName(shared).constData(), 0700);
    if (isPrivateFolder(shared))
        return shared;

    // Else a fixed folder in the user's own cache folder, which no other user can take.
    QString cache = absolute("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir(QString::fromStdString(platform::Folders::current()->home())).filePath(QStringLiteral(".cache"));
    const QString own = QDir(cache).filePath(QStringLiteral("zelvo-instance-") + uid);
    QDir().mkpath(cache);
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateFolder(own))
        return own;
    return std::nullopt;
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(socketName));
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(lockName));
}

SingleInstance::Claim SingleInstance::claim()
{
    const QByteArray lock = QFile::encodeName(lockPath());
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Claim::unguarded;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Claim::unguarded;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        listen();
        return Claim::primary;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK)
        return Claim::unguarded;

    // The lock holder runs. It takes the lock before it listens, so give a copy that is still
    // starting a moment to open its socket; it runs either way, so this copy ends.
    const QDeadlineTimer deadline(5000);
    while (!sendShowRequest(socketPath(), 1000) && !deadline.hasExpired())
        QThread::msleep(100);
    return Claim::secondary;
}

bool SingleInstance::listen()
{
    if (QFile::encodeName(socketPath()).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return false;
    m_server = new QLocalServer(this);
    // Only the lock holder gets here, so a socket file left behind is stale.
    QLocalServer::removeServer(socketPath());
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    return m_server->listen(socketPath());
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!fromThisUser(*socket)) {
            socket->abort();
            continue;
        }
        const auto onData = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxRequestBytes);
            if (line == showRequest) {
                socket->write(confirmation.data(), confirmation.size());
                socket->flush();
                emit showRequested();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, onData);
        if (socket->bytesAvailable() > 0)
            onData();
    }
}

bool SingleInstance::sendShowRequest(const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs) || !fromThisUser(socket))
        return false;
    socket.write(showRequest.data(), showRequest.size());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    const QDeadlineTimer deadline(timeoutMs);
    while (!reply.contains('\n') && reply.size() < maxRequestBytes && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    return reply == confirmation;
}

} // namespace zelvo::app
