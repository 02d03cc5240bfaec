#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zelvo::test {

// Sets or unsets environment variables for one scope and restores what was there before.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (!m_saved.contains(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    void unset(const std::string& name) { set(name, std::nullopt); }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Capture mode with a demo home (made here) and a data folder of the test's own.
inline void useDemoHome(ScopedEnv& env, const std::string& home, const std::string& data)
{
    std::filesystem::create_directories(home);
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", home);
    env.set("ZELVO_DATA_DIR", data);
}

// A home the test made as the program's home, outside capture mode: no XDG variable of the
// machine's, the home and the data folder given.
inline void useMadeHome(ScopedEnv& env, const std::string& home, const std::string& data)
{
    for (const char* name : {"ZELVO_CAPTURE", "ZELVO_DEMO_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
             "XDG_STATE_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        env.unset(name);
    env.set("HOME", home);
    env.set("ZELVO_DATA_DIR", data);
}

// A fresh folder under /tmp, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = "/tmp/zelvo-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        // Restore write permission on folders a test made read-only, so removal succeeds.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                    std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace zelvo::test
