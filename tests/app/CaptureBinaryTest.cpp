// The real application in capture mode, headless, in folders of its own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "AppProcess.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The mode bits of `path` itself (a link is not followed); -1 when there is nothing there.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

struct CaptureRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// The names of the checks a run passed; a failed check fails the calling test.
QStringList passedChecks(const CaptureRun& run)
{
    QStringList passed;
    for (const QString& line : run.lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("[e2e] \u2718"))) << line.toStdString();
        if (line.startsWith(QStringLiteral("[e2e] \u2714 ")))
            passed << line.mid(8).section(QStringLiteral(" \u2014 "), 0, 0);
    }
    return passed;
}

// A private home, config, data, runtime, temporary and demo-home folder under one temporary folder.
class CaptureSandbox {
public:
    CaptureSandbox()
    {
        for (const char* folder : {"home", "config", "data", "state", "cache", "demo"})
            QDir().mkpath(m_root.filePath(folder));
        m_env.insert("PATH", qEnvironmentVariable("PATH"));
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("LANGUAGE", "zh_CN");
        m_env.insert("HOME", m_root.filePath("home"));
        m_env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        m_env.insert("XDG_DATA_HOME", m_root.filePath("data"));
        m_env.insert("XDG_STATE_HOME", m_root.filePath("state"));
        m_env.insert("XDG_CACHE_HOME", m_root.filePath("cache"));
        zelvo::test::useOwnCaptureFolders(m_env, m_root.path());
        m_env.insert("ZELVO_CAPTURE", "1");
        m_env.insert("ZELVO_DEMO_HOME", m_root.filePath("demo"));
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QProcessEnvironment& env() { return m_env; }

    CaptureRun run()
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setWorkingDirectory(m_root.path());
        process.start(QStringLiteral(ZELVO_APP_BINARY), {});
        CaptureRun result;
        if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
};

TEST(CaptureBinary, AFreshRunPassesTheDisclaimerChecksPhotographsAtScaleAndEndsWithItsSummary)
{
    CaptureSandbox sandbox;
    // A previous run's data: an accepted disclaimer would fail the first check if it were kept.
    const QString data = sandbox.path("runtime/zelvo-native-capture-userdata");
    ASSERT_TRUE(QDir().mkpath(data));
    zelvo::test::writeText((data + "/settings.json").toStdString(), R"({"disclaimerAccepted": true, "disclaimerVersion": 2})");
    // The group list is present but empty: no group runs, with or without ZELVO_E2E.
    sandbox.env().insert("ZELVO_E2E", "1");
    sandbox.env().insert("ZELVO_E2E_GROUPS", "");
    // Twice as many pixels per side as the 1220 × 840 window has points.
    sandbox.env().insert("ZELVO_CAPTURE_SCALE", "2");
    // A previous run's fixtures in this run's own sandbox folder, left open to others.
    const QString fixtures = sandbox.path("tmp/zelvo-native-capture");
    ASSERT_TRUE(QDir().mkpath(fixtures + "/unissued"));
    zelvo::test::writeText((fixtures + "/unissued/item-1").toStdString(), "old");
    ASSERT_TRUE(QFile::setPermissions(fixtures, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));

    const CaptureRun run = sandbox.run();
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    ASSERT_FALSE(run.lines.isEmpty());

    QStringList checks;
    QStringList shots;
    const QRegularExpression shotLine(QStringLiteral("^\\[capture\\] ([a-z0-9-]+)-(dark|light) -> (.+)$"));
    for (const QString& line : run.lines.mid(0, run.lines.size() - 1)) {
        if (line.startsWith(QStringLiteral("[e2e] "))) {
            checks << line;
            continue;
        }
        const auto match = shotLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        shots << match.captured(1) + u'-' + match.captured(2);
        EXPECT_EQ(match.captured(3), sandbox.path("shots/" + shots.last() + ".png"));
        EXPECT_TRUE(QFileInfo(match.captured(3)).size() > 0) << line.toStdString();
    }
    EXPECT_EQ(checks, (QStringList{QStringLiteral("[e2e] \u2714 首次启动弹出免责条款"),
                                   QStringLiteral("[e2e] \u2714 未同意免责条款时清理被拦下"),
                                   QStringLiteral("[e2e] \u2714 同意后记下条款版本")}));
    ASSERT_FALSE(shots.isEmpty());
    EXPECT_EQ(shots.first(), QStringLiteral("main-disclaimer-dark"));
    EXPECT_EQ(QImage(sandbox.path("shots/main-disclaimer-dark.png")).size(), QSize(2440, 1680));
    EXPECT_TRUE(shots.contains(QStringLiteral("wizard-1-scanning-dark")));
    EXPECT_TRUE(shots.contains(QStringLiteral("wizard-2-summary-dark")));
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.last(), QStringLiteral("[capture] 完成 \u00B7 通过 3 \u00B7 失败 0 \u00B7 跳过 0 \u00B7 合计 3"));
    // The sandbox folder was made anew and private; the script's own fixtures are all it holds.
    EXPECT_FALSE(QFileInfo::exists(fixtures + "/unissued"));
    EXPECT_TRUE(QFileInfo::exists(fixtures + "/wizard-target"));
    EXPECT_EQ(modeOf(fixtures), 0700);
}

TEST(CaptureBinary, ADataFolderGivenFromOutsideIsNeverUsedNorEmptied)
{
    CaptureSandbox sandbox;
    const QString given = sandbox.path("given-data");
    ASSERT_TRUE(QDir().mkpath(given));
    zelvo::test::writeText((given + "/settings.json").toStdString(), R"({"theme": "light"})");
    sandbox.env().insert("ZELVO_DATA_DIR", given);

    const CaptureRun run = sandbox.run();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "did not end by itself";
    EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("ZELVO_DATA_DIR"))) << run.errors.toStdString();
    EXPECT_EQ(QDir(given).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
    EXPECT_EQ(zelvo::test::readText((given + "/settings.json").toStdString()), R"({"theme": "light"})");
    EXPECT_TRUE(QDir(sandbox.path("shots")).isEmpty());
}

TEST(CaptureBinary, TheUninstallAndFileGroupsPassAndPhotographTheirPages)
{
    CaptureSandbox sandbox;
    sandbox.env().insert("ZELVO_E2E", "1");
    sandbox.env().insert("ZELVO_E2E_GROUPS", "uninstall,files");
    // An autostart entry of the demo user's own, so the startup-item list has something to read.
    ASSERT_TRUE(QDir().mkpath(sandbox.path("demo/.config/autostart")));
    zelvo::test::writeText(sandbox.path("demo/.config/autostart/org.example.Sync.desktop").toStdString(),
        "[Desktop Entry]\nType=Application\nName=Example Sync\nExec=/opt/example-sync/bin/sync --background\n");

    const CaptureRun run = sandbox.run();
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    const QStringList passed = passedChecks(run);
    for (const char* name : {"孤儿残留按签发类型分流并删除", "未签发的卸载目标被拒绝并计入失败", "不能卸载自身", "卸载结论三层判定",
             "启动项可读取", "终端启动器只开终端、不执行清理命令", "大文件按大小排序并识别类型",
             "重复文件按内容分组（大小相同内容不同的不算）"})
        EXPECT_TRUE(passed.contains(QString::fromUtf8(name))) << name << "\n" << run.lines.join('\n').toStdString();
    for (const char* shot : {"main-files-large-dark", "main-files-duplicates-dark", "main-uninstall-launch-dark",
             "main-uninstall-result-dark", "main-uninstall-orphans-dark"})
        EXPECT_GT(QFileInfo(sandbox.path(QStringLiteral("shots/%1.png").arg(QLatin1String(shot)))).size(), 0) << shot;
    // The fixtures lie in this run's own sandbox folder, under its TMPDIR.
    EXPECT_EQ(modeOf(sandbox.path("tmp/zelvo-native-capture")), 0700);
    EXPECT_EQ(QFileInfo(sandbox.path("tmp/zelvo-native-capture/files/Movies/Travel Film 4K.mov")).size(), 6 * 1'048'576);
}

// The interface checks compare against the language they run in, not the source language.
class CaptureBinaryLanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureBinaryLanguage, TheInterfaceAndAssistantGroupsPass)
{
    CaptureSandbox sandbox;
    sandbox.env().insert("ZELVO_E2E", "1");
    sandbox.env().insert("ZELVO_E2E_GROUPS", "ui,assistant");
    sandbox.env().insert("ZELVO_LANG", QString::fromLatin1(GetParam()));
    const CaptureRun run = sandbox.run();
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    const QStringList passed = passedChecks(run);
    for (const char* name : {"健康度：磁盘偏紧判为「需关注」并给出原因（不再说「偏高」）", "磁盘与内存同一单位（十进制）", "启动体检给出简明报告"})
        EXPECT_TRUE(passed.contains(QString::fromUtf8(name))) << name << "\n" << run.lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptureBinaryLanguage, ::testing::Values("en", "de", "ja"),
                         [](const auto& info) { return std::string(info.param); });

// The sandbox folder named through TMPDIR is held to the same rules as the default one: a link or
// a file in its place stops the run before anything is changed.
TEST(CaptureBinary, ASandboxFolderThatIsNotAFolderOfOursIsRefusedAndLeftAlone)
{
    for (const bool link : {true, false}) {
        CaptureSandbox sandbox;
        const QString fixtures = sandbox.path("tmp/zelvo-native-capture");
        const QString elsewhere = sandbox.path("elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        zelvo::test::writeText((elsewhere + "/keep").toStdString(), "precious");
        if (link)
            ASSERT_TRUE(QFile::link(elsewhere, fixtures));
        else
            zelvo::test::writeText(fixtures.toStdString(), "data");

        const CaptureRun run = sandbox.run();
        EXPECT_EQ(run.exitCode, 2) << link << run.errors.toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.errors.contains(fixtures)) << run.errors.toStdString();
        EXPECT_EQ(QFileInfo(fixtures).isSymLink(), link);
        EXPECT_EQ(zelvo::test::readText((elsewhere + "/keep").toStdString()), "precious");
        if (!link) {
            EXPECT_EQ(zelvo::test::readText(fixtures.toStdString()), "data");
        }
        EXPECT_TRUE(QDir(sandbox.path("shots")).isEmpty());
    }
}

} // namespace
