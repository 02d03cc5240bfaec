/*
 * Runs the update check and the package download end to end against an HTTPS server on the
 * loopback interface, then compares the returned results with the files left on disk. The fixture
 * sends connections for the real update host to that server and points the data directory at a
 * temporary folder. A test sets a route, calls the fetch or the download, and reads back the cache
 * or downloads folder together with the requests the server recorded. Setting a route again for
 * the same path replaces the earlier answer, which the table-driven tests rely on.
 */
#include "LoopbackServer.h"
#include "TestEnv.h"
#include "UpdateTestSupport.h"
#include "platform/HttpClient.h"
#include "update/UpdateChecker.h"
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zelvo;
using namespace zelvo::test;
using platform::HttpClient;
namespace fs = std::filesystem;

namespace {

// The update server's host, as the manifest address names it.
const std::string kHost = UpdateChecker::manifestURL().substr(8, UpdateChecker::manifestURL().find('/', 8) - 8);

// Builds the text expected for a response made with generatedBytes: the alphabet repeated, so
// index 25 is 'z' and index 26 is 'a' again. It has to stay in step with the pattern the server
// produces, because the stored package is compared with it byte for byte.
std::string generated(std::int64_t count)
{
    std::string s;
    for (std::int64_t i = 0; i < count; ++i)
        s.push_back(char('a' + i % 26));
    return s;
}

// The update server's name answered by a local HTTPS server with a certificate from a test authority.
class UpdateNetwork : public ::testing::Test {
protected:
    // The URLs under test keep the real host name and port 443, and connectTo changes where the
    // connection goes. The certificate is issued for kHost and its authority is passed as an extra
    // CA file, so normal name and chain checks can succeed.
    UpdateNetwork()
        : server(authority, {kHost}),
          client(HttpClient::makeCurl({.connectTo = {{kHost + ":443", server.address()}},
                                       .extraCaFile = authority.caFile(),
                                       .loopbackOnly = true}))
    {
        // Must be set before a test asks for the cache path or the downloads folder, since both
        // are expected under this directory.
        env.set("ZELVO_DATA_DIR", (dir / "data").string());
    }

    std::string packageURL(const std::string& path) const { return "https://" + kHost + path; }

    // Declaration order matters: the server and the client are both built from the authority, and
    // the client also needs the server's address. Destruction runs in reverse, so the client goes
    // before the server and the temporary folder goes last.
    TempDir dir;
    ScopedEnv env;
    TestCertificateAuthority authority;
    LoopbackServer server;
    HttpClient::Scoped client;
};

// Returns a valid manifest, padded to exactly totalSize bytes when that exceeds its natural 30.
// The spaces go right after the opening brace, where JSON ignores them, so 262144 adds 262114
// spaces and size is the one thing that changes. The default of 0 adds none.
std::string validManifest(size_t totalSize = 0)
{
    std::string body = R"({"latest":{"version":"2.1.0"}})";
    if (totalSize > body.size())
        body.insert(1, totalSize - body.size(), ' ');
    return body;
}

} // namespace

TEST_F(UpdateNetwork, FetchCachesTheBodyAsSent)
{
    // Irregular spacing, an unknown key and a null value make sure that a re-serialized manifest
    // would differ from the cached text.
    const std::string body = "{\n  \"latest\" : {\"version\":\"2.1.0\", \"x\":1},\n\"announcements\":null }\n";
    server.route("GET", "/update.json", LoopbackServer::Response{.body = body});
    auto r = UpdateChecker::fetch();
    ASSERT_TRUE(r.ok()) << int(r.error());
    EXPECT_EQ(r.value().latest.version, "2.1.0");
    EXPECT_EQ(readText(UpdateChecker::cachePath()), body);
    // Stops the test here if the count is wrong, since the next lines index the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("user-agent"), "ZelvoRirEdarede-UpdateCheck");
    EXPECT_EQ(server.requests()[0].header("cookie"), std::nullopt);
}

TEST_F(UpdateNetwork, FetchFailures)
{
    using E = UpdateChecker::CheckError;
    struct Case {
        const char* name;
        LoopbackServer::Response response;
        std::optional<E> expected; // none: succeeds
    };
    // The 304, 404 and 500 answers carry a valid manifest, so the status alone has to cause the
    // failure. The two size cases sit on either side of the limit: 262144 bytes pass and 262145
    // fail as network, while a body that arrives but cannot be used fails as invalid.
    const std::vector<Case> cases{
        {"exactly the limit", {.body = validManifest(262144)}, std::nullopt},
        {"one byte over", {.body = validManifest(262145)}, E::network},
        {"204", {.status = 204}, E::network},
        {"304", {.status = 304, .body = validManifest()}, E::network},
        {"404", {.status = 404, .body = validManifest()}, E::network},
        {"500", {.status = 500, .body = validManifest()}, E::network},
        {"not a manifest", {.body = R"({"latest":{"version":"2.0-beta"}})"}, E::invalid},
        {"not json", {.body = "<html>"}, E::invalid},
    };
    const std::string previous = validManifest();
    for (const auto& c : cases) {
        // Restored for each case because a successful fetch overwrites the cache, as the first
        // case does with its padded manifest.
        UpdateChecker::saveCache(previous);
        server.route("GET", "/update.json", c.response);
        auto r = UpdateChecker::fetch();
        EXPECT_EQ(r.ok(), !c.expected) << c.name;
        if (!r.ok() && c.expected) {
            EXPECT_EQ(r.error(), *c.expected) << c.name;
            EXPECT_EQ(readText(UpdateChecker::cachePath()), previous) << c.name << ": cache kept";
        }
    }
    auto cancelled = makeCancelToken();
    cancelled->cancel();
    EXPECT_EQ(UpdateChecker::fetch(cancelled).error(), E::network);
    // Comes last because no later request could be answered. An unreachable server gives the same
    // error as a cancelled check.
    server.stop();
    EXPECT_EQ(UpdateChecker::fetch().error(), E::network);
}

TEST_F(UpdateNetwork, DownloadStoresThePackage)
{
    // 300000 bytes in chunks of 10000 make 30 pieces, enough for progress to be reported along the
    // way.
    server.route("GET", "/p.tar.gz", LoopbackServer::Response{.generatedBytes = 300000, .chunkSize = 10000});
    std::vector<double> fractions;
    UpdateInstaller::Download download;
    auto r = download.run(packageURL("/p.tar.gz"), "2.1.0", [&](double f) { fractions.push_back(f); });
    ASSERT_TRUE(r.ok()) << int(r.error());
    EXPECT_EQ(r.value(), UpdateInstaller::downloadsDirectory() / "zelvo-riredarede-2.1.0.tar.gz");
    EXPECT_EQ(readText(r.value()), generated(300000));
    ASSERT_FALSE(fractions.empty());
    // Progress may repeat a value but must not go back. The first report is already above zero and
    // the last is exactly 1.0.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(server.requests().back().header("user-agent"), "ZelvoRirEdarede-Update");

    // A second run for the same version replaces the file.
    server.route("GET", "/p.tar.gz", LoopbackServer::Response{.body = "newer"});
    auto again = UpdateInstaller::Download().run(packageURL("/p.tar.gz"), "2.1.0", {});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(readText(again.value()), "newer");
    EXPECT_EQ(fs::directory_iterator(UpdateInstaller::downloadsDirectory())->path(), again.value())
        << "nothing else left in the folder";
}

// The detached signature published beside the package is stored beside it; a release without one
// leaves none (verification then refuses it), and a failed signature transfer fails the download.
TEST_F(UpdateNetwork, DownloadKeepsTheSignatureBeside)
{
    EXPECT_EQ(UpdateInstaller::signatureURL("https://h/p.tar.gz"), "https://h/p.tar.gz.sig");
    // The suffix belongs to the path, so it goes before the query and fragment instead of at the
    // end of the link.
    EXPECT_EQ(UpdateInstaller::signatureURL("https://h/p.tar.gz?v=2#x"), "https://h/p.tar.gz.sig?v=2#x");

    const std::string signature(64, 'S');
    server.route("GET", "/p.tar.gz", LoopbackServer::Response{.body = "package"});
    server.route("GET", "/p.tar.gz.sig", LoopbackServer::Response{.body = signature});
    auto r = UpdateInstaller::Download().run(packageURL("/p.tar.gz"), "2.1.0", {});
    ASSERT_TRUE(r.ok()) << int(r.error());
    // The stored name depends on the version and not on the link, so this path holds for all three
    // downloads below, which share version 2.1.0.
    const std::string sigFile = r.value().string() + ".sig";
    EXPECT_EQ(readText(sigFile), signature);
    EXPECT_EQ(server.requests().back().header("user-agent"), "ZelvoRirEdarede-Update");

    // Too long to be a signature: the download fails and what was stored stays.
    server.route("GET", "/big.tar.gz", LoopbackServer::Response{.body = "other package"});
    server.route("GET", "/big.tar.gz.sig", LoopbackServer::Response{.body = std::string(2000, 'x')});
    // The package itself can be fetched here, yet it must not replace the stored one: package and
    // signature change together or not at all.
    EXPECT_EQ(UpdateInstaller::Download().run(packageURL("/big.tar.gz"), "2.1.0", {}).error(), UpdateInstaller::Failure::network);
    EXPECT_EQ(readText(r.value()), "package");
    EXPECT_EQ(readText(sigFile), signature);

    // None published: the package is stored and an older signature is not left beside it.
    server.route("GET", "/q.tar.gz", LoopbackServer::Response{.body = "newer package"});
    // No route exists for the matching .sig path, which stands for a release without a signature.
    r = UpdateInstaller::Download().run(packageURL("/q.tar.gz"), "2.1.0", {});
    ASSERT_TRUE(r.ok()) << int(r.error());
    EXPECT_EQ(readText(r.value()), "newer package");
    EXPECT_FALSE(fs::exists(sigFile));
}

TEST_F(UpdateNetwork, DownloadFailures)
{
    using F = UpdateInstaller::Failure;
    const std::int64_t limit = UpdateInstaller::maxPackageBytes;
    struct Case {
        const char* name;
        LoopbackServer::Response response;
        std::optional<F> expected;
    };
    // An empty body is reported with the same code as an oversized one. The 404 page is also over
    // the limit but must give network, so the status takes precedence over the size. A body of
    // exactly the limit is accepted.
    const std::vector<Case> cases{
        {"empty body", {.body = ""}, F::tooLarge},
        {"403", {.status = 403, .body = "no"}, F::network},
        {"404 with a huge page", {.status = 404, .generatedBytes = limit + 1}, F::network},
        {"one byte over the limit", {.generatedBytes = limit + 1, .chunkSize = 1 << 20}, F::tooLarge},
        {"exactly the limit", {.generatedBytes = limit, .chunkSize = 1 << 20}, std::nullopt},
    };
    const fs::path destination = UpdateInstaller::downloadsDirectory() / "zelvo-riredarede-3.0.tar.gz";
    for (const auto& c : cases) {
        fs::create_directories(destination.parent_path());
        // Gives each case an older package under the same version, so a failed download can be
        // shown to leave it untouched.
        writeFile(destination, "earlier");
        server.route("GET", "/p", c.response);
        auto r = UpdateInstaller::Download().run(packageURL("/p"), "3.0", {});
        EXPECT_EQ(r.ok(), !c.expected) << c.name;
        if (!r.ok() && c.expected) {
            EXPECT_EQ(r.error(), *c.expected) << c.name;
            EXPECT_EQ(readText(destination), "earlier") << c.name;
        } else if (r.ok()) {
            // Compares the size instead of reading a file as large as the limit into memory.
            EXPECT_EQ(fs::file_size(destination), std::uintmax_t(limit)) << c.name;
        }
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(destination.parent_path()))
            left.push_back(e.path());
        // The folder must hold the destination and nothing more, on success as well as on failure.
        // With a single expected entry, the unspecified directory order does not matter.
        EXPECT_EQ(left, std::vector<fs::path>{destination}) << c.name << ": temporary file left";
    }
    // The links below have the wrong scheme, a foreign host or no URL form at all. The last call
    // has a good link but a version that would put a path separator into the file name. The
    // unchanged request count shows that the refusal comes before any transfer.
    const size_t before = server.requests().size();
    for (const std::string& link : {"http://" + kHost + "/p", std::string("https://example.com/p"), std::string("nothing")})
        EXPECT_EQ(UpdateInstaller::Download().run(link, "3.0", {}).error(), F::network) << link;
    EXPECT_EQ(UpdateInstaller::Download().run(packageURL("/p"), "../3.0", {}).error(), F::network);
    EXPECT_EQ(server.requests().size(), before) << "refused links are never requested";
}

TEST_F(UpdateNetwork, CancelStopsTheDownload)
{
    // 4 MiB in chunks of 16384 bytes is 256 chunks, about five seconds at 20 ms each, which leaves
    // ample time for the cancel to arrive mid-transfer.
    server.route("GET", "/slow", LoopbackServer::Response{.generatedBytes = 4 << 20, .chunkSize = 16384,
                                                          .chunkDelay = std::chrono::milliseconds(20)});
    const fs::path destination = UpdateInstaller::downloadsDirectory() / "zelvo-riredarede-4.0.tar.gz";
    writeFile(destination, "earlier");
    UpdateInstaller::Download download;
    download.cancel(); // before the run: no effect on it
    std::atomic<bool> started{false};
    // Waits for the first progress report, because a cancel issued before the run has no effect
    // and the download would then finish. The thread is declared after the objects it captures, so
    // it is joined before they are destroyed.
    std::jthread canceller([&] {
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        download.cancel();
    });
    auto r = download.run(packageURL("/slow"), "4.0", [&](double) { started = true; });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), UpdateInstaller::Failure::network);
    EXPECT_EQ(readText(destination), "earlier");
}

TEST_F(UpdateNetwork, UnwritableDataFolderFailsAsNetwork)
{
    server.route("GET", "/p", LoopbackServer::Response{.body = "package"});
    // A file where the downloads folder belongs makes the folder impossible to create, for root
    // too; no child process is needed, so the server's threads cannot deadlock a fork.
    fs::create_directories(UpdateInstaller::downloadsDirectory().parent_path());
    writeFile(UpdateInstaller::downloadsDirectory(), "not a folder");
    auto r = UpdateInstaller::Download().run(packageURL("/p"), "5.0", {});
    ASSERT_FALSE(r.ok());
    // A local storage error shares its code with transfer errors, so the code alone does not tell
    // them apart.
    EXPECT_EQ(r.error(), UpdateInstaller::Failure::network);
}

// Needs no server, so it sets up its own data directory instead of using the fixture. Packages and
// their signatures go, and so does a directory whose name ends in .tar.gz, along with its
// contents. The suffix match is case-sensitive, which keeps CAPS.TAR.GZ.
TEST(UpdateDownloads, CleanRemovesOnlyPackages)
{
    TempDir dir;
    ScopedEnv env;
    env.set("ZELVO_DATA_DIR", dir.path().string());
    const fs::path folder = UpdateInstaller::downloadsDirectory();
    writeFile(folder / "zelvo-riredarede-2.0.tar.gz", "x");
    writeFile(folder / "zelvo-riredarede-2.0.tar.gz.sig", "x");
    writeFile(folder / "folder.tar.gz/inside", "x");
    writeFile(folder / "CAPS.TAR.GZ", "x");
    writeFile(folder / "notes.txt", "x");
    UpdateInstaller::cleanDownloads();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted first; uppercase letters sort before
    // lowercase ones.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"CAPS.TAR.GZ", "notes.txt"}));
    fs::remove_all(folder);
    UpdateInstaller::cleanDownloads(); // a missing folder is fine
}

TEST_F(UpdateNetwork, UntrustedCertificateIsRefused)
{
    server.route("GET", "/update.json", LoopbackServer::Response{.body = validManifest()});
    server.route("GET", "/p", LoopbackServer::Response{.body = "package"});
    // Same server and name, but its authority is not trusted: no check and no download may pass.
    HttpClient::Scoped untrusted(HttpClient::makeCurl({.connectTo = {{kHost + ":443", server.address()}},
                                                       .loopbackOnly = true}));
    EXPECT_EQ(UpdateChecker::fetch().error(), UpdateChecker::CheckError::network);
    EXPECT_FALSE(fs::exists(UpdateChecker::cachePath()));
    EXPECT_EQ(UpdateInstaller::Download().run(packageURL("/p"), "2.0", {}).error(), UpdateInstaller::Failure::network);
    // The TLS handshake fails before any HTTP request is sent, so the server has nothing to
    // record.
    EXPECT_TRUE(server.requests().empty());
}
