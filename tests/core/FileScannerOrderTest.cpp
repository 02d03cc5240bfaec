// The file searches read folders on several threads at once; what they return must still follow
// one sequential walk of the tree.
#include "files/FileScanner.h"

#include "TestEnv.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

class FileScannerOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_tmp.path().empty());
        m_home = (m_tmp.path() / "home").string();
        fs::create_directories(m_home);
        m_env.set("ZELVO_CAPTURE", "1");
        m_env.set("ZELVO_DEMO_HOME", m_home);
    }

    // Folders of random width and depth under home, each holding `files(dir, i)` files.
    template <typename MakeFile>
    void buildTree(unsigned seed, MakeFile&& makeFile)
    {
        std::mt19937 gen(seed);
        std::vector<std::pair<fs::path, int>> todo{{fs::path(m_home) / "tree", 0}};
        int file = 0;
        while (!todo.empty()) {
            auto [dir, depth] = todo.back();
            todo.pop_back();
            fs::create_directories(dir);
            const int files = 1 + static_cast<int>(gen() % 30);
            for (int i = 0; i < files; ++i)
                makeFile(dir, file++);
            test::writeText(dir / ".hidden", "hidden");
            const int subs = depth < 5 ? static_cast<int>(gen() % 6) : 0;
            for (int i = 0; i < subs; ++i)
                todo.emplace_back(dir / ("d" + std::to_string(i)), depth + 1);
        }
    }

    // The regular files a plain one-thread walk reaches, in its order: entries as the folder
    // lists them, each folder entered where it is met, hidden entries and links passed over.
    void sequentialFiles(const std::string& dir, std::vector<std::string>& out)
    {
        DIR* d = ::opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.front() == '.')
                continue;
            const std::string path = dir + "/" + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                sequentialFiles(path, out);
            else if (S_ISREG(st.st_mode))
                out.push_back(path);
        }
        ::closedir(d);
    }

    test::TempDir m_tmp;
    test::ScopedEnv m_env;
    std::string m_home;
};

TEST_F(FileScannerOrderTest, LargeFilesAndProgressFollowOneSequentialWalk)
{
    buildTree(21, [](const fs::path& dir, int i) { test::writeText(dir / ("f" + std::to_string(i)), ""); });
    std::vector<std::string> walk;
    sequentialFiles(m_home, walk);
    ASSERT_GT(walk.size(), 1500u);

    std::vector<std::pair<int, std::string>> expectedProgress;
    for (size_t n = 500; n <= walk.size(); n += 500)
        expectedProgress.emplace_back(static_cast<int>(n), fs::path(walk[n - 1]).parent_path().string());

    for (int round = 0; round < 3; ++round) {
        std::vector<std::pair<int, std::string>> progress;
        // Every file is empty, so the sort keeps the walk order: the first 500 files of the walk.
        const auto found = FileScanner::largeFiles({m_home}, 0, {}, [&](int n, const std::string& folder) {
            progress.emplace_back(n, folder);
        });
        ASSERT_EQ(found.size(), FileScanner::largeFilesLimit);
        for (size_t i = 0; i < found.size(); ++i)
            ASSERT_EQ(found[i].path, walk[i]) << "file " << i << ", round " << round;
        EXPECT_EQ(progress, expectedProgress) << "round " << round;
    }
}

TEST_F(FileScannerOrderTest, SmallDuplicateGroupsComeInTheWalkOrderOfTheirLengths)
{
    // Pairs of equal small files, every pair of its own length; lengths around the 64 KiB head
    // read and the 128 KiB tail threshold included.
    const std::vector<size_t> lengths = {1, 2, 100, 4095, 4096, 4097, 65'535, 65'536, 65'537, 131'072, 131'073};
    std::map<std::string, std::string> contentOf;
    buildTree(22, [&](const fs::path& dir, int i) {
        const int pair = i / 2;
        const size_t length = pair < static_cast<int>(lengths.size()) ? lengths[static_cast<size_t>(pair)]
                                                                       : 200 + static_cast<size_t>(pair);
        std::string content(length, '\0');
        std::mt19937 gen(static_cast<unsigned>(pair));
        for (char& c : content)
            c = static_cast<char>(gen());
        const fs::path path = dir / ("p" + std::to_string(pair) + "-" + std::to_string(i % 2));
        test::writeText(path, content);
        contentOf[path.string()] = content;
    });
    std::vector<std::string> walk;
    sequentialFiles(m_home, walk);

    // Expected: one group per pair, in the walk order of the pair's first file, then the larger
    // reclaimable sizes first (a stable sort).
    struct Expected {
        std::string id;
        int64_t reclaimable;
        std::set<std::string> paths;
    };
    std::vector<Expected> expected;
    std::map<std::string, size_t> groupOfContent;
    for (const std::string& path : walk) {
        const std::string& content = contentOf.at(path);
        auto [it, added] = groupOfContent.try_emplace(content, expected.size());
        if (added) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            expected.push_back({test::sha256Hex(content), static_cast<int64_t>(st.st_blocks) * 512, {}});
        }
        expected[it->second].paths.insert(path);
    }
    std::erase_if(expected, [](const Expected& e) { return e.paths.size() < 2; });
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Expected& a, const Expected& b) { return a.reclaimable > b.reclaimable; });
    ASSERT_GT(expected.size(), 200u);

    const auto groups = FileScanner::duplicates({m_home}, 1);
    ASSERT_EQ(groups.size(), expected.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].id, expected[g].id) << "group " << g;
        std::set<std::string> paths;
        for (const auto& f : groups[g].files)
            paths.insert(f.path);
        EXPECT_EQ(paths, expected[g].paths) << "group " << g;
    }
}

} // namespace
