/*
 * Runs the self-check from preparing the process to its exit status. prepareProcess empties the
 * data and fixture folders and sets the pixel scale, which has to happen before the application
 * object exists; start then launches one coroutine that walks the script and ends in finish. What
 * may run is decided from an environment map held by the runner, and the groups are found through
 * captureSteps(). They report through check, skip and snapshot, which all print by one route. The
 * functions at the end are tools the groups share: pauses, fixture files and searches in the item
 * tree.
 */
#include "capture/CaptureRunner.h"

#include "capture/CaptureGroups.h"
#include "capture/CapturePlan.h"
#include "capture/UIChecks.h"
#include "kit/ThemeManager.h"
#include "model/AppModel.h"
#include "shell/WindowCoordinator.h"
#include "support/QmlMessages.h"

#include "base/FileIO.h"
#include "store/AppPaths.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX leaves the declaration of this null-terminated array to the program.
extern char** environ;

namespace zelvo::app {

namespace {

// Beyond this the bitmaps of a full window no longer fit in memory; such a scale leaves the default.
constexpr double kMaxCaptureScale = 8.0;
// Size of one fixture file; 5 of them hold 120,000 bytes.
constexpr size_t kFixtureFileBytes = 24'000;

// Strips only spaces and tabs, so a line break stays. Text made of nothing else becomes empty.
QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Goes to stderr, apart from the check lines on stdout, and is flushed at once because the run
// ends here.
void printRefusal(const std::string& why)
{
    std::fprintf(stderr, "[capture] 拒绝运行自检：%s\n", why.c_str());
    std::fflush(stderr);
}

std::string errnoText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// A real folder (not a link) of this user; the reason when it is not.
std::optional<std::string> ownFolderProblem(const std::filesystem::path& path, const struct stat& st)
{
    // Tested first, because a link seen by lstat also fails the folder test and would get the less
    // exact reason.
    if (S_ISLNK(st.st_mode))
        return path.string() + " 是符号链接，不会跟随";
    if (!S_ISDIR(st.st_mode))
        return path.string() + " 不是文件夹";
    if (st.st_uid != ::geteuid())
        return path.string() + " 属于其他用户";
    return std::nullopt;
}

} // namespace

// ---- environment and gate ----

CaptureEnvironment CaptureRunner::processEnvironment()
{
    CaptureEnvironment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        // Split at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c".
        // Entries without a sign or without a name are dropped.
        const qsizetype eq = text.indexOf(u'=');
        if (eq > 0)
            env.emplace(text.left(eq), text.mid(eq + 1));
    }
    return env;
}

CaptureRunner& CaptureRunner::shared()
{
    // The environment is copied once, on first use; variables changed afterwards, such as
    // QT_SCALE_FACTOR, do not show up in it. The object is never deleted.
    static CaptureRunner* instance = new CaptureRunner(processEnvironment());
    return *instance;
}

CaptureRunner::CaptureRunner(CaptureEnvironment env, QObject* parent) : QObject(parent), m_env(std::move(env)) {}

// Tells an unset variable (no value) from one set to nothing (an empty string).
std::optional<QString> CaptureRunner::envValue(const QString& name) const
{
    const auto it = m_env.find(name);
    if (it == m_env.end())
        return std::nullopt;
    return it->second;
}

bool CaptureRunner::isE2E() const
{
    return envValue(QStringLiteral("ZELVO_E2E")) == QStringLiteral("1");
}

// No value means no restriction, while a variable set to nothing gives an empty set that admits no
// group. "core, clean" gives "core" and "clean".
std::optional<std::set<QString>> CaptureRunner::groups() const
{
    const auto value = envValue(QStringLiteral("ZELVO_E2E_GROUPS"));
    if (!value)
        return std::nullopt;
    std::set<QString> names;
    for (const QString& piece : value->split(u',', Qt::SkipEmptyParts))
        names.insert(trimmedOfSpacesAndTabs(piece));
    return names;
}

// With ZELVO_E2E at "1" and no list, all groups but the two long ones are admitted; the list
// "core,fit" then admits just these two. A listed "fit" or "video" does not depend on ZELVO_E2E.
bool CaptureRunner::admits(const QString& group) const
{
    const auto listed = groups();
    // Long walks that a full run leaves out: they run when listed by name.
    if (group == QLatin1String("video") || group == QLatin1String("fit"))
        return listed && listed->contains(group);
    return isE2E() && (!listed || listed->contains(group));
}

std::optional<double> CaptureRunner::captureScale() const
{
    const auto value = envValue(QStringLiteral("ZELVO_CAPTURE_SCALE"));
    if (!value)
        return std::nullopt;
    const QByteArray text = value->toUtf8();
    double scale = 0;
    // The number must fill the whole text: "1.5" is taken, "2x" and " 2" are not. from_chars
    // ignores the locale, so the decimal sign is a point everywhere.
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), scale);
    if (error != std::errc() || end != text.constData() + text.size() || !std::isfinite(scale))
        return std::nullopt;
    // A scale of 1 or less counts as no scale, leaving the display's own in force.
    if (scale <= 1.0 || scale > kMaxCaptureScale)
        return std::nullopt;
    return scale;
}

// Decided on the first call and kept, so all shots of a run land in one folder and the returned
// reference stays valid.
const QString& CaptureRunner::outDir()
{
    if (m_outDir)
        return *m_outDir;
    if (const auto given = envValue(QStringLiteral("ZELVO_CAPTURE_DIR"))) {
        m_outDir = *given;
    } else {
        // Beside the fixtures, in the sandbox folder.
        std::optional<std::string> temporary;
        if (const auto value = envValue(QStringLiteral("TMPDIR")))
            temporary = value->toStdString();
        m_outDir = QString::fromStdString(AppPaths::captureSandbox(temporary).string());
    }
    return *m_outDir;
}

// ---- lines ----

QString CaptureRunner::checkLine(const QString& name, bool passed, const QString& detail)
{
    // A passed check "x" with the detail "y" gives "[e2e] ✔ x — y"; without a detail the dash is
    // left out.
    QString line = QStringLiteral("[e2e] ") + (passed ? u'\u2714' : u'\u2718') + u' ' + name;
    if (!detail.isEmpty())
        line += QStringLiteral(" \u2014 ") + detail;
    return line;
}

QString CaptureRunner::skipLine(const QString& name, const QString& reason)
{
    return QStringLiteral("[e2e] \u25CB ") + name + QStringLiteral(" \u2014 跳过\uFF1A") + reason;
}

// The total is derived from the three counts: 80 passed, 1 failed and 2 skipped make 83.
QString CaptureRunner::summaryLine(int passed, int failed, int skipped)
{
    return QStringLiteral("[capture] 完成 \u00B7 通过 %1 \u00B7 失败 %2 \u00B7 跳过 %3 \u00B7 合计 %4")
        .arg(passed)
        .arg(failed)
        .arg(skipped)
        .arg(passed + failed + skipped);
}

QString CaptureRunner::summaryLine() const
{
    return summaryLine(m_passed, m_failed, m_skipped);
}

// When m_output is set it receives the bytes and the flush wish in place of stdout.
void CaptureRunner::print(const QString& line, bool flush)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (m_output) {
        m_output(bytes, flush);
        return;
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    if (flush)
        std::fflush(stdout);
}

// A failure is only counted and the script goes on. The line is flushed so that it is not lost if
// a later step crashes.
void CaptureRunner::check(const QString& name, bool passed, const QString& detail)
{
    ++(passed ? m_passed : m_failed);
    print(checkLine(name, passed, detail), true);
}

void CaptureRunner::skip(const QString& name, const QString& reason)
{
    // Skipped checks have their own count and are not flushed; the next flushed line carries them
    // out.
    ++m_skipped;
    print(skipLine(name, reason), false);
}

// ---- screenshots ----

QQuickWindow* CaptureRunner::mainWindow() const
{
    // A callable set in m_mainWindow takes precedence over the coordinator's window.
    return m_mainWindow ? m_mainWindow() : WindowCoordinator::shared().mainWindow();
}

// Gives the path of the written picture, or nothing when there is no window, no image, nothing
// visible of the view, or the file cannot be written. Such a failure prints no line and counts as
// no check.
std::optional<QString> CaptureRunner::snapshot(const QString& name, QQuickItem* view)
{
    QQuickWindow* window = view ? view->window() : mainWindow();
    if (!window)
        return std::nullopt;
    // Grabbing polishes, synchronises and renders the scene first, so pending layout is applied.
    QImage image = window->grabWindow();
    if (image.isNull())
        return std::nullopt;
    if (view) {
        // The grabbed image is in device pixels while items use logical units. At ratio 2 an item
        // at (10, 20) sized 100 by 50 is cut out at (20, 40) with 200 by 100 pixels. The rectangle
        // is rounded outwards and clipped to the image.
        const qreal ratio = image.devicePixelRatio();
        const QRectF scene = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        const QRect pixels = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & image.rect();
        if (pixels.isEmpty())
            return std::nullopt;
        image = image.copy(pixels);
    }
    // The theme is part of the name, so the dark and light passes over the same screens do not
    // overwrite each other.
    const QString shot = name + u'-' + (ThemeManager::shared().isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    const QString file = QFileInfo(QDir(outDir()), shot + QStringLiteral(".png")).absoluteFilePath();
    // Written whole under a temporary name and then renamed, so a line never names a partial file.
    QSaveFile out(file);
    // Light compression: a full run writes well over a hundred window-sized shots.
    constexpr int kPngQuality = 85;
    // The steps run in this order and stop at the first failure; without commit, QSaveFile drops
    // its temporary file and an earlier picture stays as it was.
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG", kPngQuality) || !out.commit())
        return std::nullopt;
    print(QStringLiteral("[capture] ") + shot + QStringLiteral(" -> ") + file, false);
    return file;
}

// ---- process ----

int CaptureRunner::prepareProcess()
{
    CaptureRunner& runner = shared();
    // A data folder named from outside may hold real settings and logs; the self-check would
    // overwrite them, and emptying it is not ours to do.
    if (const auto given = runner.envValue(QStringLiteral("ZELVO_DATA_DIR")); given && !given->isEmpty()) {
        printRefusal("ZELVO_DATA_DIR 指定的数据目录 " + given->toStdString()
                     + " 不会被清空，自检只在自己的沙盒数据目录里运行；请取消设置 ZELVO_DATA_DIR");
        return 2;
    }
    // Every run starts from empty stores, so a second run passes like the first.
    if (const auto refused = emptyCaptureDataFolder(AppPaths::dataDirectory())) {
        printRefusal(*refused);
        return 2;
    }
    if (const auto refused = prepareFixtureRoot(captureFixtureRoot())) {
        printRefusal(*refused);
        return 2;
    }
    // The pixel scale must be known before the application object reads the screens.
    if (const auto scale = runner.captureScale())
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale, 'g', 17));
    return 0;
}

void CaptureRunner::start()
{
    // A second call does nothing, so the script cannot run twice over the same counters.
    if (m_started)
        return;
    m_started = true;
    // QSaveFile does not create missing folders, so the output folder has to exist before the
    // first shot.
    QDir().mkpath(outDir());
    // The runner is passed as a parameter because parameters are copied into the coroutine's
    // frame; a capture would be gone with the temporary lambda after the first suspension.
    [](CaptureRunner* runner) -> Task<> {
        co_await pauseOnMain(1.5);
        co_await runner->run();
        runner->finish();
    }(this);
}

void CaptureRunner::finish()
{
    // Every warning or error of QML or Qt Quick the process printed fails the run.
    const QStringList problems = QmlMessages::noted();
    // Has to come before the summary and the exit status so that both count it. It is one extra
    // check however many messages there were, and only the first 5 are quoted.
    if (!problems.isEmpty())
        check(QStringLiteral("qml-problems"), false,
              QString::number(problems.size()) + QStringLiteral(": ") + problems.mid(0, 5).join(QStringLiteral(" | ")));
    print(summaryLine(), true);
    const int status = exitStatus();
    if (m_exit)
        m_exit(status);
    else
        QCoreApplication::exit(status);
}

// ---- the script ----

Task<bool> CaptureRunner::runStep(const QString& name)
{
    for (const CaptureStep& step : captureSteps()) {
        if (name == QLatin1String(step.name)) {
            co_await step.run(*this);
            co_return true;
        }
    }
    // False means that no step of this name is built; the caller decides whether that is reported.
    co_return false;
}

bool CaptureRunner::isBuilt(const QString& name)
{
    for (const CaptureStep& step : captureSteps())
        if (name == QLatin1String(step.name))
            return true;
    return false;
}

// The order matters: the disclaimer checks need the untouched stores prepareProcess leaves, the
// core checks need the scan result while the wizard is still open, and the other groups come after
// the main screens were photographed.
Task<> CaptureRunner::run()
{
    AppModel& model = AppModel::shared();

    // A fixed size keeps the shots comparable from run to run.
    if (QQuickWindow* window = mainWindow())
        window->resize(1220, 840);
    co_await pauseOnMain(0.5);
    model.setTheme(ThemeMode::dark);
    co_await pauseOnMain(0.6);

    // The disclaimer gate, always.
    check(QStringLiteral("首次启动弹出免责条款"),
          model.disclaimerOpen() && model.settings().disclaimerVersion < Disclaimer::version);
    // Asked before the disclaimer is accepted; the refusal must also leave the disclaimer open.
    const bool allowed = model.allowOperation();
    check(QStringLiteral("未同意免责条款时清理被拦下"), !allowed && model.disclaimerOpen());
    if (model.disclaimerOpen())
        snapshot(QStringLiteral("main-disclaimer"));
    model.acceptDisclaimer();
    check(QStringLiteral("同意后记下条款版本"), model.settings().disclaimerVersion == Disclaimer::version);
    // Closed so that it does not cover the screens photographed next.
    model.setDisclaimerOpen(false);
    co_await pauseOnMain(0.3);

    if (admits(QStringLiteral("ui")))
        co_await runGroup(QStringLiteral("ui"));

    // A quick junk scan opens the cleanup wizard; its summary stays up for the core checks. The
    // scan waits at its first progress report until the scanning stage is photographed.
    std::promise<void> scanRelease;
    model.cleaning().holdNextRun(scanRelease.get_future().share());
    // The task is kept rather than awaited, which lets the pause and the screenshot happen while
    // the scan is held.
    Task<std::optional<CleanScanResult>> scan = model.cleaning().scanClean(false);
    co_await pauseOnMain(1.2);
    snapshot(QStringLiteral("wizard-1-scanning"));
    // Released before the await: a held scan cannot finish, so awaiting it first would never
    // return.
    scanRelease.set_value();
    co_await scan;
    co_await pauseOnMain(0.5);
    snapshot(QStringLiteral("wizard-2-summary"));

    if (admits(QStringLiteral("core")))
        co_await runGroup(QStringLiteral("core"));

    // The wizard is closed only after the core checks, and the uninstall scan is finished before
    // the main screens are photographed.
    model.cleaning().closeWizard();
    co_await model.uninstaller().scanUninstall();

    for (const ThemeMode theme : {ThemeMode::dark, ThemeMode::light}) {
        model.setTheme(theme);
        co_await pauseOnMain(0.6);
        co_await runStep(QStringLiteral("main-screens"));
    }
    // The loop ends in the light theme, while the remaining groups start from the dark one.
    model.setTheme(ThemeMode::dark);
    co_await pauseOnMain(0.6);

    // The cleaning screenshots are taken even when the clean checks do not run.
    bool cleaned = false;
    if (admits(QStringLiteral("clean")))
        cleaned = co_await runGroup(QStringLiteral("clean"));
    // Reached both when the gate refuses "clean" and when the group is not built, since cleaned
    // stays false in either case.
    if (!cleaned)
        co_await runStep(QStringLiteral("sandbox-clean"));

    for (const char* group : {"uninstall", "tray", "assistant", "files", "theme", "lang", "video", "fit"}) {
        // The gate is asked for each name, so "video" and "fit" stay out unless they are listed.
        if (admits(QLatin1String(group)))
            co_await runGroup(QLatin1String(group));
    }
}

// The name is taken by value so that it lives in this coroutine's frame while runStep, which holds
// a reference to it, is suspended.
Task<bool> CaptureRunner::runGroup(QString name)
{
    const bool ran = co_await runStep(name);
    if (ran)
        co_return true;
    // Not part of this build: its checks are counted as skipped, each with the reason.
    skipUnbuiltGroup(*this, name);
    co_return false;
}

// ---- tools of the check groups ----

delay pauseOnMain(double seconds)
{
    // Written as a negation so that NaN ends up here too, besides zero and negative values.
    if (!(seconds > 0))
        return delay{0};
    // Rounded to whole milliseconds: 0.6 gives 600.
    return delay{int(std::lround(seconds * 1000.0))};
}

std::filesystem::path captureFixtureRoot()
{
    return AppPaths::captureSandbox();
}

// Leaves an empty folder of this user with mode 0700, or returns the reason why not. The path is
// examined before the removal, and again after mkdir through an open descriptor, so the folder
// that was examined is the one whose mode is set.
std::optional<std::string> prepareFixtureRoot(const std::filesystem::path& root)
{
    struct stat st {};
    if (::lstat(root.c_str(), &st) == 0) {
        if (auto problem = ownFolderProblem(root, st))
            return problem;
        // Ours: start afresh. Removal does not follow links inside it.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    } else if (errno != ENOENT) {
        return root.string() + " 无法检查：" + errnoText(errno);
    }
    // An existing folder is accepted here because errors of the removal were ignored; the checks
    // below decide about it.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        return root.string() + " 无法创建：" + errnoText(errno);
    // Whatever stands there now (made by us, left over, or put there meanwhile) must be ours.
    fileio::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        // O_NOFOLLOW and O_DIRECTORY make the open fail on a link or a plain file. Looking at the
        // path once more gives the exact reason instead of the bare system error.
        if (::lstat(root.c_str(), &st) == 0)
            if (auto problem = ownFolderProblem(root, st))
                return problem;
        return root.string() + " 无法打开：" + errnoText(errno);
    }
    if (auto problem = ownFolderProblem(root, st))
        return problem;
    // The mask 07777 covers the set-id and sticky bits as well, so a folder with any bit beyond
    // 0700, or one missing, is corrected.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        return root.string() + " 无法设为仅本用户可用：" + errnoText(errno);
    return std::nullopt;
}

// Empties the folder but keeps the folder itself. Unlike the fixture root, the first entry that
// cannot be removed stops the run, because left-over stores would change what the checks find.
std::optional<std::string> emptyCaptureDataFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt; // made on demand, empty
        return folder.string() + " 无法检查：" + errnoText(errno);
    }
    if (auto problem = ownFolderProblem(folder, st))
        return problem;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
        if (removeError)
            return entry.path().string() + " 无法删除：" + removeError.message();
    }
    // A folder that cannot be opened gives a loop without entries and sets ec, so that failure
    // surfaces here.
    if (ec)
        return folder.string() + " 无法列出：" + ec.message();
    return std::nullopt;
}

std::vector<std::string> makeCaptureFixtures(const QString& name, int count)
{
    return makeCaptureFixtures(captureFixtureRoot(), name, count);
}

std::vector<std::string> makeCaptureFixtures(const std::filesystem::path& root, const QString& name, int count)
{
    // Names are fixed literals of the check groups; anything that could leave the root is refused.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const std::filesystem::path folder = root / name.toStdString();
    std::error_code ignored;
    // Left-overs of an earlier call with the same name go first; otherwise a smaller count would
    // leave old items beside the new ones.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    const std::string content(kFixtureFileBytes, 'a');
    std::vector<std::string> paths;
    // Numbering starts at 1: a count of 3 gives item-1 to item-3, and a count of 0 an empty list.
    for (int i = 1; i <= count; ++i) {
        const std::string path = (folder / ("item-" + std::to_string(i))).string();
        fileio::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd)
            fileio::writeAll(fd.get(), content);
        paths.push_back(path);
    }
    return paths;
}

// Creates the parent folders and replaces an existing file. A size of zero or less leaves the file
// empty.
void writeFilledFile(const std::filesystem::path& path, int64_t bytes, char fill)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(64 * 1024, fill);
    // Writes blocks of 65,536 bytes and a shorter last one: 150,000 bytes become two full blocks
    // and 18,928 bytes. A failed write ends the loop through the stream's state.
    for (int64_t left = bytes; out && left > 0; left -= static_cast<int64_t>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, static_cast<int64_t>(block.size()))));
}

QObject* shownPagePresenter(CaptureRunner& runner, const QString& page, const char* property)
{
    QQuickWindow* window = runner.mainWindow();
    QQuickItem* item = findNamedItem(window ? window->contentItem() : nullptr, page);
    // Null when the page is not found or the property holds no object, so callers have to test the
    // result.
    return item ? item->property(property).value<QObject*>() : nullptr;
}

Task<QObject*> openLaunchItemsTab(CaptureRunner& runner)
{
    // Through the presenter's properties (tabs: apps, leftovers, launch items).
    QObject* presenter = shownPagePresenter(runner, QStringLiteral("page-AppUninstallView"), "presenterObject");
    QObject* launch = presenter ? presenter->property("launch").value<QObject*>() : nullptr;
    // setProperty returns false for a property the presenter does not declare, which also ends in
    // null.
    if (!launch || !presenter->setProperty("tab", 2))
        co_return nullptr;
    // Waits at most 50 times 0.1 s, about 5 seconds, for the list to load; after that the
    // presenter is returned even if loading goes on.
    for (int waited = 0; waited < 50 && launch->property("loading").toBool(); ++waited)
        co_await pauseOnMain(0.1);
    co_return presenter;
}

QList<QQuickItem*> findFlickables(const QList<QQuickItem*>& items)
{
    QList<QQuickItem*> found;
    for (QQuickItem* item : items) {
        if (!item)
            continue;
        // Matched by class name, which includes derived types such as list views. The search does
        // not descend into a match, so only the outermost flickables are returned, in tree order.
        if (item->inherits("QQuickFlickable"))
            found.append(item);
        else
            found.append(findFlickables(item->childItems()));
    }
    return found;
}

bool scrollOverflowingFlickable(QQuickWindow* window)
{
    if (!window || !window->contentItem())
        return false;
    QQuickItem* content = window->contentItem();
    const QList<QQuickItem*> candidates =
        content->inherits("QQuickFlickable") ? QList<QQuickItem*>{content} : findFlickables(content->childItems());
    // Walked from the back because later siblings are drawn above earlier ones at equal z, so
    // content on top is tried first.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        QQuickItem* flickable = *it;
        const qreal contentHeight = flickable->property("contentHeight").toReal();
        // One unit of tolerance keeps rounding from counting as overflow.
        if (contentHeight > flickable->height() + 1) {
            const qreal originY = flickable->property("originY").toReal();
            // Scrolls to the end: content 900 high in a view of 600 with origin 0 is set to 300.
            // originY is added because a list's content need not start at 0.
            flickable->setProperty("contentY", originY + contentHeight - flickable->height());
            return true;
        }
    }
    // Nothing overflowed, so nothing moved and the caller needs no pause.
    return false;
}

} // namespace zelvo::app
