/*
 * Lists launchd jobs by joining the property lists found in three folders with what launchctl
 * reports, and switches jobs of the user's own folder. The label links the two sources: readJob
 * takes it from the file, and list looks it up in the loaded and disabled sets. setEnabled finds
 * the file again through the same readJob, so a label shown by list leads back to its file.
 * Nothing is cached; each call reads the folders and asks launchctl anew.
 */
#include "LaunchItems.h"

#include "AppPaths.h"
#include "FolderListing.h"
#include "I18n.h"
#include "PathText.h"
#include "Unicode.h"
#include "platform/Launchctl.h"
#include "platform/Plist.h"
#include "platform/SysFiles.h"

#include <algorithm>
#include <regex>
#include <unistd.h>

namespace zelvo::LaunchItems {

namespace {

constexpr std::string_view kPlistEnding = ".plist";

using PathText::endsWith;

std::vector<std::string> splitLines(std::string_view text) { return PathText::split(text, '\n'); }

Shell::Result launchctl(const std::vector<std::string>& args)
{
    return platform::Launchctl::current()->run(args, kLaunchctlTimeout);
}

struct PlistJob {
    std::string label;
    std::optional<platform::PlistValue> dict; // none when unreadable or not a dictionary
};

PlistJob readJob(const std::string& path, const std::string& entry)
{
    PlistJob job;
    // Job files are often links to where a package keeps them.
    auto value = platform::Plist::readFile(path, platform::Plist::kReadLimit, platform::Plist::Links::followed);
    // Moved into the job before the label is looked up, so the pointer below refers to the stored
    // dictionary. Any other kind of value leaves dict empty.
    if (value && value->dict())
        job.dict = std::move(value);
    const platform::PlistValue* label = job.dict ? job.dict->find("Label") : nullptr;
    if (label && label->string() && !label->string()->empty())
        job.label = *label->string();
    else
        job.label = entry.substr(0, entry.size() - kPlistEnding.size());
    return job;
}

std::string programOf(const platform::PlistValue& dict)
{
    // A non-empty Program wins; otherwise the first text item of ProgramArguments is shown, and
    // items of other types are passed over.
    if (const auto* program = dict.find("Program"); program && program->string() && !program->string()->empty())
        return *program->string();
    if (const auto* args = dict.find("ProgramArguments"); args && args->array())
        for (const auto& item : *args->array())
            if (item.string())
                return *item.string();
    return undeclaredProgramText();
}

} // namespace

std::vector<Directory> launchDirectories()
{
    return {
        {AppPaths::home() + "/Library/LaunchAgents", LaunchItemScope::user, true},
        {"/Library/LaunchAgents", LaunchItemScope::systemAgent, false},
        {"/Library/LaunchDaemons", LaunchItemScope::systemDaemon, false},
    };
}

std::string userDomain() { return "gui/" + std::to_string(::getuid()); }

std::set<std::string> parseLoadedLabels(std::string_view listOutput)
{
    std::set<std::string> labels;
    for (const auto& line : splitLines(listOutput)) {
        const auto fields = platform::sysfiles::fields(line);
        // The label is the third field, and the heading line starts with "PID". A line such as "-
        // 0 com.example.tool" counts too: a job can be loaded without a running process.
        if (fields.size() >= 3 && fields[0] != "PID")
            labels.emplace(fields[2]);
    }
    return labels;
}

std::set<std::string> parseDisabledLabels(std::string_view output)
{
    // Group 1 is the quoted label, group 2 the state word. A line reading "com.example.tool" =>
    // disabled, with the label in quotes, yields that label; "enabled" and "false" add nothing.
    static const std::regex pattern("\"([^\"]+)\"\\s*=>\\s*([a-z]+)");
    std::set<std::string> labels;
    for (const auto& line : splitLines(output)) {
        std::smatch match;
        if (!std::regex_search(line, match, pattern))
            continue;
        if (match[2] == "disabled" || match[2] == "true")
            labels.insert(match[1]);
    }
    return labels;
}

std::set<std::string> loadedLabels() { return parseLoadedLabels(launchctl({"list"}).stdout); }

std::set<std::string> disabledLabels() { return parseDisabledLabels(launchctl({"print-disabled", userDomain()}).stdout); }

bool launchItemOrder(const LaunchItem& a, const LaunchItem& b)
{
    // Labels that differ just in letter case compare as equal, and the stable sort in list then
    // keeps them in folder order.
    if (a.loaded != b.loaded)
        return a.loaded;
    return unicode::lower(a.label) < unicode::lower(b.label);
}

std::vector<LaunchItem> list()
{
    // Both sets are fetched once before the loop, so the number of launchctl runs does not grow
    // with the number of jobs.
    const auto loaded = loadedLabels();
    const auto disabled = disabledLabels();
    std::vector<LaunchItem> items;
    for (const auto& dir : launchDirectories()) {
        for (const auto& entry : FolderListing::names(dir.path)) {
            if (!endsWith(entry, kPlistEnding))
                continue;
            LaunchItem item;
            item.path = dir.path + "/" + entry;
            auto job = readJob(item.path, entry);
            item.label = job.label;
            item.id = job.label;
            item.scope = dir.scope;
            item.canToggle = dir.canToggle;
            if (job.dict) {
                item.program = programOf(*job.dict);
                const auto* runAtLoad = job.dict->find("RunAtLoad");
                // A missing key, a value that is not a boolean, and false all give false.
                item.runAtLoad = runAtLoad && runAtLoad->boolean() && *runAtLoad->boolean();
            } else {
                item.program = undeclaredProgramText();
            }
            item.loaded = loaded.contains(item.label);
            item.disabled = disabled.contains(item.label);
            items.push_back(std::move(item));
        }
    }
    std::stable_sort(items.begin(), items.end(), launchItemOrder);
    return items;
}

ToggleResult setEnabled(const std::string& label, bool enabled, const std::string& /*path*/)
{
    const std::string failure = enabled ? L("系统未能启用该启动项") : L("系统未能禁用该启动项");
    // Only jobs of the user's own folder may be switched, and only through the file found there.
    std::optional<std::string> plistPath;
    for (const auto& dir : launchDirectories()) {
        if (!dir.canToggle)
            continue;
        for (const auto& entry : FolderListing::names(dir.path)) {
            if (!endsWith(entry, kPlistEnding))
                continue;
            const std::string candidate = dir.path + "/" + entry;
            if (readJob(candidate, entry).label == label) {
                // The first file with this label wins; its path is needed for the second launchctl
                // call.
                plistPath = candidate;
                break;
            }
        }
        if (plistPath)
            break;
    }
    if (label.empty() || !plistPath)
        return {false, failure};

    const auto first = launchctl({enabled ? "enable" : "disable", userDomain() + "/" + label});
    // This first command alone decides success. Its error text is lowered so that the permission
    // wording is found in any letter case.
    if (!first.ok()) {
        const std::string error = unicode::lower(first.stderr);
        if (error.find("not permitted") != std::string::npos || error.find("permission") != std::string::npos)
            return {false, L("系统没有允许该操作")};
        return {false, failure};
    }
    // Enabling has to come first, because launchd does not bootstrap a disabled job. This step
    // applies the change to the running session; its outcome does not alter the returned result,
    // as a job may already be in the wanted state.
    launchctl({enabled ? "bootstrap" : "bootout", userDomain(), *plistPath});
    return {true, std::nullopt};
}

} // namespace zelvo::LaunchItems
