#include "apps/TerminalLauncher.h"

#include "base/FileIO.h"
#include "platform/TerminalOpener.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"
#include "text/I18n.h"

#include <cerrno>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::TerminalLauncher {

namespace {

constexpr const char* kScriptName = "open-terminal.command";

// One single-quoted shell word whatever the text holds.
std::string singleQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c != '\0')
            out += c;
    }
    return out + "'";
}

// Writes the script as a new file (never through a link) in a folder only this user can change,
// then renames it into place, so nobody else can swap the file or redirect the write. Returns 0
// or an errno value.
int writeScript(const std::filesystem::path& folder, const std::string& content, bool ownFolder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(dir, &st) != 0)
        error = errno;
    else if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        error = EPERM; // someone else could replace what is written there
    else if (ownFolder && (st.st_mode & 07777) != 0700 && ::fchmod(dir, 0700) != 0)
        error = errno;
    if (error) {
        ::close(dir);
        return error;
    }
    std::random_device random;
    const std::string temporary = std::string(kScriptName) + "." + std::to_string(random()) + ".tmp";
    const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        error = errno;
        ::close(dir);
        return error;
    }
    error = fileio::writeAll(fd, content) ? 0 : errno;
    if (!error && ::fchmod(fd, 0755) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::renameat(dir, temporary.c_str(), dir, kScriptName) != 0)
        error = errno;
    if (error)
        ::unlinkat(dir, temporary.c_str(), 0);
    ::close(dir);
    return error;
}

} // namespace

std::filesystem::path scriptURL() { return AppPaths::dataDirectory() / kScriptName; }

std::string scriptContent()
{
    const std::string greeting = L("{0} · 已打开终端窗口", L("钧禾 Zov iz"));
    return "#!/bin/bash\n"
           "# Zelvo Rir Edarede —— 打开一个终端窗口\n"
           "#\n"
           "# 本文件由应用自动生成，可以安全删除；再次点击托盘面板左下角的终端按钮会重新生成。\n"
           "# 此脚本只打开一个终端窗口，不执行任何清理命令；应用内的清理都通过界面进行，并经过安全检查。\n"
           "clear\n"
           "echo "
        + singleQuoted(greeting)
        + "\n"
          "echo\n"
          "exec \"${SHELL:-/bin/bash}\" -l\n";
}

void open(const Completion& completion)
{
    AppPaths::ensureDataDirectory();
    const auto script = scriptURL();
    // The application's own data folder is made private; a folder named by ZELVO_DATA_DIR is
    // only required to be the user's and closed to writers other than the user.
    const char* chosen = std::getenv("ZELVO_DATA_DIR");
    const bool ownFolder = !chosen || !*chosen;
    if (const int error = writeScript(script.parent_path(), scriptContent(), ownFolder)) {
        completion(false, L("无法写入启动脚本：{0}", SafeDelete::errnoText(error)));
        return;
    }
    auto failure = platform::TerminalOpener::current()->open(script.string());
    if (!failure) {
        completion(true, std::nullopt);
        return;
    }
    completion(false, failure->noTerminal ? L("未找到「终端」应用") : failure->message);
}

} // namespace zelvo::TerminalLauncher
