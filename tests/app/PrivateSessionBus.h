/*
 * The constructor writes a configuration into a temporary directory, starts dbus-daemon on it and
 * reads the bus address from its output. Tests then open named connections through connect(),
 * which remembers the names so that the destructor can drop them before it stops the daemon.
 */
#pragma once

// A D-Bus daemon of the test's own: no service activation, gone at the end of the test.

#include "TestEnv.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fstream>

namespace zelvo::test {

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        // The temporary stream closes at the end of its statement, so the configuration is
        // complete on disk before the daemon reads it.
        const auto config = dir / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << dir.path().string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        // With unix:dir the daemon picks the socket's name itself, so its address is known only
        // from the line it prints. Without forking it stays the process that kill() reaches.
        daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()), "--nofork", "--print-address=1"});
        // If the daemon doesn't start or prints nothing within five seconds each, address stays
        // empty.
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        for (const auto& name : names)
            QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QDBusConnection connect(const QString& name)
    {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    TempDir dir;
    QProcess daemon;
    QString address;
    QStringList names;
};

} // namespace zelvo::test
