#pragma once

#include "support/Task.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace zelvo::app {

// The process environment as the runner saw it when it was created.
using CaptureEnvironment = std::map<QString, QString>;

// Capture mode's self-check: drives the live application through a fixed script and the named
// check groups, prints one line per check and per screenshot, a summary line, and ends the process
// with status 1 when a check failed. Everything runs on the main thread.
class CaptureRunner : public QObject {
    Q_OBJECT

public:
    // Created on first use with a copy of the process environment.
    static CaptureRunner& shared();
    // A runner over a given environment (tests).
    explicit CaptureRunner(CaptureEnvironment env, QObject* parent = nullptr);

    static CaptureEnvironment processEnvironment();

    // Capture mode only, before the application object exists: refuses a data folder given from
    // outside, empties the capture data folder, applies the screenshot scale. Non-zero: the status
    // the process must end with (the reason is printed on standard error).
    static int prepareProcess();

    // Makes the fixture folder and the output folder, then runs the script after 1.5 s and ends the
    // process. Returns at once.
    void start();
    Task<> run();
    // Prints the summary line and ends the process with the run's status.
    void finish();

    const CaptureEnvironment& env() const { return m_env; }
    std::optional<QString> envValue(const QString& name) const;
    // ZELVO_E2E is exactly "1".
    bool isE2E() const;
    // ZELVO_E2E_GROUPS split at commas, trimmed, empty pieces dropped; none when the variable is absent.
    std::optional<std::set<QString>> groups() const;
    // Whether the named group runs now ("video" only when listed by name).
    bool admits(const QString& group) const;
    // ZELVO_CAPTURE_SCALE when it reads as a usable pixel scale above 1.
    std::optional<double> captureScale() const;
    // The screenshot folder, fixed on first use: ZELVO_CAPTURE_DIR, else the sandbox folder of the
    // environment's TMPDIR.
    const QString& outDir();

    void check(const QString& name, bool passed, const QString& detail = {});

    void skip(const QString& name, const QString& reason);
    // Renders `view` (default: the whole main window) into outDir/<name>-<theme>.png. The file's
    // path, or none when there was nothing to draw or the file could not be written.
    std::optional<QString> snapshot(const QString& name, QQuickItem* view = nullptr);

    int passedCount() const { return m_passed; }
    int failedCount() const { return m_failed; }
    int skippedCount() const { return m_skipped; }
    QString summaryLine() const;
    int exitStatus() const { return m_failed > 0 ? 1 : 0; }

    static QString checkLine(const QString& name, bool passed, const QString& detail);
    static QString skipLine(const QString& name, const QString& reason);
    static QString summaryLine(int passed, int failed, int skipped);

    // The window the script drives and photographs: the window coordinator's main window.
    QQuickWindow* mainWindow() const;
    // Another window to drive instead (tests).
    void setMainWindowSource(std::function<QQuickWindow*()> source) { m_mainWindow = std::move(source); }

    // Where the lines go (standard output by default); `flush` marks lines that must not wait.
    using Output = std::function<void(const QByteArray& line, bool flush)>;
    void setOutput(Output output) { m_output = std::move(output); }
    // How the run ends the process (by default it leaves the event loop with the status).
    void setExit(std::function<void(int)> exit) { m_exit = std::move(exit); }

    // Runs a check group or script step by name when it is built; false when it is not.
    Task<bool> runStep(const QString& name);
    static bool isBuilt(const QString& name);
    // A check group admitted by the gate: runs it, or, when it is not built, skips each of its
    // planned checks with the reason. True when it ran.
    Task<bool> runGroup(QString name);

private:
    void print(const QString& line, bool flush);

    CaptureEnvironment m_env;
    std::optional<QString> m_outDir;
    int m_passed = 0;
    int m_failed = 0;
    int m_skipped = 0;
    std::function<QQuickWindow*()> m_mainWindow;
    Output m_output;
    std::function<void(int)> m_exit;
    bool m_started = false;
};

// Waits on the main thread, letting the interface lay out, animate and publish.
delay pauseOnMain(double seconds);

// The sandbox folder the self-check makes its fixtures in (AppPaths::captureSandbox), whatever
// ZELVO_CAPTURE_DIR says.
std::filesystem::path captureFixtureRoot();

// Makes `root` a fresh private folder of this user (mode 0700). A symbolic link, something other
// than a folder, or a folder of another user in its place is refused and left alone. The reason
// when refused.
std::optional<std::string> prepareFixtureRoot(const std::filesystem::path& root);

// Empties the capture data folder (made private when missing). A symbolic link, something other
// than a folder or another user's folder in its place is refused. The reason when refused.
std::optional<std::string> emptyCaptureDataFolder(const std::filesystem::path& folder);

// Recreates <fixture root>/<name> holding `count` files "item-1".. of 24,000 bytes each of "a"; the
// paths in creation order.
std::vector<std::string> makeCaptureFixtures(const QString& name, int count);
std::vector<std::string> makeCaptureFixtures(const std::filesystem::path& root, const QString& name, int count);

// Writes `bytes` bytes of the value `fill` to `path`, making its folders; a failure shows up in the
// checks that read it.
void writeFilledFile(const std::filesystem::path& path, int64_t bytes, char fill);

// The presenter a shown page (its objectName) holds in `property`; the self-check works a page through
// it as the page's own buttons do. None when the page is not shown.
QObject* shownPagePresenter(CaptureRunner& runner, const QString& page, const char* property);

// The uninstall page's launch-items tab, its list loaded (the page must be shown); the page's
// presenter, to set its tab back, or none when the page is not there.
Task<QObject*> openLaunchItemsTab(CaptureRunner& runner);

// The flickables among `items` and their descendants; a flickable is taken whole, not searched.
QList<QQuickItem*> findFlickables(const QList<QQuickItem*>& items);
// Scrolls the last overflowing flickable of the main window to its end; true when it scrolled.
bool scrollOverflowingFlickable(QQuickWindow* window);

} // namespace zelvo::app
