/*
 * Maps health and update state to palette names, symbols and card texts through functions that
 * keep no state. Callers pass in the time and the announcement's language, while texts made with L
 * follow the current language. The dot has its own palette of rose, amber and sky; findings and
 * announcement cards use mint, sky, gold and coral.
 */
#include "presenters/AssistantRules.h"

#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>

namespace zelvo::app {

// The first match wins, so the order of the tests is the ranking. An attention report with an
// update available gives rose, and the same report with an info announcement gives amber, not sky.
std::string attentionDotColor(const AttentionInputs& in)
{
    if (in.alertActive)
        return "rose";
    // An empty optional never equals a value, so a missing report or announcement does not count
    // as urgent here.
    if (in.reportSeverity == HealthSeverity::urgent || in.announcementLevel == AnnouncementLevel::urgent)
        return "rose";
    if (in.updateAvailable)
        return "rose";
    if (in.reportSeverity == HealthSeverity::attention)
        return "amber";
    if (!in.announcementLevel)
        return "";
    // An urgent level has already returned rose, which leaves important and info.
    return *in.announcementLevel == AnnouncementLevel::important ? "amber" : "sky";
}

std::string severityColor(HealthSeverity severity)
{
    switch (severity) {
    case HealthSeverity::good:
        return "mint";
    case HealthSeverity::info:
        return "sky";
    case HealthSeverity::attention:
        return "gold";
    case HealthSeverity::urgent:
        return "coral";
    }
    // Reached only by a value outside the cases above; the function must still return a colour.
    return "mint";
}

std::string announcementAccent(AnnouncementLevel level)
{
    switch (level) {
    case AnnouncementLevel::info:
        return "sky";
    case AnnouncementLevel::important:
        return "gold";
    case AnnouncementLevel::urgent:
        return "coral";
    }
    return "sky";
}

std::string announcementSymbol(AnnouncementLevel level)
{
    return level == AnnouncementLevel::urgent ? "exclamationmark.octagon.fill" : "megaphone.fill";
}

// A running check takes precedence over an existing report, so during a recheck the old headline
// gives way to the progress text.
BubbleHeader bubbleHeader(bool checking, const std::optional<HealthReport>& report)
{
    if (checking)
        return {"stethoscope", "lavender", L("正在为这台电脑做体检…")};
    if (!report)
        return {"stethoscope", severityColor(HealthSeverity::good), L("管家助手")};
    std::string symbol = "checkmark.seal.fill";
    if (report->severity == HealthSeverity::urgent)
        symbol = "exclamationmark.octagon.fill";
    else if (report->severity == HealthSeverity::attention)
        symbol = "exclamationmark.triangle.fill";
    return {symbol, severityColor(report->severity), report->headline};
}

std::vector<HealthFinding> shownFindings(const HealthReport& report)
{
    // The minimum keeps the end iterator within the list: two findings give two, seven give the
    // first four.
    const auto count = std::min<size_t>(report.findings.size(), 4);
    return {report.findings.begin(), report.findings.begin() + static_cast<std::ptrdiff_t>(count)};
}

bool offersCleanButton(const HealthReport& report)
{
    // Searches the whole report, not just the findings that shownFindings keeps.
    return std::any_of(report.findings.begin(), report.findings.end(), [](const HealthFinding& f) {
        return f.id == "disk" && (f.severity == HealthSeverity::attention || f.severity == HealthSeverity::urgent);
    });
}

std::string checkedAtText(const HealthReport& report, std::chrono::system_clock::time_point now)
{
    return L("体检于 {0}", Format::relativeTime(report.checkedAt, now));
}

AnnouncementCard announcementCard(const UpdateChecker::Announcement& a, const std::string& language)
{
    // A title or body without a text for the language becomes empty, while the link stays
    // optional. The id takes part in the card's equality, so a new announcement with the same
    // wording still counts as a change.
    AnnouncementCard card;
    card.id = a.id;
    card.accent = announcementAccent(a.level);
    card.symbol = announcementSymbol(a.level);
    card.title = UpdateChecker::localized(a.title, language).value_or("");
    card.body = UpdateChecker::localized(a.body, language).value_or("");
    card.link = UpdateChecker::safeURL(UpdateChecker::localized(a.link, language));
    return card;
}

std::string downloadButtonLabel(const UpdateChecker::Result& update)
{
    return update.packageURL ? L("下载并安装") : L("前往下载");
}

// notifyOnly is tested first, so it decides the button even when the update has a package link.
UpdateCard updateCard(const UpdateChecker::Result& update, bool notifyOnly)
{
    return {L("发现新版本 V{0}", update.latestVersion), update.notes.value_or(""),
            notifyOnly ? L("查看详情") : downloadButtonLabel(update)};
}

} // namespace zelvo::app
