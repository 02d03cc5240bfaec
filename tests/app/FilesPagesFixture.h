/*
 * Builds the surroundings that page tests need without touching the real home: launch-item
 * services held in memory, scan records with chosen values, and a view-model wired to a temporary
 * folder. A test makes a PagesModel first, then a CapturedRequests, then a page over the model.
 * The page's questions land in the captured lists, and the test answers one by calling its
 * onConfirm. What the pages tell the user is read back from the model's toasts.
 */
#pragma once

// A view-model over a demo home of the test's own, for the file and uninstall page tests.

#include "model/AppModel.h"
#include "presenters/UIState.h"
#include "presenters/LaunchItemsPresenter.h"
#include "kit/WindowRequests.h"

#include "ScopedWindowRequests.h"
#include "Printers.h"

#include "files/FileScanner.h"

#include "TestEnv.h"
#include "apps/UninstallEngine.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelvo::test {

// A launch-item service with no items whose toggles all fail, for pages that do not test them.
inline app::LaunchItemsPresenter::Backend noLaunchd()
{
    // The first function lists the items and the second toggles one. A toggle answers false with
    // no message.
    return {[] { return std::vector<LaunchItem>{}; }, [](const std::string&, bool, const std::string&) {
                return LaunchItems::ToggleResult{false, std::nullopt};
            }};
}

// A startup-item service over a few items as a Linux desktop lists them: the user's own autostart
// entries (one switched off, one with a long name), a system entry, a user service and system
// services. A switch succeeds and flips the item.
inline app::LaunchItemsPresenter::Backend demoLaunchd(const std::string& home)
{
    struct Job {
        const char* id;
        const char* label;
        const char* program;
        LaunchItemScope scope;
        bool loaded, disabled;
    };
    // The part of an id before the colon tells the kind of entry and the rest is its file name;
    // the paths below are made from that rest.
    const Job jobs[] = {
        {"autostart:org.example.Sync.desktop", "Example Sync", "~/Applications/ExampleSync/bin/sync-agent",
            LaunchItemScope::autostart, true, false},
        {"autostart:notely.desktop", "Notely tray", "~/Applications/Notely-2.1.0-x86_64.AppImage",
            LaunchItemScope::autostart, false, true},
        {"autostart:org.example.Updater.desktop", "Example Updater with a rather long name for its row in the list",
            "/opt/example/updater/lib/example-update-assistant/bin/example-update-assistant-helper",
            LaunchItemScope::autostart, true, false},
        {"autostart:org.gnome.Evolution-alarm-notify.desktop", "Evolution Alarm Notify",
            "/usr/libexec/evolution-data-server/evolution-alarm-notify", LaunchItemScope::systemAutostart, true, false},
        {"unit:syncthing.service", "syncthing.service", "/usr/bin/syncthing", LaunchItemScope::systemUserService, true, false},
        {"system:docker.service", "docker.service", "/usr/bin/dockerd", LaunchItemScope::systemService, true, false},
        {"system:postgresql.service", "postgresql.service", "/bin/true", LaunchItemScope::systemService, false, false},
    };
    // Shared between the two functions returned below, so a toggle shows in the next listing and
    // the items live as long as either function does.
    auto items = std::make_shared<std::vector<LaunchItem>>();
    for (const Job& job : jobs) {
        LaunchItem item;
        item.id = job.id;
        item.label = job.label;
        item.scope = job.scope;
        // Only system services are locked; the other scopes can be switched.
        item.canToggle = job.scope != LaunchItemScope::systemService;
        item.lock = item.canToggle ? LaunchItemLock::none : LaunchItemLock::adminRights;
        // "unit:syncthing.service" gives "syncthing.service".
        const std::string file = item.id.substr(item.id.find(':') + 1);
        item.path = job.scope == LaunchItemScope::autostart ? home + "/.config/autostart/" + file
            : job.scope == LaunchItemScope::systemAutostart  ? "/etc/xdg/autostart/" + file
            : job.scope == LaunchItemScope::systemService    ? "/usr/lib/systemd/system/" + file
                                                             : "/usr/lib/systemd/user/" + file;
        item.program = job.program;
        // With a home of /h, "~/Applications/ExampleSync/bin/sync-agent" becomes
        // "/h/Applications/ExampleSync/bin/sync-agent".
        if (item.program.starts_with('~'))
            item.program = home + item.program.substr(1);
        item.loaded = job.loaded;
        item.disabled = job.disabled;
        items->push_back(std::move(item));
    }
    // Stable, so items the order holds equal keep their place in the table above.
    std::stable_sort(items->begin(), items->end(), LaunchItems::launchItemOrder);
    auto lock = std::make_shared<std::mutex>();
    // Listing hands out a copy made under the lock, so a toggle on another thread cannot change a
    // list already returned.
    return {[items, lock] {
                std::lock_guard guard(*lock);
                return *items;
            },
        [items, lock](const std::string& id, bool enabled, const std::string&) {
            std::lock_guard guard(*lock);
            for (auto& item : *items)
                if (item.id == id && item.canToggle) {
                    // Both flags move together: enabling gives loaded and not disabled, disabling
                    // the reverse.
                    item.disabled = !enabled;
                    item.loaded = enabled;
                    return LaunchItems::ToggleResult{true, std::nullopt};
                }
            // A locked item such as docker.service ends here too, with the same answer as an
            // unknown id.
            return LaunchItems::ToggleResult{false, std::string("no such item")};
        }};
}

// Records as the scans hand them over.
inline InstalledApp installedApp(std::string name, std::string path, std::optional<std::string> id, int64_t bytes = 0,
    bool sizeKnown = true, AppKind kind = AppKind::appFolder, std::string package = {})
{
    InstalledApp a;
    a.kind = kind;
    a.package = std::move(package);
    a.name = std::move(name);
    a.path = std::move(path);
    a.bundleId = std::move(id);
    a.sizeBytes = bytes;
    a.sizeKnown = sizeKnown;
    return a;
}

inline OrphanItem orphanItem(std::string id, std::string path, int64_t bytes)
{
    OrphanItem o;
    o.bundleId = std::move(id);
    // Read from the record because id has been moved from. "com.old.tool" gives "tool"; an id
    // without a dot is kept whole, as the failed search plus one wraps to 0.
    o.name = o.bundleId.substr(o.bundleId.rfind('.') + 1);
    o.path = std::move(path);
    o.sizeBytes = bytes;
    return o;
}

inline FoundFile foundFile(std::string path, int64_t bytes, FileKind kind = FileKind::other)
{
    FoundFile f;
    f.path = std::move(path);
    f.sizeBytes = bytes;
    // Both sizes are equal, as for a file with no holes.
    f.length = bytes;
    f.kind = kind;
    return f;
}

// The order of the members matters. The model holds plain pointers to the engine, the settings and
// the log, so it is declared last and destroyed first; the folder is declared first and outlives
// them all.
struct PagesModel {
    TempDir dir;
    std::filesystem::path home = dir / "home";
    SettingsStore settings{dir / "data/settings.json"};
    LogStore log{dir / "data/clean-log.json"};
    std::unique_ptr<UninstallEngine> uninstaller;
    std::unique_ptr<app::AppModel> model;

    PagesModel()
    {
        std::filesystem::create_directories(home);
        UninstallEngine::Options options;
        options.layout = HomeLayout::forDemoHome(home.string());
        options.enforceIssuedTargets = true;
        options.log = &log;
        options.catalogOptions = [] { return AppCatalog::Options{{"GNOME"}, ""}; };
        uninstaller = std::make_unique<UninstallEngine>(options);
        app::AppModelServices services;
        services.uninstallEngine = uninstaller.get();
        services.settingsStore = &settings;
        services.logStore = &log;
        model = std::make_unique<app::AppModel>(services);
    }

    std::vector<std::string> toastTexts() const
    {
        // The texts are copied out, so a test can keep them while more toasts arrive. Check for an
        // empty list before taking the last one.
        std::vector<std::string> texts;
        for (const auto& t : model->toasts())
            texts.push_back(t.text);
        return texts;
    }
};

// Catches what the pages ask of the window for one test; the window's own handlers come back after.
struct CapturedRequests {
    std::vector<app::ConfirmSpec> asked;
    int dismissed = 0;
    std::vector<std::optional<UninstallProgress>> exec;
    // Set up before the constructor body replaces the handlers, and destroyed before the lists
    // above that those handlers write to.
    ScopedWindowRequests restore;

    CapturedRequests()
    {
        auto& w = app::WindowRequests::shared();
        // The handlers hold this object's address, so it must stay where it was made while they
        // are installed.
        w.confirm = [this](app::ConfirmSpec spec) { asked.push_back(std::move(spec)); };
        w.dismissConfirm = [this] { ++dismissed; };
        // A value means the overlay is shown or updated; an empty one means it is taken down.
        w.uninstallExec = [this](const std::optional<UninstallProgress>& p) { exec.push_back(p); };
    }
};

} // namespace zelvo::test
