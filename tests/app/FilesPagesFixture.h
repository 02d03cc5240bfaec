#pragma once

// A view-model over a demo home of the test's own, for the file and uninstall page tests.

#include "model/AppModel.h"

#include "LogStore.h"
#include "Settings.h"
#include "TestEnv.h"
#include "UninstallEngine.h"

#include <filesystem>
#include <memory>

namespace zelvo::test {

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

} // namespace zelvo::test
