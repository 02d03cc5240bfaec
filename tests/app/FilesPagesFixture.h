#pragma once

// A view-model over a demo home of the test's own, for the file and uninstall page tests.

#include "model/AppModel.h"
#include "kit/UIState.h"
#include "presenters/LaunchItemsPresenter.h"
#include "presenters/WindowRequests.h"

#include "ScopedWindowRequests.h"

#include "FileScanner.h"

#include "LogStore.h"
#include "Settings.h"
#include "TestEnv.h"
#include "UninstallEngine.h"

#include <filesystem>
#include <memory>

namespace zelvo::test {

// A launch-item service with no items whose toggles all fail, for pages that do not test them.
inline app::LaunchItemsPresenter::Backend noLaunchd()
{
    return {[] { return std::vector<LaunchItem>{}; }, [](const std::string&, bool, const std::string&) {
                return LaunchItems::ToggleResult{false, std::nullopt};
            }};
}

// Records as the scans hand them over.
inline InstalledApp installedApp(std::string name, std::string path, std::optional<std::string> id, int64_t bytes = 0,
    bool sizeKnown = true)
{
    InstalledApp a;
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
    f.length = bytes;
    f.kind = kind;
    return f;
}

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
        options.home = home.string();
        options.enforceIssuedTargets = true;
        options.log = &log;
        options.fullDiskAccess = [] { return true; };
        uninstaller = std::make_unique<UninstallEngine>(options);
        app::AppModelServices services;
        services.uninstallEngine = uninstaller.get();
        services.settingsStore = &settings;
        services.logStore = &log;
        model = std::make_unique<app::AppModel>(services);
    }

    std::vector<std::string> toastTexts() const
    {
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
    ScopedWindowRequests restore;

    CapturedRequests()
    {
        auto& w = app::WindowRequests::shared();
        w.confirm = [this](app::ConfirmSpec spec) { asked.push_back(std::move(spec)); };
        w.dismissConfirm = [this] { ++dismissed; };
        w.uninstallExec = [this](const std::optional<UninstallProgress>& p) { exec.push_back(p); };
    }
};

} // namespace zelvo::test
