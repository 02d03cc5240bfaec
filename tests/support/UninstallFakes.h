#pragma once

#include "Shell.h"
#include "platform/Launchctl.h"
#include "platform/Plist.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelvo::test {

// A launchctl that answers from a function and records every run.
class FakeLaunchctl : public platform::Launchctl {
public:
    using Responder = std::function<Shell::Result(const std::vector<std::string>& args)>;
    Responder respond = [](const std::vector<std::string>&) { return Shell::Result{-1, "", "", false}; };

    Shell::Result run(const std::vector<std::string>& args, double) override
    {
        {
            std::lock_guard guard(m_lock);
            m_calls.push_back(args);
        }
        return respond(args);
    }
    std::vector<std::vector<std::string>> calls()
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<std::string>> m_calls;
};

// Writes a property list, creating its folder.
inline void writePlist(const std::filesystem::path& path, const platform::PlistValue& value,
    platform::Plist::Format format = platform::Plist::Format::xml)
{
    std::filesystem::create_directories(path.parent_path());
    platform::Plist::writeFile(path.string(), value, format);
}

} // namespace zelvo::test
