#include "ModelTestSupport.h"

#include <cstdlib>

namespace zelvo::app::test {

namespace fs = std::filesystem;

namespace {

// The junk engine writes its clean-log entry and settings stamp through the process-wide stores,
// which take the data folder current at their first use. Before any test runs they are bound to a
// private folder, so no test ever writes into the user's real data folder.
class PrivateSharedStores : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_dir.emplace();
        zelvo::test::ScopedEnv env;
        env.set("ZELVO_DATA_DIR", m_dir->path().string());
        (void)LogStore::shared();
        (void)SettingsStore::shared();
    }
    void TearDown() override { m_dir.reset(); }

private:
    std::optional<zelvo::test::TempDir> m_dir;
};

[[maybe_unused]] const auto* const privateStores = ::testing::AddGlobalTestEnvironment(new PrivateSharedStores);

} // namespace

ModelFixture::ModelFixture()
{
    home = (root / "home").string();
    dataDir = root / "data";
    fs::create_directories(home);
    fs::create_directories(root / "xdg");
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", home);
    env.set("ZELVO_DATA_DIR", dataDir.string());
    // The Trash of a move to the Trash lives inside this tree too.
    env.set("XDG_DATA_HOME", (root / "xdg").string());
    settings.emplace(dataDir / "settings.json");
    log.emplace(dataDir / "cleanup-logs.json");
}

ModelFixture::~ModelFixture()
{
    model.reset();
}

AppModel& ModelFixture::makeModel(bool acceptedDisclaimer)
{
    if (acceptedDisclaimer)
        settings->update([](AppSettings& s) {
            s.disclaimerAccepted = true;
            s.disclaimerVersion = Disclaimer::version;
        });
    cleanEngine.emplace(CleanEngine::Stores{&*log, &*settings});
    uninstallEngine.emplace(UninstallEngine::Options{HomeLayout::forDemoHome(home), false, &*log,
        [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
    AppModelServices services;
    services.cleanEngine = &*cleanEngine;
    services.uninstallEngine = &*uninstallEngine;
    services.settingsStore = &*settings;
    services.logStore = &*log;
    services.shell = &shell;
    model = std::make_unique<AppModel>(services);
    return *model;
}

std::string ModelFixture::file(const std::string& relative, size_t bytes)
{
    const fs::path path = fs::path(home) / relative;
    fs::create_directories(path.parent_path());
    zelvo::test::writeText(path, std::string(bytes, 'x'));
    return path.string();
}

std::vector<std::string> itemPaths(const CleanScanResult& scan)
{
    std::vector<std::string> out;
    for (const CleanCategory& category : scan.categories)
        for (const CleanItem& item : category.items)
            out.push_back(item.path);
    return out;
}

} // namespace zelvo::app::test
