#pragma once

// Runs the real application binary headless in a private sandbox (home, runtime, temporary, config
// and data folders in a fresh temporary folder) and reads its life-cycle trace ("zelvo-trace <ms> <event>").

#include "Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>

namespace zelvo::test {

// Gives one run of the binary the folders that capture mode would otherwise share with every other
// run (tests run side by side): the screenshot folder (ZELVO_CAPTURE_DIR), the temporary folder that
// holds the self-check's fixture folder "zelvo-native-capture" (TMPDIR), and a private runtime
// folder that holds its data folder (XDG_RUNTIME_DIR). All three are made under `root`.
inline void useOwnCaptureFolders(QProcessEnvironment& env, const QString& root)
{
    const QDir dir(root);
    for (const char* folder : {"shots", "tmp", "runtime"})
        dir.mkpath(folder);
    // The runtime folder must be private, as a session's is.
    QFile::setPermissions(dir.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("ZELVO_CAPTURE_DIR", dir.filePath("shots"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
}

// A sandbox the application may run in: nothing outside it is read as home or written.
class AppSandbox {
public:
    AppSandbox()
    {
        for (const char* dir : {"home", "config", "data", "state", "cache", "share"})
            QDir().mkpath(path(dir));
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString& name = {}) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }

    // Settings that keep a normal launch off the network: no automatic update checks.
    void writeSettings(const QByteArray& json = R"({"autoCheckUpdates": false, "disclaimerAccepted": true, "disclaimerVersion": 2})")
    {
        QFile file(QDir(path("data")).filePath("settings.json"));
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }

    QProcessEnvironment environment(bool capture) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "ZELVO_DATA_DIR", "ZELVO_CAPTURE",
                                 "ZELVO_E2E", "ZELVO_E2E_GROUPS", "ZELVO_DEMO_HOME", "ZELVO_LANG"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZELVO_TRACE", "1");
        env.insert("LANGUAGE", "zh_CN");
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_DATA_HOME", path("share"));
        env.insert("XDG_STATE_HOME", path("state"));
        env.insert("XDG_CACHE_HOME", path("cache"));
        useOwnCaptureFolders(env, path());
        if (capture) {
            env.insert("ZELVO_CAPTURE", "1");
            env.insert("ZELVO_DEMO_HOME", path("home"));
        } else {
            env.insert("ZELVO_DATA_DIR", path("data"));
        }
        return env;
    }

private:
    QTemporaryDir m_dir;
};

// One run of the application binary.
class AppProcess {
public:
    AppProcess(const QProcessEnvironment& env, const QStringList& args = {})
    {
        m_process.setProcessEnvironment(env);
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QStringLiteral(ZELVO_APP_BINARY), args);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool started() { return m_process.waitForStarted(patienceMs(10000)); }

    // Waits until the trace holds `event`; false when it did not come in time or the process ended.
    bool waitForEvent(const QString& event, int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(patienceMs(timeoutMs));
        while (!events().contains(event)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return events().contains(event);
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    bool waitForExit(int timeoutMs = 60000)
    {
        const bool ended = m_process.waitForFinished(patienceMs(timeoutMs));
        collect();
        return ended;
    }

    void signal(int sig) { ::kill(static_cast<pid_t>(m_process.processId()), sig); }
    qint64 pid() const { return m_process.processId(); }

    // The trace's events so far, in order.
    QStringList events()
    {
        collect();
        QStringList out;
        for (const QString& line : m_err.split(u'\n')) {
            const QStringList parts = line.split(u' ');
            if (parts.size() == 3 && parts[0] == u"zelvo-trace")
                out << parts[2];
        }
        return out;
    }
    QString errorText()
    {
        collect();
        return m_err;
    }
    QString outputText()
    {
        collect();
        return m_out;
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    void collect()
    {
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
    }

    QProcess m_process;
    QString m_err;
    QString m_out;
};

} // namespace zelvo::test
