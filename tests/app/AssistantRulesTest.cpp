// The assistant's rules: the avatar's attention dot, the bubble's header, report section and
// cards, and the update flow's status line, buttons and version rows.
#include "presenters/AssistantRules.h"
#include "presenters/UpdateRules.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

using Level = AnnouncementLevel;
using S = HealthSeverity;

// Only the id and severity vary, because those are what the rules under test select on. Symbol,
// title and text are fixed fillers.
HealthFinding finding(std::string id, S severity)
{
    return {std::move(id), "internaldrive", "标题", "说明", severity};
}

// The overall severity is passed in rather than derived from the findings, so a test can pair an
// urgent report with a harmless disk finding, or with no findings at all.
HealthReport report(S severity, std::vector<HealthFinding> findings = {})
{
    HealthReport r;
    r.checkedAt = std::chrono::system_clock::now();
    r.severity = severity;
    r.headline = "本机健康度：良好";
    r.summary = "一切正常";
    r.findings = std::move(findings);
    return r;
}

// hasUpdate and package are independent switches. The version is 2.1.0 even when hasUpdate is
// false, so a test can show that the flag decides and not the presence of a version or package.
UpdateChecker::Result result(bool hasUpdate, bool package, std::optional<std::string> notes = std::nullopt)
{
    UpdateChecker::Result r;
    r.checkedAt = std::chrono::system_clock::now();
    r.latestVersion = "2.1.0";
    r.hasUpdate = hasUpdate;
    r.notes = std::move(notes);
    // Without a package the URL keeps its default, which is the state that turns the button label
    // from "下载并安装" into "前往下载".
    if (package)
        r.packageURL = "https://updates.zelvo.app/p.dmg";
    return r;
}

} // namespace

TEST(AssistantRules, AttentionDotFollowsTheFirstRuleThatMatches)
{
    struct Case {
        const char* name;
        AttentionInputs in;
        const char* color;
    };
    // The rows with two competing inputs fix the order. An attention report alone is amber, but a
    // waiting update turns it rose; the same report with an info announcement stays amber instead
    // of becoming sky. An empty string means no dot, which is also the answer for an info report
    // on its own.
    const std::vector<Case> cases = {
        {"nothing at all", {}, ""},
        {"alert over a good report", {true, S::good, false, std::nullopt}, "rose"},
        {"update with a good report", {false, S::good, true, std::nullopt}, "rose"},
        {"info announcement, no update", {false, S::good, false, Level::info}, "sky"},
        {"important announcement", {false, S::good, false, Level::important}, "amber"},
        {"urgent announcement", {false, std::nullopt, false, Level::urgent}, "rose"},
        {"attention report before an info announcement", {false, S::attention, false, Level::info}, "amber"},
        {"urgent report whatever else", {false, S::urgent, false, Level::info}, "rose"},
        {"info report alone", {false, S::info, false, std::nullopt}, ""},
        {"attention report alone", {false, S::attention, false, std::nullopt}, "amber"},
        {"update before an attention report", {false, S::attention, true, std::nullopt}, "rose"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attentionDotColor(c.in), c.color) << c.name;
}

TEST(AssistantRules, HeaderBySeverityAndCheck)
{
    // The expected titles are Chinese literals, so the language must be set before the first call
    // and stay set until the test ends.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(bubbleHeader(false, std::nullopt), (BubbleHeader{"stethoscope", "mint", "管家助手"}));
    // A running check takes precedence over a report that already exists: the urgent one would
    // give a coral octagon and its own headline, yet the header shows the lavender progress text.
    EXPECT_EQ(bubbleHeader(true, report(S::urgent)), (BubbleHeader{"stethoscope", "lavender", "正在为这台电脑做体检…"}));
    EXPECT_EQ(bubbleHeader(true, std::nullopt).symbol, "stethoscope");
    const std::vector<std::tuple<S, const char*, const char*>> cases = {
        {S::good, "checkmark.seal.fill", "mint"},
        {S::info, "checkmark.seal.fill", "sky"},
        {S::attention, "exclamationmark.triangle.fill", "gold"},
        {S::urgent, "exclamationmark.octagon.fill", "coral"},
    };
    for (const auto& [severity, symbol, color] : cases) {
        const BubbleHeader h = bubbleHeader(false, report(severity));
        EXPECT_EQ(h.symbol, symbol);
        EXPECT_EQ(h.color, color);
        // The title is the report's own headline, unchanged for every severity; only symbol and
        // color depend on the severity.
        EXPECT_EQ(h.title, "本机健康度：良好");
    }
}

TEST(AssistantRules, CleanButtonOnlyForADiskThatNeedsIt)
{
    // The button depends on the finding with id "disk" being attention or urgent, wherever it
    // stands in the list.
    EXPECT_TRUE(offersCleanButton(report(S::attention, {finding("disk", S::attention)})));
    EXPECT_TRUE(offersCleanButton(report(S::urgent, {finding("cpu", S::good), finding("disk", S::urgent)})));
    // The report as a whole needs attention, but only because of cpu and memory. The disk is
    // merely info, so cleaning is not offered.
    EXPECT_FALSE(offersCleanButton(report(S::attention, {finding("disk", S::info), finding("cpu", S::attention),
                                                        finding("memory", S::attention)})));
    EXPECT_FALSE(offersCleanButton(report(S::urgent, {finding("thermal", S::urgent)})));
    EXPECT_FALSE(offersCleanButton(report(S::good)));
}

TEST(AssistantRules, AtMostFourFindingsInTheReportsOrder)
{
    std::vector<HealthFinding> six;
    // Six findings of equal severity go in, so the cut keeps disk, cpu, thermal and memory and
    // drops battery and fda purely by position.
    for (const char* id : {"disk", "cpu", "thermal", "memory", "battery", "fda"})
        six.push_back(finding(id, S::good));
    const auto shown = shownFindings(report(S::good, six));
    // This has to be an ASSERT: the lines below index up to shown[3], which would be out of range
    // if fewer came back.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].id, "disk");
    EXPECT_EQ(shown[3].id, "memory");
    EXPECT_EQ(shownFindings(report(S::good, {finding("disk", S::good)})).size(), 1u);
}

TEST(AssistantRules, AnnouncementCardByLevelAndLink)
{
    UpdateChecker::Announcement a;
    a.id = "a1";
    a.level = Level::important;
    // Title, body and link are keyed by language. The card gets its language as an argument, so
    // this test needs no scoped language.
    a.title = {{"zh-Hans", "公告"}, {"en", "Notice"}};
    a.body = {{"en", "Body"}};
    a.link = UpdateChecker::LanguageMap{{"en", "https://updates.zelvo.app/news"}};
    AnnouncementCard card = announcementCard(a, "en");
    EXPECT_EQ(card.accent, "gold");
    EXPECT_EQ(card.symbol, "megaphone.fill");
    EXPECT_EQ(card.title, "Notice");
    EXPECT_EQ(card.body, "Body");
    EXPECT_EQ(card.link, "https://updates.zelvo.app/news");

    a.level = Level::urgent;
    EXPECT_EQ(announcementCard(a, "en").accent, "coral");
    EXPECT_EQ(announcementCard(a, "en").symbol, "exclamationmark.octagon.fill");
    a.level = Level::info;
    EXPECT_EQ(announcementCard(a, "en").accent, "sky");

    // Links that are not https on an update host are never offered.
    for (const char* link : {"http://updates.zelvo.app/news", "https://evil.example/news", "file:///etc/passwd",
                             "javascript:alert(1)", "not a link"}) {
        // The first link has an accepted host but the wrong scheme, the second the right scheme
        // but another host, so neither condition is enough alone. A rejected link leaves the
        // optional empty.
        a.link = UpdateChecker::LanguageMap{{"en", link}};
        EXPECT_FALSE(announcementCard(a, "en").link.has_value()) << link;
    }
    a.link.reset();
    EXPECT_FALSE(announcementCard(a, "en").link.has_value());
}

TEST(AssistantRules, UpdateCardNamesWhatTheButtonWillDo)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // With a package the button downloads and installs; without one it only leads to the download.
    // Missing notes become an empty string in the card.
    EXPECT_EQ(updateCard(result(true, true, "修复")), (UpdateCard{"发现新版本 V2.1.0", "修复", "下载并安装"}));
    EXPECT_EQ(updateCard(result(true, false)), (UpdateCard{"发现新版本 V2.1.0", "", "前往下载"}));
}

TEST(UpdateRules, DownloadPercentIsTruncated)
{
    // Truncation keeps 0.999 at 99, so 100 appears only when the download is complete. 0.29 is the
    // awkward row: 0.29 * 100 is slightly below 29 in a double, so a bare cast would give 28.
    // Values outside 0 to 1 are clamped, and NaN must be handled apart, since it passes through
    // ordinary comparisons and converting it to int is undefined.
    const std::vector<std::pair<double, int>> cases = {
        {0, 0}, {0.425, 42}, {0.42, 42}, {0.29, 29}, {0.999, 99}, {1.0, 100}, {-0.5, 0}, {1.7, 100},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 100}};
    for (const auto& [fraction, percent] : cases)
        EXPECT_EQ(downloadPercent(fraction), percent) << fraction;
}

TEST(UpdateRules, StatusLineByPhase)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::idle()).look, StatusLook::none);
    // The text shows the truncated percentage while the bar keeps the exact fraction, 0.999.
    // Phases without a bar carry 0.
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::downloading(0.999)),
              (UpdateStatusLine{StatusLook::progress, "正在下载新版本… 99%", "text72", 0.999}));
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::downloading(1.0)).text, "正在下载新版本… 100%");
    // The fraction is clamped as well as the text, so the bar cannot run past its end.
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::downloading(3.0)).fraction, 1.0);
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::verifying()),
              (UpdateStatusLine{StatusLook::spinner, "正在校验安装包的完整性与开发者签名…", "text72", 0}));
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::installing()).text, "正在安装…");
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::ready("2.1.0")),
              (UpdateStatusLine{StatusLook::text,
                                "V2.1.0 已下载，完整性与开发者签名校验通过。安装后应用会自动重新打开。", "mint", 0}));
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::manual("2.1.0")).color, "gold");
    // Unlike the ready text, the manual text leaves the version out even though the phase carries
    // it.
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::manual("2.1.0")).text.find("2.1.0"), std::string::npos);
    // A failure message is shown word for word, so whoever creates the phase must supply text fit
    // for the user.
    EXPECT_EQ(updateStatusLine(UpdatePhaseValue::failed("下载失败，请检查网络后重试")),
              (UpdateStatusLine{StatusLook::text, "下载失败，请检查网络后重试", "coral", 0}));
}

TEST(UpdateRules, StatusLineTranslatesTheReadyText)
{
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    const std::string text = updateStatusLine(UpdatePhaseValue::ready("2.1.0")).text;
    // The version must survive translation, while the absence of a Chinese fragment shows that the
    // text was translated. The English wording itself is left free to change.
    EXPECT_NE(text.find("V2.1.0"), std::string::npos);
    EXPECT_EQ(text.find("已下载"), std::string::npos);
}

TEST(UpdateRules, PhaseButtonOnlyWithAnUpdate)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    using A = PhaseAction;
    const auto withPackage = result(true, true);
    struct Case {
        UpdatePhaseValue phase;
        A action;
        const char* label;
    };
    // Verifying and installing offer no button, so neither can be cancelled here. A failed phase
    // offers the same download as idle, which serves as the retry.
    const std::vector<Case> cases = {
        {UpdatePhaseValue::idle(), A::download, "下载并安装"},
        {UpdatePhaseValue::downloading(0.3), A::cancel, "取消"},
        {UpdatePhaseValue::verifying(), A::none, ""},
        {UpdatePhaseValue::ready("2.1.0"), A::install, "安装并重启"},
        {UpdatePhaseValue::installing(), A::none, ""},
        {UpdatePhaseValue::manual("2.1.0"), A::openPackage, "打开安装包"},
        {UpdatePhaseValue::failed("x"), A::download, "下载并安装"},
    };
    for (const auto& c : cases) {
        const PhaseButton b = phaseButton(c.phase, withPackage);
        EXPECT_EQ(b.action, c.action) << c.label;
        EXPECT_EQ(b.label, c.label);
    }
    EXPECT_EQ(phaseButton(UpdatePhaseValue::downloading(0.3), withPackage).kind, "ghost");
    EXPECT_EQ(phaseButton(UpdatePhaseValue::downloading(0.3), withPackage).symbol, "");
    EXPECT_EQ(phaseButton(UpdatePhaseValue::ready("2.1.0"), withPackage).symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(phaseButton(UpdatePhaseValue::idle(), result(true, false)).label, "前往下载");
    // Every phase is run again without a usable update. Having no result, or a result whose
    // hasUpdate is false despite its package, removes the button even in phases such as
    // downloading or ready.
    for (const auto& c : cases) {
        EXPECT_EQ(phaseButton(c.phase, std::nullopt).action, A::none);
        EXPECT_EQ(phaseButton(c.phase, result(false, true)).action, A::none);
    }
}

TEST(UpdateRules, CheckButtonDisabledWhileBusy)
{
    // Two things block a new check: one already running, or a phase in which work is under way.
    // Ready, manual and failed are resting states, so checking again is allowed.
    EXPECT_TRUE(checkButtonEnabled(false, UpdatePhaseValue::idle()));
    EXPECT_TRUE(checkButtonEnabled(false, UpdatePhaseValue::ready("1")));
    EXPECT_TRUE(checkButtonEnabled(false, UpdatePhaseValue::manual("1")));
    EXPECT_TRUE(checkButtonEnabled(false, UpdatePhaseValue::failed("x")));
    EXPECT_FALSE(checkButtonEnabled(true, UpdatePhaseValue::idle()));
    EXPECT_FALSE(checkButtonEnabled(false, UpdatePhaseValue::downloading(0.1)));
    EXPECT_FALSE(checkButtonEnabled(false, UpdatePhaseValue::verifying()));
    EXPECT_FALSE(checkButtonEnabled(false, UpdatePhaseValue::installing()));
}

TEST(UpdateRules, VersionRowsOfAboutAndSettings)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(latestVersionValue(false, std::nullopt), (ColoredText{"尚未检查", "textFaint"}));
    // A running check hides the earlier result, even one that had found an update.
    EXPECT_EQ(latestVersionValue(true, result(true, true)), (ColoredText{"正在检查…", "textFaint"}));
    EXPECT_EQ(latestVersionValue(false, result(true, true)), (ColoredText{"V2.1.0（可更新）", "gold"}));
    EXPECT_EQ(latestVersionValue(false, result(false, true)), (ColoredText{"已是最新版本", "mint"}));

    // Settings uses the same inputs and precedence but its own colors: checking is gold rather
    // than faint, and being up to date is text50 rather than mint.
    EXPECT_EQ(settingsVersionStatus(false, std::nullopt), (ColoredText{"尚未检查", "text50"}));
    EXPECT_EQ(settingsVersionStatus(true, result(true, true)), (ColoredText{"正在检查…", "gold"}));
    EXPECT_EQ(settingsVersionStatus(false, result(true, true)),
              (ColoredText{"发现新版本 V2.1.0，可以在应用内直接下载安装。", "gold"}));
    EXPECT_EQ(settingsVersionStatus(false, result(false, true)), (ColoredText{"已是最新版本", "text50"}));

    EXPECT_EQ(lastCheckText(std::nullopt, std::chrono::system_clock::now()), "");
    // The arguments may be evaluated in either order, so checkedAt can be marginally later than
    // the time passed as now. A tiny negative age must therefore also read as "刚刚".
    EXPECT_EQ(lastCheckText(result(false, false), std::chrono::system_clock::now()), "上次检查：刚刚");
}

// The expected value is the build's definition and not a literal, so raising the version needs no
// edit here.
TEST(UpdateRules, AppVersionComesFromTheBuild)
{
    // Compiled in: the test binary reports the project's version as the installed program does.
    EXPECT_EQ(appVersion(), ZELVO_VERSION);
}
