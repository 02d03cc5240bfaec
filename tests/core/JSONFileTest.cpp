#include "FullDisk.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "base/Cached.h"
#include "base/JSONFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
using test::readText;
using test::writeText;
namespace fs = std::filesystem;

namespace {

struct Doc {
    std::vector<std::string> items;
    bool operator==(const Doc&) const = default;
};
void to_json(nlohmann::json& j, const Doc& d) { j = nlohmann::json{{"items", d.items}}; }
void from_json(const nlohmann::json& j, Doc& d) { j.at("items").get_to(d.items); }

std::vector<fs::path> corruptCopies(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos)
            out.push_back(e.path());
    return out;
}

const Doc kFallback{{"fallback"}};

// Names in a folder, sorted: what a write left beside its document.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(JSONFile, MissingDocumentReadsFallbackAndSaveCreatesIt)
{
    test::TempDir temp;
    const fs::path url = temp / "data/sub/doc.json";
    JSONFile<Doc> file(url, kFallback);
    EXPECT_EQ(file.load(), kFallback);
    EXPECT_FALSE(fs::exists(temp / "data"));

    const Doc saved{{"/Users/a/Library/Caches", "two"}};
    EXPECT_EQ(file.save(saved), saved);
    EXPECT_EQ(file.load(), saved);
    const std::string text = readText(url);
    EXPECT_NE(text.find("/Users/a/Library/Caches"), std::string::npos) << "slashes are not escaped";
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";
    EXPECT_EQ(namesIn(temp / "data/sub"), std::vector<std::string>{"doc.json"}) << "no temporary sibling left";

    JSONFile<Doc> again(url, kFallback);
    EXPECT_EQ(again.load(), saved);
}

TEST(JSONFile, DamagedDocumentIsKeptAsideBeforeItIsReplaced)
{
    struct Case { const char* name; std::string content; };
    const Case cases[] = {
        {"not JSON", "{ \"items\": [ "},
        {"wrong shape", "[1, 2, 3]"},
        {"wrong type", "{\"items\": 5}"},
    };
    for (const auto& c : cases) {
        test::TempDir temp;
        const fs::path url = temp / "doc.json";
        writeText(url, c.content);
        JSONFile<Doc> file(url, kFallback);
        EXPECT_EQ(file.load(), kFallback) << c.name;

        // Repaired meanwhile: the in-memory copy still answers, the disk is not read again.
        writeText(url, "{\"items\": [\"repaired\"]}");
        EXPECT_EQ(file.load(), kFallback) << c.name;
        writeText(url, c.content);

        file.modify([](Doc& d) { d.items.push_back("new"); });
        auto copies = corruptCopies(temp.path());
        ASSERT_EQ(copies.size(), 1u) << c.name;
        EXPECT_EQ(readText(copies[0]), c.content) << c.name;
        EXPECT_EQ(JSONFile<Doc>(url, {}).load(), (Doc{{"fallback", "new"}})) << c.name;

        // Only the damaged original is kept; later saves replace the document normally.
        file.save(Doc{{"later"}});
        EXPECT_EQ(corruptCopies(temp.path()).size(), 1u) << c.name;
    }
}

// Copies kept aside are named by the second; damage found again within it gets a name of its own
// instead of replacing the copy kept a moment earlier.
TEST(JSONFile, DamageKeptAsideTwiceInOneSecondKeepsBothCopies)
{
    test::TempDir temp;
    const fs::path url = temp / "doc.json";
    std::set<std::string> kept;
    for (const char* damage : {"{ \"items\": [ ", "[1, 2, 3]", "{\"items\": 5}"}) {
        writeText(url, damage);
        JSONFile<Doc> file(url, kFallback);
        EXPECT_EQ(file.load(), kFallback) << damage;
        file.modify([](Doc& d) { d.items.push_back("new"); });
        kept.insert(damage);
    }
    std::set<std::string> copies;
    for (const fs::path& copy : corruptCopies(temp.path()))
        copies.insert(readText(copy));
    EXPECT_EQ(copies, kept);
}

// A damaged document that cannot be kept aside (every name for a copy of this second and the next
// taken) is not written over: the change waits in memory.
TEST(JSONFile, DamageThatCannotBeKeptAsideIsNotWrittenOver)
{
    test::TempDir temp;
    const fs::path url = temp / "doc.json";
    const std::string damage = "{ \"items\": [ ";
    writeText(url, damage);
    const std::time_t now = std::time(nullptr);
    for (std::time_t second = now; second < now + 4; ++second) {
        std::tm utc {};
        ::gmtime_r(&second, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        for (int attempt = 0; attempt < 100; ++attempt)
            writeText(temp / ("doc.json.corrupt-" + std::string(stamp) + (attempt ? "-" + std::to_string(attempt) : "")), "taken");
    }
    JSONFile<Doc> file(url, kFallback);
    EXPECT_EQ(file.load(), kFallback);
    EXPECT_EQ(file.modify([](Doc& d) { d.items.push_back("new"); }), (Doc{{"fallback", "new"}}));
    EXPECT_EQ(readText(url), damage);
}

TEST(JSONFile, FailedWriteLeavesTheDocumentWhole)
{
    test::TempDir temp;
    const fs::path folder = temp / "doc";
    fs::create_directory(folder);
    const fs::path url = folder / "doc.json";
    const std::string original = "{\"items\": [\"old\"]}";
    writeText(url, original);
    ::chmod(temp.path().c_str(), 0755);
    ::chmod(url.c_str(), 0644);
    // A folder of the writer's own that it cannot write in until it opens it again.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    ::chmod(folder.c_str(), 0555);

    const Doc changed{{"old", "new"}};
    const bool ok = test::runUnprivileged([&] {
        JSONFile<Doc> file(url, kFallback);
        if (file.load() != Doc{{"old"}})
            return false;
        // The write fails: the value stays in memory, the document and the folder as they were.
        if (file.modify([](Doc& d) { d.items.push_back("new"); }) != changed || file.load() != changed)
            return false;
        if (readText(url) != original || namesIn(folder) != std::vector<std::string>{"doc.json"})
            return false;
        // Once the obstacle is gone, the next save writes the value kept in memory.
        if (::chmod(folder.c_str(), 0755) != 0)
            return false;
        file.modify([](Doc&) {});
        return JSONFile<Doc>(url, {}).load() == changed && namesIn(folder) == std::vector<std::string>{"doc.json"};
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(JSONFile<Doc>(url, {}).load(), changed);
}

// The disk fills while the new document is written, before its first byte or in its middle:
// the document on disk stays the old one, whole, and the new value waits in memory for the next
// write.
TEST(JSONFile, AFullDiskLeavesTheDocumentWhole)
{
    const Doc changed{std::vector<std::string>(200, "a value of the changed document")};
    for (const rlim_t room : {rlim_t{0}, rlim_t{2000}}) {
        test::TempDir temp;
        const fs::path url = temp / "doc.json";
        const std::string original = "{\"items\": [\"old\"]}";
        writeText(url, original);
        JSONFile<Doc> file(url, kFallback);
        ASSERT_EQ(file.load(), Doc{{"old"}});
        {
            test::FullDisk full(room);
            ASSERT_TRUE(full.active());
            EXPECT_FALSE(file.commit([&](Doc& d) { d = changed; })) << room;
        }
        EXPECT_EQ(readText(url), original) << room;
        EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"doc.json"}) << room;
        EXPECT_EQ(file.load(), changed) << room;
        EXPECT_TRUE(file.unwritten()) << room;
        EXPECT_TRUE(file.flush()) << room;
        EXPECT_EQ(JSONFile<Doc>(url, {}).load(), changed) << room;
    }
}

// Two stores of one document (as two processes have) write at once: each write goes through a
// temporary file of its own, so a reader only ever finds a complete document and the last
// complete write wins.
TEST(JSONFile, TwoWritersNeverShareATemporaryFile)
{
    test::TempDir temp;
    const fs::path url = temp / "doc.json";
    constexpr int kRounds = 150;
    const auto docOf = [](int writer, int round) {
        return Doc{std::vector<std::string>(400, std::to_string(writer) + "-" + std::to_string(round))};
    };
    std::atomic<int> running{2};
    std::atomic<int> damaged{0};
    {
        std::vector<std::jthread> threads;
        for (int w = 0; w < 2; ++w)
            threads.emplace_back([&, w] {
                JSONFile<Doc> file(url, Doc{});
                for (int r = 0; r < kRounds; ++r)
                    file.save(docOf(w, r));
                --running;
            });
        threads.emplace_back([&] {
            while (running > 0) {
                std::ifstream in(url);
                if (!in)
                    continue;
                std::stringstream text;
                text << in.rdbuf();
                const auto json = nlohmann::json::parse(text.str(), nullptr, false);
                if (json.is_discarded() || !json.contains("items") || json["items"].size() != 400)
                    ++damaged;
            }
        });
    }
    EXPECT_EQ(damaged, 0) << "a reader found a document another writer's bytes ran into";
    const Doc last = JSONFile<Doc>(url, {}).load();
    EXPECT_TRUE(last == docOf(0, kRounds - 1) || last == docOf(1, kRounds - 1)) << last.items.front();
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"doc.json"});
}

TEST(JSONFile, ReadOnlyFolderLeavesTheDocumentWhole)
{
    test::TempDir temp;
    const fs::path folder = temp / "ro";
    fs::create_directory(folder);
    const fs::path url = folder / "doc.json";
    const std::string original = "{\"items\": [\"old\"]}";
    writeText(url, original);
    ::chmod(temp.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    ::chmod(url.c_str(), 0644);

    const bool ok = test::runUnprivileged([&] {
        JSONFile<Doc> file(url, kFallback);
        if (file.load() != Doc{{"old"}})
            return false;
        file.save(Doc{{"new"}});
        return file.load() == Doc{{"new"}} && readText(url) == original && namesIn(folder) == std::vector<std::string>{"doc.json"};
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(readText(url), original);
}

// A document this user may not open is not a missing one: whatever it holds is kept aside before
// a change is written, never written over unseen.
TEST(JSONFile, ADocumentThatCannotBeOpenedIsKeptAside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on another user";
    test::TempDir temp;
    const fs::path folder = temp / "own";
    fs::create_directory(folder);
    const fs::path url = folder / "doc.json";
    const std::string original = "{\"items\": [\"someone else's\"]}";
    writeText(url, original);
    ::chmod(temp.path().c_str(), 0755);
    // The folder is the writer's own; the document in it is not readable to the writer.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ::chmod(url.c_str(), 0600);

    const bool ok = test::runUnprivileged([&] {
        JSONFile<Doc> file(url, kFallback);
        file.load();
        file.modify([](Doc& d) { d.items.push_back("new"); });
        return true;
    });
    EXPECT_TRUE(ok);
    const auto copies = corruptCopies(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readText(copies[0]), original);
}

TEST(JSONFile, ConcurrentChangesAllLand)
{
    test::TempDir temp;
    const fs::path url = temp / "doc.json";
    JSONFile<Doc> file(url, Doc{});
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i)
                    file.modify([&](Doc& d) { d.items.push_back(std::to_string(t) + "-" + std::to_string(i)); });
            });
    }
    EXPECT_EQ(JSONFile<Doc>(url, {}).load().items.size(), 200u);
}

// Staged changes are seen at once and reach the disk only with a flush, all of them in one write;
// a flush that fails keeps them for the next one.
TEST(JSONFile, StagedChangesWaitForAFlush)
{
    test::TempDir temp;
    const fs::path blocker = temp / "data";
    const fs::path url = blocker / "doc.json";
    writeText(blocker, "a file where the folder goes");
    JSONFile<Doc> file(url, Doc{});
    for (const char* item : {"a", "b", "c"})
        file.stage([&](Doc& d) { d.items.push_back(item); });
    const Doc staged{{"a", "b", "c"}};
    EXPECT_EQ(file.load(), staged);
    EXPECT_TRUE(file.unwritten());
    EXPECT_FALSE(file.flush()) << "the folder cannot be made";
    EXPECT_TRUE(file.unwritten());

    fs::remove(blocker);
    EXPECT_TRUE(file.flush());
    EXPECT_FALSE(file.unwritten());
    EXPECT_EQ(JSONFile<Doc>(url, {}).load(), staged);
    // Nothing unwritten: a flush writes nothing.
    fs::remove(url);
    EXPECT_TRUE(file.flush());
    EXPECT_FALSE(fs::exists(url));
    // A direct write takes the staged changes along.
    file.stage([](Doc& d) { d.items.push_back("d"); });
    file.modify([](Doc& d) { d.items.push_back("e"); });
    EXPECT_FALSE(file.unwritten());
    EXPECT_EQ(JSONFile<Doc>(url, {}).load(), (Doc{{"a", "b", "c", "d", "e"}}));
}

// Flushes on other threads while changes are staged: the last flush leaves every change on disk.
TEST(JSONFile, FlushesBesideStagedChangesLoseNothing)
{
    test::TempDir temp;
    const fs::path url = temp / "doc.json";
    JSONFile<Doc> file(url, Doc{});
    {
        std::atomic<bool> staging = true;
        std::vector<std::jthread> flushers;
        for (int t = 0; t < 3; ++t)
            flushers.emplace_back([&] {
                while (staging)
                    file.flush();
            });
        for (int i = 0; i < 200; ++i)
            file.stage([&](Doc& d) { d.items.push_back(std::to_string(i)); });
        staging = false;
    }
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(JSONFile<Doc>(url, {}).load().items.size(), 200u);
}

TEST(Cached, FreshForTtlSecondsThenComputedAgain)
{
    using Clock = Cached<int>::Clock;
    Clock::time_point now{};
    Cached<int> cached(30, [&] { return now; });
    int computed = 0;
    auto compute = [&] { return ++computed; };

    EXPECT_EQ(cached.get(compute), 1); // never filled: computes
    now += std::chrono::milliseconds(29'900);
    EXPECT_EQ(cached.get(compute), 1);
    now += std::chrono::milliseconds(100); // exactly 30 s: stale
    EXPECT_EQ(cached.get(compute), 2);
    now -= std::chrono::seconds(100); // the clock went back: still fresh
    EXPECT_EQ(cached.get(compute), 2);
}

// A store never blocks on, nor reads without limit, what is put at its name: a FIFO, a folder or a
// huge file reads as the fallback with the reason told, and is kept aside at the next write.
TEST(JSONFile, OnlyRegularFilesOfASaneSizeAreRead)
{
    test::TempDir temp;
    const fs::path fifo = temp / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = temp / "folder.json";
    fs::create_directory(folder);
    const fs::path huge = temp / "huge.json";
    writeText(huge, "{\"items\": [\"" + std::string(200, 'h') + "\"]}");
    const fs::path fine = temp / "fine.json";
    writeText(fine, "{\"items\": [\"fine\"]}");
    // The limit is inclusive: a document of exactly that size is read, one byte more is not.
    const size_t fineSize = fs::file_size(fine);

    struct Case {
        fs::path url;
        size_t maxBytes;
        std::optional<StoreProblem> problem;
    };
    for (const Case& c : {Case{fifo, 4096, StoreProblem::notRegular}, Case{folder, 4096, StoreProblem::notRegular},
             Case{huge, 64, StoreProblem::tooLarge}, Case{fine, 4096, std::nullopt}, Case{temp / "none.json", 4096, std::nullopt},
             Case{fine, fineSize, std::nullopt}, Case{fine, fineSize - 1, StoreProblem::tooLarge}}) {
        JSONFile<Doc> file(c.url, kFallback, c.maxBytes);
        EXPECT_EQ(file.problem(), c.problem) << c.url;
        EXPECT_EQ(file.load(), c.problem ? kFallback : c.url == fine ? Doc{{"fine"}} : kFallback) << c.url;
    }
    // The next write keeps the FIFO aside and puts a document in its place.
    JSONFile<Doc> file(fifo, kFallback);
    EXPECT_TRUE(file.commit([](Doc& d) { d.items = {"new"}; }));
    EXPECT_EQ(JSONFile<Doc>(fifo, {}).load(), Doc{{"new"}});
    EXPECT_EQ(corruptCopies(temp.path()).size(), 1u);
}

// The stores' folder and documents are the user's alone, whatever the umask.
TEST(JSONFile, DocumentsAndTheirFolderArePrivate)
{
    test::TempDir temp;
    const fs::path url = temp / "data/doc.json";
    const mode_t old = ::umask(0);
    const bool written = JSONFile<Doc>(url, kFallback).commit([](Doc& d) { d.items = {"x"}; });
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat folder {}, doc {};
    ASSERT_EQ(::stat(url.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(url.c_str(), &doc), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(doc.st_mode & 0777, 0600u);
    // A write that cannot happen says so.
    writeText(temp / "file", "x");
    EXPECT_FALSE(JSONFile<Doc>(temp / "file/doc.json", kFallback).commit([](Doc&) {}));
}
