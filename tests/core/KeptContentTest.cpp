// What a cache holds that its application cannot make again: the names that tell it, the split of
// a candidate around it, and the scans leaving it out of every kind of cache folder they offer.

#include "junk/KeptContent.h"

#include "FakePreferredLanguages.h"
#include "I18nTesting.h"
#include "TestEnv.h"
#include "junk/CleanEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace zelvo;
using Kind = KeptContent::Kind;
namespace fs = std::filesystem;

namespace {

struct Tree {
    test::TempDir dir;
    std::string root = dir.path().string();

    std::string file(const std::string& relative, const std::string& text = "x")
    {
        fs::create_directories((dir / relative).parent_path());
        test::writeText(dir / relative, text);
        return root + "/" + relative;
    }
    std::string folder(const std::string& relative)
    {
        fs::create_directories(dir / relative);
        return root + "/" + relative;
    }
    std::string at(const std::string& relative) const { return root + "/" + relative; }
};

bool within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::vector<std::string> keptPaths(const KeptContent::Split& split)
{
    std::vector<std::string> out;
    for (const auto& found : split.kept)
        out.push_back(found.path);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(KeptContent, NamesThatTellWhatIsKept)
{
    struct Case {
        const char* name;
        bool folder;
        const char* parent;
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        // Login tokens and keys, as files only: a source folder may well be named "credentials".
        {"token", false, "", Kind::credentials},
        {"stored_tokens", false, "", Kind::credentials},
        {"credentials.db", false, "", Kind::credentials},
        {"credentials.db-journal", false, "", Kind::credentials},
        {"AUTH.JSON", false, "", Kind::credentials},
        {"id_ed25519", false, "", Kind::credentials},
        {"work.kdbx", false, "", Kind::credentials},
        {"release.keystore", false, "", Kind::credentials},
        {"credentials", true, "", std::nullopt},
        {"tokenizer.json", false, "", std::nullopt},
        {"special_tokens_map.json", false, "", std::nullopt},
        {"token.go", false, "", std::nullopt},
        // A browser engine's cookies, logins and site storage, their journals with them.
        {"Cookies", false, "", Kind::siteStorage},
        {"Cookies-journal", false, "", Kind::siteStorage},
        {"cookies.sqlite-wal", false, "", Kind::siteStorage},
        {"Login Data", false, "", Kind::siteStorage},
        {"Local Storage", true, "", Kind::siteStorage},
        {"IndexedDB", true, "", Kind::siteStorage},
        {"Session Storage", true, "", Kind::siteStorage},
        {"localstorage", true, "", Kind::siteStorage},
        {"Database", true, "Service Worker", Kind::siteStorage},
        {"Database", true, "Cache", std::nullopt},
        {"CacheStorage", true, "Service Worker", std::nullopt},
        {"Cache", true, "", std::nullopt},
        {"Code Cache", true, "", std::nullopt},
        // An offline-download index.
        {"offline.bnk", false, "", Kind::offlineIndex},
        {"offline.bnk", true, "", std::nullopt},
        {"offline", true, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptContent::kindOfName(c.name, c.folder, c.parent), c.kind) << c.name << " in " << c.parent;
    for (Kind kind : {Kind::credentials, Kind::siteStorage, Kind::localBuild, Kind::offlineIndex})
        EXPECT_FALSE(KeptContent::reasonOf(kind).empty());
}

TEST(KeptContent, PackagesBuiltHereAreToldByTheirMarkers)
{
    Tree t;
    t.file("local/1.0-SNAPSHOT/lib-1.0-SNAPSHOT.jar");
    t.file("local/1.0-SNAPSHOT/maven-metadata-local.xml", "<metadata/>");
    t.file("installed/2.1/util-2.1.jar");
    t.file("installed/2.1/_remote.repositories", "#NOTE: internal\nutil-2.1.jar>=\nutil-2.1.pom>=\n");
    t.file("downloaded/3.14.0/lang-3.14.0.jar");
    t.file("downloaded/3.14.0/_remote.repositories", "#NOTE: internal\nlang-3.14.0.jar>central=\n");
    t.file("downloaded/3.14.0/maven-metadata-central.xml", "<metadata/>");
    EXPECT_TRUE(KeptContent::isLocalBuildFolder(t.at("local/1.0-SNAPSHOT")));
    EXPECT_TRUE(KeptContent::isLocalBuildFolder(t.at("installed/2.1")));
    EXPECT_FALSE(KeptContent::isLocalBuildFolder(t.at("downloaded/3.14.0")));
    EXPECT_FALSE(KeptContent::isLocalBuildFolder(t.at("missing")));

    // A rule may name a file inside such a package: it is kept all the same.
    const auto jar = KeptContent::split(t.at("installed/2.1/util-2.1.jar"));
    EXPECT_TRUE(jar.offered.empty());
    EXPECT_EQ(keptPaths(jar), std::vector<std::string>{t.at("installed/2.1/util-2.1.jar")});
    const auto all = KeptContent::split(t.root);
    EXPECT_EQ(all.offered, std::vector<std::string>{t.at("downloaded")});
    EXPECT_EQ(keptPaths(all), (std::vector<std::string>{t.at("installed/2.1"), t.at("local/1.0-SNAPSHOT")}));
}

TEST(KeptContent, ACandidateIsSplitIntoTheFoldersThatHoldNothingKept)
{
    Tree t;
    // An embedded browser's data folder: caches beside cookies and storage.
    const std::string html = t.folder("htmlcache");
    t.file("htmlcache/Cache/Cache_Data/f_000001");
    t.file("htmlcache/Code Cache/js/index");
    t.file("htmlcache/Cookies");
    t.file("htmlcache/Cookies-journal");
    t.file("htmlcache/Visited Links");
    t.file("htmlcache/Local Storage/leveldb/000003.log");
    t.file("htmlcache/Network/Cookies");
    t.file("htmlcache/Network/TransportSecurity");
    t.file("htmlcache/Service Worker/Database/000001.log");
    t.file("htmlcache/Service Worker/CacheStorage/ab/index");
    t.file("htmlcache/Service Worker/ScriptCache/index");
    const auto split = KeptContent::split(html);
    EXPECT_TRUE(split.complete);
    EXPECT_EQ(split.offered, (std::vector<std::string>{t.at("htmlcache/Cache"), t.at("htmlcache/Code Cache"),
                                 t.at("htmlcache/Service Worker/CacheStorage"), t.at("htmlcache/Service Worker/ScriptCache")}));
    EXPECT_EQ(keptPaths(split), (std::vector<std::string>{t.at("htmlcache/Cookies"), t.at("htmlcache/Cookies-journal"),
                                    t.at("htmlcache/Local Storage"), t.at("htmlcache/Network/Cookies"),
                                    t.at("htmlcache/Service Worker/Database")}));
    for (const auto& found : split.kept)
        EXPECT_EQ(found.kind, Kind::siteStorage) << found.path;

    // Nothing kept: the candidate as it stands. A kept name: the candidate is kept whole.
    t.file("plain/a/b");
    EXPECT_EQ(KeptContent::split(t.at("plain")).offered, std::vector<std::string>{t.at("plain")});
    const auto storage = KeptContent::split(t.at("htmlcache/Local Storage"));
    EXPECT_TRUE(storage.offered.empty());
    EXPECT_EQ(keptPaths(storage), std::vector<std::string>{t.at("htmlcache/Local Storage")});
    const auto token = KeptContent::split(t.file("models/token"));
    EXPECT_TRUE(token.offered.empty());
    EXPECT_EQ(token.kept.front().kind, Kind::credentials);
    // A file that is not kept, and a path that is gone, are the candidate.
    EXPECT_EQ(KeptContent::split(t.file("loose.bin")).offered, std::vector<std::string>{t.at("loose.bin")});
    EXPECT_EQ(KeptContent::split(t.at("gone")).offered, std::vector<std::string>{t.at("gone")});
}

TEST(KeptContent, LinksAreNotFollowedAndAStoppedLookOffersNothing)
{
    Tree t;
    t.file("elsewhere/token");
    t.file("cache/blob");
    fs::create_symlink(t.at("elsewhere"), t.dir / "cache/linked");
    fs::create_symlink(t.at("elsewhere"), t.dir / "link-to-folder");
    // A link is removed as a link: what it leads to is not part of the candidate.
    EXPECT_EQ(KeptContent::split(t.at("cache")).offered, std::vector<std::string>{t.at("cache")});
    EXPECT_EQ(KeptContent::split(t.at("link-to-folder")).offered, std::vector<std::string>{t.at("link-to-folder")});

    for (int i = 0; i < 600; ++i)
        t.file("big/" + std::to_string(i));
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    const auto stopped = KeptContent::split(t.at("big"), token);
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(stopped.offered.empty());
    EXPECT_TRUE(stopped.kept.empty());
}

namespace {

// The kinds of cache folder the scans offer, each made so that the scans find it, and whether
// only the deep scan reaches it.
struct CacheFolder {
    std::string path;
    std::vector<std::pair<std::string, std::string>> setup; // files that make it what it is
    bool deepOnly = false;
};

const std::vector<CacheFolder>& cacheFolders()
{
    static const std::vector<CacheFolder> folders = {
        {".cache/someapp", {}},
        {".cache/huggingface", {}},
        {".var/app/org.example.Viewer/cache/viewer", {}},
        {"snap/example/42/.cache/example", {}},
        {".config/ExampleChat/Cache", {{".config/ExampleChat/Code Cache/js/index", "x"}}},
        {".local/share/Steam/config/htmlcache", {{".local/share/Steam/steamapps/libraryfolders.vdf", "x"}}},
        {".local/share/Steam/appcache", {}},
        {".var/app/org.example.Viewer/data/viewer/images-cache", {}},
        {"Games/example/drive_c/users/ada/AppData/Local/Temp", {{"Games/example/system.reg", "WINE REGISTRY Version 2\n"}}},
        {".nv/ComputeCache", {}},
        {".gradle/caches", {}},
        {".cargo/git/db", {}},
        {"Projects/app/build", {}},
        {".m2/repository", {}, true},
        {".bun/install/cache", {}, true},
    };
    return folders;
}

// What no cache item may take along, with the kind it is kept as.
struct KeptEntryCase {
    std::string name;   // relative to the cache folder; its first component is what is kept
    std::string text;
    Kind kind;
};

const std::vector<KeptEntryCase>& keptEntries()
{
    static const std::vector<KeptEntryCase> entries = {
        {"token", "hf_x", Kind::credentials},
        {"stored_tokens", "[x]", Kind::credentials},
        {"credentials.json", "{}", Kind::credentials},
        {"id_ed25519", "key", Kind::credentials},
        {"Cookies", "db", Kind::siteStorage},
        {"Cookies-journal", "db", Kind::siteStorage},
        {"cookies.sqlite", "db", Kind::siteStorage},
        {"Login Data", "db", Kind::siteStorage},
        {"Local Storage/leveldb/000003.log", "db", Kind::siteStorage},
        {"IndexedDB/https_example.org_0.indexeddb.leveldb/000001.log", "db", Kind::siteStorage},
        {"offline.bnk", "index", Kind::offlineIndex},
        {"com/ada/app-core/1.0-SNAPSHOT/maven-metadata-local.xml", "<metadata/>", Kind::localBuild},
        {"com/ada/app-util/2.1/_remote.repositories", "app-util-2.1.jar>=\n", Kind::localBuild},
    };
    return entries;
}

class KeptInCaches : public ::testing::Test {
protected:
    test::TempDir root;
    test::ScopedEnv env;
    std::string home;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    platform::PreferredLanguages::Scoped languages{
        std::make_shared<zelvo::testing::FakePreferredLanguages>(std::vector<std::string>{"zh-Hans-CN"})};

    void SetUp() override
    {
        home = (root / "home").string();
        test::useDemoHome(env, home, (root / "data").string());
    }
    std::string write(const std::string& relative, const std::string& text)
    {
        fs::create_directories((fs::path(home) / relative).parent_path());
        test::writeText(fs::path(home) / relative, text);
        return home + "/" + relative;
    }
};

// The path that is kept for an entry: its first component, or the package folder holding a marker.
std::string keptPathOf(const std::string& folder, const KeptEntryCase& entry)
{
    if (entry.kind == Kind::localBuild)
        return folder + "/" + entry.name.substr(0, entry.name.rfind('/'));
    return folder + "/" + entry.name.substr(0, entry.name.find('/'));
}

} // namespace

// Every kind of kept entry, planted inside every kind of cache folder the scans offer: no offered
// item takes it along, the cache's re-creatable sub-folder beside it is offered, and the scan
// says what it left and why.
TEST_F(KeptInCaches, NoCacheItemTakesAlongWhatItsApplicationCannotMakeAgain)
{
    for (const CacheFolder& folder : cacheFolders()) {
        for (const auto& [relative, text] : folder.setup)
            write(relative, text);
        write(folder.path + "/junk/blob", std::string(4096, 'j'));
        for (const KeptEntryCase& entry : keptEntries())
            write(folder.path + "/" + entry.name, entry.text);
        // The jars beside the markers.
        write(folder.path + "/com/ada/app-core/1.0-SNAPSHOT/app-core-1.0-SNAPSHOT.jar", "jar");
        write(folder.path + "/com/ada/app-util/2.1/app-util-2.1.jar", "jar");
    }
    CleanEngine engine;
    for (const bool deep : {false, true}) {
        const CleanScanResult result = engine.scan(deep, nullptr);
        std::vector<std::string> offered;
        for (const CleanCategory& category : result.categories)
            for (const CleanItem& item : category.items)
                offered.push_back(item.path);
        for (const CacheFolder& folder : cacheFolders()) {
            const std::string base = home + "/" + folder.path;
            SCOPED_TRACE(folder.path + (deep ? " (deep)" : " (quick)"));
            if (folder.deepOnly && !deep)
                continue;
            for (const std::string& path : offered)
                EXPECT_NE(path, base) << "the whole cache is offered";
            const std::string junk = base + "/junk";
            EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [&](const std::string& path) { return within(junk, path); }))
                << "its re-creatable sub-folder is not offered";
            for (const KeptEntryCase& entry : keptEntries()) {
                const std::string planted = base + "/" + entry.name;
                for (const std::string& path : offered)
                    EXPECT_FALSE(within(planted, path) || within(path, planted)) << path << " takes " << planted;
                const std::string kept = keptPathOf(base, entry);
                const auto listed = std::find_if(result.kept.begin(), result.kept.end(),
                    [&](const KeptEntry& k) { return k.path == kept; });
                ASSERT_NE(listed, result.kept.end()) << kept << " is not listed as kept";
                EXPECT_EQ(listed->reason, KeptContent::reasonOf(entry.kind)) << kept;
                EXPECT_GT(listed->bytes, 0) << kept;
            }
        }
    }
}

// What one candidate keeps stays kept, whatever a later rule names inside it: the deep scan's rule
// for a browser's cache entries names files inside a profile folder the quick scan kept whole (a
// package built on this computer lives there), and none of them is offered.
TEST_F(KeptInCaches, NoRuleOffersWhatAnotherCandidateKept)
{
    const std::string profile = write(".cache/google-chrome/Default/maven-metadata-local.xml", "<metadata/>");
    write(".cache/google-chrome/Default/app-1.0-SNAPSHOT.jar", "jar");
    write(".cache/google-chrome/Default/Cache/f_000001", std::string(8192, 'c'));
    write(".cache/google-chrome/ShaderCache/data_0", std::string(8192, 's'));
    const std::string kept = home + "/.cache/google-chrome/Default";
    CleanEngine engine;
    for (const bool deep : {false, true}) {
        const CleanScanResult result = engine.scan(deep, nullptr);
        bool besideOffered = false;
        for (const CleanCategory& category : result.categories)
            for (const CleanItem& item : category.items) {
                EXPECT_FALSE(within(item.path, kept) || within(kept, item.path)) << item.path << (deep ? " (deep)" : "");
                besideOffered = besideOffered || within(item.path, home + "/.cache/google-chrome/ShaderCache");
            }
        EXPECT_TRUE(besideOffered) << (deep ? "deep" : "quick");
        EXPECT_TRUE(std::any_of(result.kept.begin(), result.kept.end(), [&](const KeptEntry& k) { return k.path == kept; }))
            << (deep ? "deep" : "quick");
    }
    EXPECT_TRUE(fs::exists(profile));
}
