#pragma once

#include "TestEnv.h"

#include <filesystem>
#include <fstream>
#include <string>

// A temporary folder that stands in for /proc, /sys and /etc; removed with the object.
class SysFixtureTree {
public:
    std::string path(const std::string& rel) const { return (m_dir.path() / rel).string(); }
    std::string proc() const { return path("proc"); }
    std::string sys() const { return path("sys"); }
    std::string etc() const { return path("etc"); }

    // Writes a file below the root, creating its folders.
    void write(const std::string& rel, const std::string& text) const
    {
        const auto p = m_dir.path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(m_dir.path() / rel); }

private:
    zelvo::test::TempDir m_dir;
};
