#include "Patience.h"
#include "base/FolderWalk.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// A tree wide enough that a walk hands folders to helper threads: folders of random width and
// depth, files and folders mixed in each, no folder empty.
void buildTree(const fs::path& root, unsigned seed, int& folders)
{
    std::mt19937 gen(seed);
    std::vector<std::pair<fs::path, int>> todo{{root, 0}};
    while (!todo.empty()) {
        auto [dir, depth] = todo.back();
        todo.pop_back();
        ++folders;
        const int files = 1 + static_cast<int>(gen() % 40);
        const int subs = depth < 5 ? static_cast<int>(gen() % 7) : 0;
        for (int i = 0; i < files; ++i)
            test::writeText(dir / ("f" + std::to_string(i)), "");
        for (int i = 0; i < subs; ++i) {
            fs::create_directory(dir / ("d" + std::to_string(i)));
            todo.emplace_back(dir / ("d" + std::to_string(i)), depth + 1);
        }
    }
}

// What a plain one-thread walk that enters each folder where its entry is met would see, in
// that order: every entry's path, folders before their contents.
void sequentialWalk(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = ::opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        out.push_back(path);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            sequentialWalk(path, out);
    }
    ::closedir(d);
}

// Files enough in one folder for a walk to share its work with helpers.
void writeEmptyFiles(const fs::path& dir, int count)
{
    for (int i = 0; i < count; ++i)
        test::writeText(dir / ("f" + std::to_string(i)), "");
}

int openRoot(const fs::path& root, struct stat& st)
{
    const int fd = FolderWalk::openFolder(AT_FDCWD, root.c_str());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::fstat(fd, &st), 0);
    return fd;
}

// Lists every entry and enters every folder; an ordered walk hands the entries back in order.
class Recorder : public FolderWalk::Visitor {
public:
    struct Entries : FolderWalk::Listing {
        std::vector<std::string> paths;
    };

    std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
    {
        {
            std::lock_guard guard(lock);
            listed.push_back(folder.path());
            workers.insert(folder.worker().index());
        }
        auto entries = std::make_unique<Entries>();
        FolderWalk::Entry entry;
        while (folder.next(entry)) {
            if (!folder.worker().tick())
                break;
            entries->paths.push_back(folder.path() + "/" + entry.name);
            if (entry.type == DT_DIR)
                folder.enter(entry.name, entries->paths.size());
        }
        return entries;
    }

    void consume(FolderWalk::Listing& listing, size_t from, size_t to) override
    {
        auto& paths = static_cast<Entries&>(listing).paths;
        to = std::min(to, paths.size());
        ordered.insert(ordered.end(), paths.begin() + static_cast<std::ptrdiff_t>(from),
                       paths.begin() + static_cast<std::ptrdiff_t>(to));
    }

    std::mutex lock;
    std::vector<std::string> listed;
    std::set<size_t> workers;
    std::vector<std::string> ordered;
};

// Walks `root` with default options, ordered or not, into `recorder`; true when it finished.
bool recordWalk(Recorder& recorder, const fs::path& root, bool ordered)
{
    FolderWalk::Options options;
    options.ordered = ordered;
    FolderWalk walk(recorder, options);
    struct stat st {};
    const int fd = openRoot(root, st);
    return walk.run(fd, st, root.string());
}

// Walks `root` on a thread of its own and stops the walk if it is still going at `deadline`, so a
// walk that hangs fails the test with a reason instead of holding it until the runner's time limit.
// Whether the walk finished; none when it had to be stopped.
std::optional<bool> runUntil(FolderWalk& walk, const fs::path& root, std::chrono::steady_clock::time_point deadline)
{
    struct stat st {};
    const int fd = openRoot(root, st);
    auto result = std::async(std::launch::async, [&] { return walk.run(fd, st, root.string()); });
    if (result.wait_until(deadline) == std::future_status::ready)
        return result.get();
    walk.stop();
    result.get();
    return std::nullopt;
}

TEST(FolderWalk, OrderedWalkGivesTheSequentialOrderAndUnorderedListsEachFolderOnce)
{
    test::TempDir temp;
    for (unsigned seed : {1u, 2u, 3u}) {
        const fs::path root = temp / ("tree" + std::to_string(seed));
        fs::create_directory(root);
        int folders = 0;
        buildTree(root, seed, folders);
        std::vector<std::string> expected;
        sequentialWalk(root.string(), expected);

        for (const bool ordered : {true, false}) {
            Recorder recorder;
            EXPECT_TRUE(recordWalk(recorder, root, ordered));
            EXPECT_EQ(static_cast<int>(recorder.listed.size()), folders) << seed;
            const std::set<std::string> distinct(recorder.listed.begin(), recorder.listed.end());
            EXPECT_EQ(distinct.size(), recorder.listed.size()) << "a folder was listed twice";
            if (ordered) {
                EXPECT_EQ(recorder.ordered, expected) << seed;
            } else {
                EXPECT_TRUE(recorder.ordered.empty());
            }
        }
    }
}

TEST(FolderWalk, FoldersAreSpreadOverSeveralThreads)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: the walk has no helper to start";
    test::TempDir temp;
    const fs::path root = temp.path();
    // Enough entries in the root for the walk to share its folders.
    writeEmptyFiles(root, 700);
    for (int i = 0; i < 16; ++i)
        fs::create_directory(root / ("d" + std::to_string(i)));

    // A barrier: each subfolder's worker holds on until a second worker has reached a subfolder
    // too, so the first two are in the visitor at once. A walk with more than one thread passes it
    // as soon as a helper runs, however slowly; one that kept to the caller's thread can never pass
    // it, and the guard, one deadline for the whole walk, ends the waiting so the test fails
    // instead of hanging.
    struct Waiting : Recorder {
        std::condition_variable changed;
        std::chrono::steady_clock::time_point deadline;
        std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
        {
            auto listing = Recorder::list(folder);
            if (folder.path() != rootPath) {
                std::unique_lock guard(lock);
                subfolderWorkers.insert(folder.worker().index());
                changed.notify_all();
                changed.wait_until(guard, deadline, [&] { return subfolderWorkers.size() >= 2; });
            }
            return listing;
        }
        std::string rootPath;
        std::set<size_t> subfolderWorkers;
    } visitor;
    visitor.rootPath = root.string();
    // Generous for a loaded machine, well inside the test's time limit.
    visitor.deadline = std::chrono::steady_clock::now() + test::patience(std::chrono::seconds(60));
    FolderWalk walk(visitor, {});
    const auto finished = runUntil(walk, root, visitor.deadline + test::patience(std::chrono::seconds(20)));
    ASSERT_TRUE(finished.has_value()) << "the walk did not end after its last folder";
    EXPECT_TRUE(*finished);
    EXPECT_EQ(visitor.listed.size(), 17u);
    EXPECT_GE(visitor.subfolderWorkers.size(), 2u);
}

// Sets its token once it has listed five folders.
struct CancelAfterFive : Recorder {
    CancelTokenPtr token = makeCancelToken();
    std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
    {
        auto listing = Recorder::list(folder);
        std::lock_guard guard(lock);
        if (listed.size() == 5)
            token->cancel();
        return listing;
    }
};

TEST(FolderWalk, CancelledTokenStopsEveryWorker)
{
    test::TempDir temp;
    const fs::path root = temp.path();
    int folders = 0;
    buildTree(root, 7, folders);
    ASSERT_GT(folders, 40);

    // Set before the walk: the first entry stops it.
    {
        Recorder recorder;
        FolderWalk::Options options;
        options.cancel = makeCancelToken();
        options.cancel->cancel();
        options.cancelInterval = 1;
        FolderWalk walk(recorder, options);
        struct stat st {};
        const int fd = openRoot(root, st);
        EXPECT_FALSE(walk.run(fd, st, root.string()));
        EXPECT_EQ(recorder.listed.size(), 1u);
    }
    // Set while walking: folders already taken end at their next entry and nothing new starts.
    for (const bool ordered : {true, false}) {
        CancelAfterFive visitor;
        FolderWalk::Options options;
        options.cancel = visitor.token;
        options.cancelInterval = 1;
        options.ordered = ordered;
        FolderWalk walk(visitor, options);
        struct stat st {};
        const int fd = openRoot(root, st);
        EXPECT_FALSE(walk.run(fd, st, root.string()));
        EXPECT_LE(visitor.listed.size(), 5 + walk.threadCount());
    }
    // Read at every entry, the token is also read before a folder is opened or read further: a
    // stop waits for no more than the call a worker is in, not for a folder's first entry.
    for (const bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "ordered" : "unordered");
        CancelAfterFive visitor;
        FolderWalk::Options options;
        options.cancel = visitor.token;
        options.cancelInterval = 1;
        options.threads = 1;
        options.ordered = ordered;
        FolderWalk walk(visitor, options);
        struct stat st {};
        const int fd = openRoot(root, st);
        EXPECT_FALSE(walk.run(fd, st, root.string()));
        EXPECT_EQ(visitor.listed.size(), 5u);
    }
}

TEST(FolderWalk, VisitorErrorStopsTheWalkAndReachesTheCaller)
{
    test::TempDir temp;
    const fs::path root = temp.path();
    int folders = 0;
    buildTree(root, 11, folders);
    for (const bool ordered : {true, false}) {
        struct Throwing : Recorder {
            std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
            {
                auto listing = Recorder::list(folder);
                if (folder.path().ends_with("/d1"))
                    throw std::runtime_error("visitor failed");
                return listing;
            }
        } visitor;
        FolderWalk::Options options;
        options.ordered = ordered;
        FolderWalk walk(visitor, options);
        struct stat st {};
        const int fd = openRoot(root, st);
        EXPECT_THROW(walk.run(fd, st, root.string()), std::runtime_error) << ordered;
    }
}

TEST(FolderWalk, NeverEntersALinkOrAFolderSwappedSinceItWasStatted)
{
    test::TempDir temp;
    const fs::path root = temp / "root";
    fs::create_directories(root / "real");
    fs::create_directories(temp / "outside/secret");
    test::writeText(temp / "outside/secret/file", "x");
    fs::create_directory_symlink(temp / "outside", root / "link");
    fs::create_directories(root / "other");
    struct stat otherStat {};
    ASSERT_EQ(::stat((root / "other").c_str(), &otherStat), 0);

    struct Entering : FolderWalk::Visitor {
        std::vector<std::string> listed;
        std::map<std::string, bool> refused; // name: whether it came with the status it was expected to have
        struct stat other {};
        std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
        {
            listed.push_back(folder.path());
            FolderWalk::Entry entry;
            while (folder.next(entry)) {
                const std::string name = entry.name;
                if (name == "link")
                    folder.enter(name);
                else if (name == "real")
                    folder.enter(name, 0, &other); // stat'ed as "other": no longer the same folder
            }
            return nullptr;
        }
        void unopened(FolderWalk::Worker&, int, const char* name, const struct stat* expected) override
        {
            refused[name] = expected != nullptr;
        }
    } visitor;
    visitor.other = otherStat;
    FolderWalk walk(visitor, {});
    struct stat st {};
    const int fd = openRoot(root, st);
    EXPECT_TRUE(walk.run(fd, st, root.string()));
    EXPECT_EQ(visitor.listed, std::vector<std::string>{root.string()});
    EXPECT_EQ(visitor.refused, (std::map<std::string, bool>{{"link", false}, {"real", true}}));
}

TEST(FolderWalk, DeepChainIsWalkedToItsEnd)
{
    test::TempDir temp;
    const fs::path root = temp.path();
    fs::path dir = root;
    for (int i = 0; i < 300; ++i) {
        dir /= "level" + std::to_string(i % 10);
        fs::create_directory(dir);
        test::writeText(dir / "file", "");
    }
    std::vector<std::string> expected;
    sequentialWalk(root.string(), expected);
    for (const bool ordered : {true, false}) {
        Recorder recorder;
        EXPECT_TRUE(recordWalk(recorder, root, ordered));
        EXPECT_EQ(recorder.listed.size(), 301u);
        if (ordered) {
            EXPECT_EQ(recorder.ordered, expected);
        }
    }
}

// A helper that takes a folder while the root is still being read may still be listing it when
// the root's listing ends; the walk must wait for it and for the folders it finds, then end.
TEST(FolderWalk, WalkWaitsForAHelperThatOutlivesTheRootListing)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: the walk has no helper to start";
    test::TempDir temp;
    const fs::path root = temp.path();
    // Enough entries for a helper to start; a slow folder with a chain below it, and quick ones.
    writeEmptyFiles(root, 600);
    fs::create_directories(root / "slow" / "c" / "c" / "c");
    for (int i = 0; i < 7; ++i)
        fs::create_directory(root / ("q" + std::to_string(i)));

    struct Visitor : Recorder {
        std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
        {
            if (folder.path() != rootPath) {
                auto listing = Recorder::list(folder);
                if (folder.path() == rootPath + "/slow")
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return listing;
            }
            // The root hands over its folders after its last entry, the slow one first, so the
            // helper takes it; the root then lingers while the helper is busy with it, and the
            // caller's thread is left with the quick ones.
            {
                std::lock_guard guard(lock);
                listed.push_back(folder.path());
            }
            std::vector<std::string> quick;
            FolderWalk::Entry entry;
            while (folder.next(entry))
                if (entry.type == DT_DIR && entry.name != std::string_view("slow"))
                    quick.emplace_back(entry.name);
            folder.enter("slow");
            for (const std::string& name : quick)
                folder.enter(name);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return nullptr;
        }
        std::string rootPath;
    };
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "unordered");
        Visitor visitor;
        visitor.rootPath = root.string();
        FolderWalk::Options options;
        options.threads = 2;
        options.ordered = ordered;
        FolderWalk walk(visitor, options);
        // A walk that lost count of its running folders may never end: it is stopped at the deadline.
        const auto finished = runUntil(walk, root, std::chrono::steady_clock::now() + test::patience(std::chrono::seconds(60)));
        EXPECT_EQ(finished, std::optional<bool>(true));
        EXPECT_EQ(visitor.listed.size(), 1u + 4u + 7u); // every folder, none left behind
        // Both threads list: an ordered walk's caller reads the quick folders while it waits for
        // the slow one it needs next, instead of leaving the whole walk to the helper.
        EXPECT_EQ(visitor.workers.size(), 2u);
    }
}

} // namespace
