// The checks of the self-check's groups "clean", "files" and "uninstall" over what their runs saw:
// what a sound run leaves passes every check, and each fault fails its own check and no other. A
// check that always passed would let a broken clean, scan or uninstall through the self-check.
#include "capture/CaptureRunner.h"
#include "capture/CleanChecks.h"
#include "capture/FileChecks.h"
#include "capture/UninstallChecks.h"

#include "I18nTesting.h"
#include "text/I18n.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zelvo::app {
namespace {

// Check name -> passed, of every line one run of `checks` printed.
std::map<QString, bool> verdicts(const std::function<void(CaptureRunner&)>& checks, int* lineCount = nullptr)
{
    CaptureRunner runner{CaptureEnvironment{}};
    std::vector<QString> lines;
    runner.setOutput([&lines](const QByteArray& bytes, bool) { lines.push_back(QString::fromUtf8(bytes).chopped(1)); });
    checks(runner);
    std::map<QString, bool> results;
    for (const QString& line : lines) {
        const bool passed = line.startsWith(QStringLiteral("[e2e] \u2714 "));
        // The name starts at character 8: "[e2e] " takes six, the mark and the blank after it two
        // more. section() then cuts off the detail, so "[e2e] ✘ A — why" gives "A". A skipped line
        // has another mark and would count as not passed.
        results[line.mid(8).section(QStringLiteral(" \u2014 "), 0, 0)] = passed;
    }
    // The count comes from the printed lines and not from the map, because the map folds two lines
    // of the same name into one.
    if (lineCount)
        *lineCount = static_cast<int>(lines.size());
    return results;
}

// A sound run passes all `names`; each fault fails exactly its own check.
template <class Seen>
void expectEachFaultFailsItsOwnCheck(const std::function<void(CaptureRunner&, const Seen&)>& checks, const Seen& sound,
    const std::vector<QString>& names, const std::vector<std::tuple<const char*, std::function<void(Seen&)>, QString>>& faults)
{
    int lines = 0;
    const auto clean = verdicts([&](CaptureRunner& r) { checks(r, sound); }, &lines);
    // The line count has to match and each name has to be found below, which together rules out a
    // missing check, an extra one and one printed twice. A failed ASSERT leaves this helper, but
    // not the test that called it.
    ASSERT_EQ(lines, static_cast<int>(names.size()));
    for (const QString& name : names) {
        ASSERT_TRUE(clean.contains(name)) << name.toStdString();
        EXPECT_TRUE(clean.at(name)) << "a sound run fails " << name.toStdString();
    }
    for (const auto& [what, spoil, failing] : faults) {
        // Each fault spoils a fresh copy of the sound run. On a shared copy the faults would pile
        // up and hide one another.
        Seen seen = sound;
        spoil(seen);
        const auto results = verdicts([&](CaptureRunner& r) { checks(r, seen); });
        ASSERT_EQ(results.size(), names.size()) << what;
        // The comparison works in both directions: with kAllGone as the target, kAllGone must have
        // failed, and kProcessed, kLogged and kAudit must have passed.
        for (const auto& [name, passed] : results)
            EXPECT_EQ(passed, name != failing) << what << ": " << name.toStdString();
    }
}

const QString kAllGone = QStringLiteral("清理沙盒目标全部删除");
const QString kProcessed = QStringLiteral("已处理 = 成功 + 失败");
const QString kLogged = QStringLiteral("清理写入本地日志");
const QString kAudit = QStringLiteral("审计日志重定向到隔离目录");

// The values agree with one another: 60 targets, 60 removed, 60 processed, a log id that the first
// log entry carries, and an audit text that names a path under the sandbox. Each fault breaks one
// of these agreements, so a value changed here alone can make sound runs fail.
SandboxCleanSeen soundSandboxClean()
{
    SandboxCleanSeen seen;
    seen.targets = 60;
    seen.result.removedCount = 60;
    seen.result.logId = "log-1";
    seen.targetsGone = true;
    seen.processed = 60;
    CleanLogEntry entry;
    entry.id = "log-1";
    entry.kind = LogKind::clean;
    // The older entry differs in its id alone, so swapping the two puts another run's entry in
    // front without changing its kind.
    CleanLogEntry older = entry;
    older.id = "log-0";
    seen.cleanLog = {entry, older};
    seen.sandbox = "/tmp/zelvo-sandbox/wizard-target";
    seen.auditLog = "delete /tmp/zelvo-sandbox/wizard-target/item-1\n";
    seen.auditPath = "/tmp/zelvo-native-capture-userdata/audit.log";
    return seen;
}

TEST(CleanGroupChecks, EachFaultOfTheSandboxCleanFailsItsOwnCheck)
{
    using S = SandboxCleanSeen;
    // The first fault moves one item from removed to failed: 59 + 1 is still the 60 processed, so
    // the sum check keeps passing and the deletion check alone fails. Lowering processed to 59
    // breaks the sum instead. The log is spoiled in three ways, because emptiness, id and kind
    // each have to matter.
    expectEachFaultFailsItsOwnCheck<S>(checkSandboxClean, soundSandboxClean(), {kAllGone, kProcessed, kLogged, kAudit},
        {
            {"one file could not be removed", [](S& s) { --s.result.removedCount, ++s.result.failedCount; }, kAllGone},
            {"a target is still there", [](S& s) { s.targetsGone = false; }, kAllGone},
            {"the progress counted one item too few", [](S& s) { --s.processed; }, kProcessed},
            {"no clean log at all", [](S& s) { s.cleanLog.clear(); }, kLogged},
            {"the newest entry is another run's", [](S& s) { std::swap(s.cleanLog[0], s.cleanLog[1]); }, kLogged},
            {"the newest entry is an uninstall", [](S& s) { s.cleanLog[0].kind = LogKind::uninstall; }, kLogged},
            {"the audit log misses the sandbox", [](S& s) { s.auditLog = "delete /elsewhere\n"; }, kAudit},
            {"the audit log lies in the real data folder",
                [](S& s) { s.auditPath = "/home/me/.local/share/zelvo/audit.log"; }, kAudit},
        });
}

TEST(CleanGroupChecks, AnUnissuedPathRemovedOrLeftUncountedFailsTheRefusalCheck)
{
    const QString name = QStringLiteral("未由扫描签发的路径被拒绝删除");
    struct Case {
        const char* what;
        int64_t removed, failed;
        bool stayed;
        bool passes;
    };
    // Three paths are handed in, so the check passes just for 0 removed, 3 failed and the files
    // still there. 1 + 2 adds up to three, but one file was deleted; 0 + 3 has the right counts,
    // but the files are gone; 0 + 2 leaves one path unaccounted for.
    for (const Case& c : {Case{"all three refused", 0, 3, true, true}, Case{"one removed", 1, 2, false, false},
             Case{"refused but gone", 0, 3, false, false}, Case{"one not counted", 0, 2, true, false}}) {
        CleanExecuteResult refused;
        refused.removedCount = c.removed;
        refused.failedCount = c.failed;
        const auto results = verdicts([&](CaptureRunner& r) { checkUnissuedRefused(r, refused, 3, c.stayed); });
        ASSERT_TRUE(results.contains(name)) << c.what;
        EXPECT_EQ(results.at(name), c.passes) << c.what;
    }
}

TEST(CleanGroupChecks, ACleanThatRanToItsEndFailsTheStopCheck)
{
    const QString name = QStringLiteral("清理可中途停止（剩余路径不动）");
    struct Case {
        const char* what;
        int64_t removed;
        bool cancelled;
        bool passes;
    };
    // Of 200 paths, 80 removed with the flag set is a real stop. With 200 removed nothing was left
    // to spare, and 80 without the flag was not a requested stop. Neither the count nor the flag
    // is enough alone.
    for (const Case& c : {Case{"stopped half-way", 80, true, true}, Case{"removed everything", 200, true, false},
             Case{"never stopped", 80, false, false}}) {
        CleanExecuteResult stopped;
        stopped.removedCount = c.removed;
        stopped.cancelled = c.cancelled;
        const auto results = verdicts([&](CaptureRunner& r) { checkStoppedHalfway(r, stopped, 200); });
        ASSERT_TRUE(results.contains(name)) << c.what;
        EXPECT_EQ(results.at(name), c.passes) << c.what;
    }
}

FoundFile found(const std::string& path, FileKind kind)
{
    FoundFile file;
    file.path = path;
    file.kind = kind;
    return file;
}

TEST(FileGroupChecks, AWrongOrderAWrongKindOrNoScanFailsTheLargeFileCheck)
{
    const QString name = QStringLiteral("大文件按大小排序并识别类型");
    const FoundFile film = found("/s/files/Movies/Travel Film 4K.mov", FileKind::video);
    const FoundFile iso = found("/s/files/Downloads/debian-12.8.0-amd64-DVD-1.iso", FileKind::installer);
    struct Case {
        const char* what;
        // An absent value stands for a scan that gave no result, an empty vector for a scan that
        // found nothing. The check has to fail on both.
        std::optional<std::vector<FoundFile>> large;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"the film first, as a video", std::vector<FoundFile>{film, iso}, true},
        {"the image first", std::vector<FoundFile>{iso, film}, false},
        {"the film taken for another kind", std::vector<FoundFile>{found(film.path, FileKind::other), iso}, false},
        {"nothing found", std::vector<FoundFile>{}, false},
        {"no scan", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto results = verdicts([&](CaptureRunner& r) { checkLargeFiles(r, c.large); });
        ASSERT_TRUE(results.contains(name)) << c.what;
        EXPECT_EQ(results.at(name), c.passes) << c.what;
    }
}

TEST(FileGroupChecks, AnythingButOneGroupOfThreeFailsTheDuplicateCheck)
{
    const QString name = QStringLiteral("重复文件按内容分组（大小相同内容不同的不算）");
    const auto group = [](int files) {
        DuplicateGroup g;
        for (int i = 0; i < files; ++i)
            g.files.push_back(found("/s/files/copy-" + std::to_string(i), FileKind::document));
        return g;
    };
    struct Case {
        const char* what;
        std::optional<std::vector<DuplicateGroup>> groups;
        bool passes;
    };
    // Exactly one group of three files is expected. A group of four means that a file of equal
    // size but other content was let in; three plus two means that such files formed a group of
    // their own.
    const std::vector<Case> cases = {
        {"one group of three", std::vector<DuplicateGroup>{group(3)}, true},
        {"the different file taken in", std::vector<DuplicateGroup>{group(4)}, false},
        {"a second group of files alike in size only", std::vector<DuplicateGroup>{group(3), group(2)}, false},
        {"no group", std::vector<DuplicateGroup>{}, false},
        {"no scan", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto results = verdicts([&](CaptureRunner& r) { checkDuplicateGroups(r, c.groups); });
        ASSERT_TRUE(results.contains(name)) << c.what;
        EXPECT_EQ(results.at(name), c.passes) << c.what;
    }
}

TEST(UninstallGroupChecks, EachFaultOfTheIssuedRunFailsItsOwnCheck)
{
    // The refusal reason below is built with L() and so depends on the language. The language is
    // set before that and held to the end of the test, so that the check compares reasons in the
    // same language.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const std::vector<std::string> orphans = {"/s/orphan-target/item-1"};
    UninstallResult sound;
    sound.removed = orphans;
    sound.failed = {{"/s/not-issued", L("未由本次扫描签发，已拒绝卸载")}};
    sound.failedCount = 1;
    const QString split = QStringLiteral("孤儿残留按签发类型分流并删除");
    const QString refused = QStringLiteral("未签发的卸载目标被拒绝并计入失败");
    using R = UninstallResult;
    // The template argument is written out because the compiler cannot deduce it from a lambda
    // passed for a std::function. An extra removed path spoils the first check alone, since the
    // failure list and its count still show the refusal.
    expectEachFaultFailsItsOwnCheck<R>([&](CaptureRunner& r, const R& result) { checkUninstallRun(r, result, orphans); },
        sound, {split, refused},
        {
            {"the orphan stayed", [](R& r) { r.removed.clear(); }, split},
            {"the unissued path removed too", [](R& r) { r.removed.push_back("/s/not-issued"); }, split},
            {"the unissued path not counted", [](R& r) { r.failedCount = 0; }, refused},
            {"refused for another reason", [](R& r) { r.failed[0].reason = "permission denied"; }, refused},
            {"no failure listed", [](R& r) { r.failed.clear(); }, refused},
        });
}

TEST(UninstallGroupChecks, AProgramNotKnownAsItselfFailsTheSelfCheck)
{
    const QString name = QStringLiteral("不能卸载自身");
    // A missing program path and the path of some other program must both fail. at() throws when
    // no line of this name was printed, so a silent check fails the test too.
    EXPECT_FALSE(verdicts([](CaptureRunner& r) { checkSelfProtection(r, std::nullopt); }).at(name));
    EXPECT_FALSE(verdicts([](CaptureRunner& r) { checkSelfProtection(r, std::string("/usr/bin/true")); }).at(name));
}

TEST(UninstallGroupChecks, AnOutcomeRuleThatMixesTheLevelsFailsItsCheck)
{
    const QString name = QStringLiteral("卸载结论三层判定");
    EXPECT_TRUE(verdicts([](CaptureRunner& r) { checkOutcomeLevels(r); }).at(name));
    const DecideUninstallStatus alwaysComplete = [](AppQuitStatus, bool, bool, int64_t) {
        return AppUninstallStatus::complete;
    };
    // This rule knows just two outcomes, complete and failed, and drops its last two arguments, so
    // nothing passed there can lower the result.
    const DecideUninstallStatus leftoversIgnored = [](AppQuitStatus quit, bool removed, bool, int64_t) {
        return removed && quit != AppQuitStatus::failed ? AppUninstallStatus::complete : AppUninstallStatus::failed;
    };
    EXPECT_FALSE(verdicts([&](CaptureRunner& r) { checkOutcomeLevels(r, alwaysComplete); }).at(name));
    EXPECT_FALSE(verdicts([&](CaptureRunner& r) { checkOutcomeLevels(r, leftoversIgnored); }).at(name));
}

TEST(UninstallGroupChecks, NoStartupItemsOrATerminalScriptThatCleansFailTheirChecks)
{
    const QString items = QStringLiteral("启动项可读取");
    const QString script = QStringLiteral("终端启动器只开终端、不执行清理命令");
    LaunchItem item;
    item.id = "autostart:org.example.Sync.desktop";
    EXPECT_TRUE(verdicts([&](CaptureRunner& r) { checkLaunchItemsRead(r, {item}); }).at(items));
    EXPECT_FALSE(verdicts([](CaptureRunner& r) { checkLaunchItemsRead(r, {}); }).at(items));

    const std::string shell = "#!/bin/sh\nexec \"${SHELL:-/bin/bash}\" -l\n";
    struct Case {
        const char* what;
        std::string text;
        bool passes;
    };
    // "#!/bin/sh\n" is ten characters long, so substr(10) leaves the exec line. The last case thus
    // has one interpreter line, a clean command and the proper shell, and must fail although the
    // shell line is there.
    for (const Case& c : {Case{"a login shell only", shell, true}, Case{"no shell", "#!/bin/sh\n", false},
             Case{"a clean run first", "#!/bin/sh\nzelvo clean\n" + shell.substr(10), false}}) {
        const auto results = verdicts([&](CaptureRunner& r) { checkTerminalScript(r, c.text); });
        ASSERT_TRUE(results.contains(script)) << c.what;
        EXPECT_EQ(results.at(script), c.passes) << c.what;
    }
}

} // namespace
} // namespace zelvo::app
