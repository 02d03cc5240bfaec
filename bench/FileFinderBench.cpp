// Large-file and duplicate-file search on a generated tree, timed side by side with jdupes, rdfind,
// fdupes and find (Debian packages jdupes rdfind fdupes findutils) over the same tree with a warm cache.
//
//   FileFinderBench [ROOT]   (default /tmp/zelvo-bench-files; the tree is generated once and kept)
#include "FileScanner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSmallFiles = 100'000;
constexpr int kDuplicateSets = 300;
constexpr int64_t kMiB = 1'048'576;

void writeFile(const fs::path& p, const std::string& content)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string randomBlock(size_t size, std::mt19937_64& gen)
{
    std::string out(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = gen();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

void generate(const fs::path& root)
{
    if (fs::exists(root / ".complete"))
        return;
    std::printf("generating %s ...\n", root.c_str());
    std::fflush(stdout);
    fs::remove_all(root);
    std::mt19937_64 gen(42);

    // Many small files in nested folders.
    for (int i = 0; i < kSmallFiles; ++i) {
        const fs::path dir = root / ("d" + std::to_string(i % 97)) / ("e" + std::to_string(i % 31)) / ("f" + std::to_string(i % 7));
        writeFile(dir / ("small" + std::to_string(i) + ".txt"), randomBlock(static_cast<size_t>(gen() % 16'384), gen));
    }
    // Duplicate sets of 1 to 50 MB, two or three copies each, most of them small.
    for (int s = 0; s < kDuplicateSets; ++s) {
        const double x = static_cast<double>(s) / (kDuplicateSets - 1);
        const size_t size = static_cast<size_t>((1.0 + 49.0 * x * x * x * x) * 1'000'000);
        const std::string block = randomBlock(size, gen);
        const int copies = s % 5 == 0 ? 3 : 2;
        for (int c = 0; c < copies; ++c)
            writeFile(root / ("dup" + std::to_string(c)) / ("g" + std::to_string(s % 13)) / ("set" + std::to_string(s) + ".bin"), block);
        // A same-size file differing at the head, the tail or the middle.
        std::string decoy = block;
        const size_t where = s % 3 == 0 ? 10 : s % 3 == 1 ? decoy.size() - 10 : decoy.size() / 2;
        decoy[where] = static_cast<char>(decoy[where] ^ 0x5A);
        writeFile(root / "decoys" / ("near" + std::to_string(s) + ".bin"), decoy);
    }
    // A few sparse giants for the large-file search.
    for (int i = 0; i < 3; ++i) {
        const fs::path p = root / "giants" / ("giant" + std::to_string(i) + ".img");
        fs::create_directories(p.parent_path());
        std::ofstream(p).close();
        fs::resize_file(p, 200 * kMiB + i);
    }
    std::ofstream(root / ".complete") << "ok";
}

double run(const std::vector<std::string>& argv, const std::string& outputFile = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several runs: the first one also warms the cache, the others ride out other load.
template <typename F>
double best(F&& f, int runs = 2)
{
    double fastest = -1;
    for (int i = 0; i < runs; ++i) {
        const double t = f();
        if (t < 0)
            return -1;
        fastest = fastest < 0 ? t : std::min(fastest, t);
    }
    return fastest;
}

using GroupSet = std::set<std::set<std::string>>;

GroupSet parseJdupes(const std::string& file)
{
    GroupSet groups;
    std::ifstream in(file);
    std::set<std::string> current;
    std::string line;
    const auto flush = [&] {
        if (current.size() >= 2 && fs::file_size(*current.begin()) > static_cast<uintmax_t>(kMiB))
            groups.insert(current);
        current.clear();
    };
    while (std::getline(in, line)) {
        if (line.empty())
            flush();
        else
            current.insert(line);
    }
    flush();
    return groups;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path root = argc > 1 ? argv[1] : "/tmp/zelvo-bench-files";
    generate(root);
    const std::vector<std::string> roots = {root.string()};

    std::vector<zelvo::DuplicateGroup> groups;
    const double ours = best([&] {
        const auto start = Clock::now();
        groups = zelvo::FileScanner::duplicates(roots, zelvo::FileScanner::duplicateMin);
        return std::chrono::duration<double>(Clock::now() - start).count();
    });
    GroupSet oursSet;
    for (const auto& g : groups) {
        std::set<std::string> paths;
        for (const auto& f : g.files)
            paths.insert(f.path);
        if (g.files.front().length > kMiB)
            oursSet.insert(paths);
    }

    std::printf("duplicates: ours %.3f s, %zu groups\n", ours, groups.size());
    double fastest = -1;
    const std::string jdupesOut = "/tmp/zelvo-bench-jdupes.txt";
    struct Tool {
        const char* name;
        std::vector<std::string> argv;
        std::string out;
    };
    const std::vector<Tool> tools = {
        {"jdupes", {"/usr/bin/jdupes", "-r", "-q", root.string()}, jdupesOut},
        {"rdfind", {"/usr/bin/rdfind", "-dryrun", "true", "-outputname", "/tmp/zelvo-bench-rdfind.txt", root.string()}, "/dev/null"},
        {"fdupes", {"/usr/bin/fdupes", "-r", "-q", root.string()}, "/dev/null"},
    };
    for (const auto& tool : tools) {
        if (access(tool.argv[0].c_str(), X_OK) != 0) {
            std::printf("duplicates: %s not installed (apt-get install %s)\n", tool.name, tool.name);
            continue;
        }
        const double t = best([&] { return run(tool.argv, tool.out); });
        std::printf("duplicates: %s %.3f s\n", tool.name, t);
        if (t > 0 && (fastest < 0 || t < fastest))
            fastest = t;
    }
    if (access("/usr/bin/jdupes", X_OK) == 0) {
        const GroupSet theirs = parseJdupes(jdupesOut);
        std::printf("duplicates: groups above 1 MiB: ours %zu, jdupes %zu, %s\n", oursSet.size(), theirs.size(),
                    oursSet == theirs ? "identical" : "DIFFERENT");
    }
    if (fastest > 0)
        std::printf("duplicates: ratio ours / fastest = %.2f (goal <= 0.80)\n", ours / fastest);

    size_t large = 0;
    const double oursLarge = best([&] {
        const auto start = Clock::now();
        large = zelvo::FileScanner::largeFiles(roots, 100 * kMiB).size();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }, 7);
    const double find = best([&] { return run({"/usr/bin/find", root.string(), "-size", "+100M"}); }, 7);
    std::printf("large files: ours %.3f s (%zu files), find %.3f s, ratio %.2f (goal <= 1.00)\n", oursLarge, large, find,
                oursLarge / find);
    return 0;
}
