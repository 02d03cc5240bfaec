#include "capture/CaptureRunner.h"
#include "platform/AppIcon.h"
#include "shell/AppDelegate.h"
#include "shell/Trace.h"
#include "support/PictureMemory.h"
#include "support/QmlMessages.h"
#include "support/Task.h"

#include "store/AppPaths.h"
#include "store/Settings.h"
#include "text/I18n.h"
#include "update/Version.h"

#include <QApplication>
#include <QByteArrayList>
#include <QDBusConnection>
#include <QQuickWindow>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace zelvo;

std::string headlessHint(const char* program)
{
    return L("没有可用的显示器（DISPLAY 和 WAYLAND_DISPLAY 均未设置）。无界面自检可这样运行：{0}",
             std::string("QT_QPA_PLATFORM=offscreen ZELVO_CAPTURE=1 ZELVO_E2E=1 ZELVO_DEMO_HOME=\"$(mktemp -d)\" ")
                 + program);
}

// Whether the windowing system Qt will pick needs a display server and none is named.
bool displayMissing(int argc, char* argv[])
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0)
            platforms = argv[i + 1];
    for (const QByteArray& entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (!name.isEmpty() && !name.startsWith("xcb") && !name.startsWith("wayland"))
            return false;
    }
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Without a graphics device, OpenGL comes from a software rasteriser (llvmpipe), which compiles
// every shader of the first frames on the render thread while the main thread waits for them:
// over a second before the first frame, and again for each new kind of view. Qt Quick's own
// software renderer draws the same views at once. A renderer the user chose is kept.
bool withoutGraphicsDevice()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().starts_with("renderD"))
            return false;
    return !std::filesystem::exists("/dev/nvidia0", ec);
}

// The command-line options a user may give, with what each does; Qt reads its own ("-platform").
std::string helpText()
{
    struct Line {
        const char* name;
        std::string text;
    };
    const Line options[] = {
        {"--login-item", L("像开机自启那样启动：不打开主窗口，只在托盘中运行")},
        {"--version", L("显示版本号后退出")},
        {"--help", L("显示本帮助后退出")},
        {"-platform NAME", L("使用指定的窗口系统，如 xcb（X11）或 wayland")},
    };
    const Line environment[] = {
        {"ZELVO_CAPTURE=1 ZELVO_E2E=1", L("自检：逐项检查界面并截图，有检查失败时以状态 1 退出")},
        {"ZELVO_DEMO_HOME=DIR", L("自检使用的主文件夹（请用新建的空文件夹）")},
        {"ZELVO_DATA_DIR=DIR", L("数据文件夹，代替默认的文件夹")},
    };
    std::string out = L("用法：{0} [选项]", "zelvo-riredarede") + "\n"
        + L("清理垃圾、查找大文件与重复文件、卸载应用并关注机器健康。") + "\n\n" + L("选项：") + "\n";
    const auto add = [&out](const Line& line) {
        std::string name = std::string("  ") + line.name;
        name.resize(std::max<size_t>(name.size() + 2, 32), ' ');
        out += name + line.text + "\n";
    };
    for (const Line& line : options)
        add(line);
    out += "\n" + L("环境变量：") + "\n";
    for (const Line& line : environment)
        add(line);
    return out;
}

// --help and --version answer before anything of the window system starts, so they work without a
// display; none when neither was given.
std::optional<int> answerInformationOptions(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--version") {
            std::printf("zelvo-riredarede %s\n", std::string(zelvo::appVersion()).c_str());
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            zelvo::I18n::apply(zelvo::SettingsStore::shared().current().language);
            std::fputs(helpText().c_str(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}

const char* programName = "zelvo-riredarede";
QtMessageHandler defaultHandler = nullptr;

// A display that is named but cannot be reached ends Qt's start-up with a fatal message and a core
// dump; say what to do instead, in one line, and end normally.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg
        && (message.contains(QLatin1String("could not connect to display"))
            || message.contains(QLatin1String("no Qt platform plugin could be initialized")))) {
        std::fprintf(stderr, "%s\n", headlessHint(programName).c_str());
        std::fflush(nullptr);
        ::_exit(1);
    }
    // The self-check fails on any warning or error of QML or Qt Quick.
    if (zelvo::AppPaths::isCaptureMode() && zelvo::app::QmlMessages::counts(type, context, message))
        zelvo::app::QmlMessages::note(message);
    if (defaultHandler)
        defaultHandler(type, context, message);
}

// Ends the process without running static destructors: worker threads may still be finishing a
// cancelled scan, and nothing needs saving (the stores write at each change; the settings were
// flushed by the delegate's clean-up).
[[noreturn]] void endProcess(int status)
{
    zelvo::app::workerPool().waitForDone(1200);
    QThreadPool::globalInstance()->waitForDone(300);
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace zelvo::app;
    startTraceClock();
    keepPictureMemory();
    programName = argc > 0 ? argv[0] : programName;
    if (const auto status = answerInformationOptions(argc, argv)) {
        std::fflush(nullptr);
        return *status;
    }
    // Folders earlier versions named after the other system take the program's name, once, before
    // anything reads them.
    zelvo::AppPaths::moveEarlierFolders();

    if (displayMissing(argc, argv)) {
        zelvo::I18n::apply(zelvo::SettingsStore::shared().current().language);
        std::fprintf(stderr, "%s\n", headlessHint(programName).c_str());
        return 1;
    }
    defaultHandler = qInstallMessageHandler(messageHandler);

    // Before anything reads the stores or the screens: the capture sandbox's data folder, its
    // fixture folder and the screenshot scale.
    if (zelvo::AppPaths::isCaptureMode())
        if (const int refused = CaptureRunner::prepareProcess())
            return refused;

    // Headless runs have no GPU; the software renderer keeps screenshots reliable there.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") || withoutGraphicsDevice())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // The interface language's table is decoded on a worker while the window system starts: the
    // first translated text would wait for it here. The self-check picks its languages itself.
    if (!zelvo::AppPaths::isCaptureMode()) {
        zelvo::AppLanguage language = zelvo::SettingsStore::shared().current().language;
        if (language == zelvo::AppLanguage::system)
            language = zelvo::I18n::resolveSystem(zelvo::I18n::systemPreferredLanguages());
        QThreadPool::globalInstance()->start([language] { zelvo::I18n::table(language); });
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ZelvoRirEdarede"));
    app.setOrganizationName(QStringLiteral("zelvo"));
    app.setApplicationVersion(QStringLiteral(ZELVO_VERSION));
    app.setDesktopFileName(QString::fromLatin1(AppIcon::name));
    app.setWindowIcon(AppIcon::icon());
    // Closing or hiding the main window never ends the process by itself.
    app.setQuitOnLastWindowClosed(false);
    // The session bus is connected on a worker while the window is made: the accessibility
    // bridge asks for it with the window's first items, and would wait for the connection there.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });

    AppDelegate& delegate = AppDelegate::shared();
    if (!delegate.ensureSingleInstance()) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    delegate.handleTerminationSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminateCleanup(); });
    delegate.setSelfCheck([] { CaptureRunner::shared().start(); });
    delegate.applicationDidFinishLaunching();

    const int status = app.exec();
    delegate.terminateCleanup();
    endProcess(status);
}
