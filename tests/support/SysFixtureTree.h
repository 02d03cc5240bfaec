#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A temporary folder that stands in for /proc, /sys and /etc; removed with the object.
class SysFixtureTree {
public:
    SysFixtureTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-sys-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
    }
    ~SysFixtureTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    SysFixtureTree(const SysFixtureTree&) = delete;
    SysFixtureTree& operator=(const SysFixtureTree&) = delete;

    std::string path(const std::string& rel) const { return (m_root / rel).string(); }
    std::string proc() const { return path("proc"); }
    std::string sys() const { return path("sys"); }
    std::string etc() const { return path("etc"); }

    // Writes a file below the root, creating its folders.
    void write(const std::string& rel, const std::string& text) const
    {
        const auto p = m_root / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(m_root / rel); }

private:
    std::filesystem::path m_root;
};
