/*
 * Reads desktop entry files into DesktopEntry values, works out which program a command line
 * starts and where it lies, and writes changed entries back. read loads one file with GLib and
 * splits its Exec line into execArgs; execProgram hands those words to commandProgram, and
 * findProgram turns a program name into a path. findById goes through the folders and passes the
 * first hit to read. Failures come back as an empty optional, except in writeChanged, where a
 * value is the error text and none means success.
 */
#include "apps/DesktopEntry.h"

#include "base/FileIO.h"
#include "platform/HomeLayout.h"
#include "text/AppLanguage.h"
#include "text/I18n.h"
#include "text/PathText.h"

#include <glib.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::DesktopEntries {

namespace {

constexpr const char* kGroup = "Desktop Entry";
// Larger entries are no desktop entries anyone wrote by hand or by an installer.
constexpr size_t kMaxEntryBytes = 512 * 1024;

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Takes ownership of a string GLib allocated and frees it. Null becomes an empty string, so a key
// that is missing reads the same as one that is empty.
std::string takeString(gchar* value)
{
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

std::string stringOf(GKeyFile* file, const char* key) { return takeString(g_key_file_get_string(file, kGroup, key, nullptr)); }

// A missing key gives a null array, which the loop and g_strfreev both accept; empty items are
// dropped.
std::vector<std::string> listOf(GKeyFile* file, const char* key)
{
    std::vector<std::string> out;
    gchar** values = g_key_file_get_string_list(file, kGroup, key, nullptr, nullptr);
    for (gchar** v = values; v && *v; ++v)
        if (**v)
            out.emplace_back(*v);
    g_strfreev(values);
    return out;
}

// GLib returns FALSE for a missing or malformed value as well as for a written "false"; only the
// error tells them apart, so none means that the entry gives no usable answer.
std::optional<bool> booleanOf(GKeyFile* file, const char* key)
{
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, kGroup, key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

// Field codes stand for what a launcher passes; they are no part of the program's own command.
bool isFieldCode(std::string_view arg)
{
    return arg.size() == 2 && arg[0] == '%' && std::strchr("fFuUdDnNickvm", arg[1]) != nullptr;
}

// Words as a shell splits them (quotes and backslashes), none when the text is no command line.
std::vector<std::string> splitCommand(const std::string& text)
{
    std::vector<std::string> out;
    gint argc = 0;
    gchar** argv = nullptr;
    if (text.empty() || !g_shell_parse_argv(text.c_str(), &argc, &argv, nullptr))
        return out;
    for (gint i = 0; i < argc; ++i)
        out.emplace_back(argv[i]);
    g_strfreev(argv);
    return out;
}

std::vector<std::string> splitExec(const std::string& exec)
{
    std::vector<std::string> out;
    for (const std::string& raw : splitCommand(exec)) {
        // Only a word that is nothing but a field code is dropped; "--file=%f" stays as it is.
        if (isFieldCode(raw))
            continue;
        // "%%" stands for one "%".
        std::string arg;
        // Stepping over the second "%" keeps it from starting a pair of its own: "100%%" becomes
        // "100%", and "%%%%" becomes "%%".
        for (size_t at = 0; at < raw.size(); ++at) {
            arg += raw[at];
            if (raw[at] == '%' && at + 1 < raw.size() && raw[at + 1] == '%')
                ++at;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders usually carry the execute permission too.
bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isEnv(std::string_view arg) { return arg == "env" || arg == "/usr/bin/env" || arg == "/bin/env"; }

// "NAME=value" as env takes it before the program.
bool isAssignment(std::string_view arg)
{
    // The name before the first "=" must be letters, digits or underscores: "LANG=C" passes, while
    // "--unset=LANG" fails on its dashes and is left for the option tests in commandProgram.
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return false;
    for (char c : arg.substr(0, eq))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

} // namespace

// For the folder "/usr/share/applications", the path "/usr/share/applications/kde/tool.desktop"
// gives "kde-tool.desktop". A path that is not below the folder is used whole, its slashes turned
// into dashes as well.
std::string fileId(std::string_view folder, std::string_view path)
{
    std::string_view relative = path;
    if (PathText::startsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == '/')
        relative = path.substr(folder.size() + 1);
    std::string id(relative);
    for (char& c : id)
        if (c == '/')
            c = '-';
    return id;
}

std::optional<DesktopEntry> read(const std::string& path, const std::string& id, std::string_view locale)
{
    // Read through a capped descriptor: an entry is never a device, a pipe or a huge file.
    auto text = fileio::readFile(path, kMaxEntryBytes, fileio::OverLimit::fail, O_NONBLOCK);
    if (!text)
        return std::nullopt;
    KeyFile file(g_key_file_new());
    // Translations are kept: names are asked for in the interface's locale, not the process's.
    if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return std::nullopt;
    if (!g_key_file_has_group(file.get(), kGroup))
        return std::nullopt;
    GKeyFile* f = file.get();
    DesktopEntry entry;
    entry.path = path;
    entry.id = id;
    entry.type = stringOf(f, "Type");
    const std::string localeText(locale);
    entry.name = takeString(g_key_file_get_locale_string(f, kGroup, "Name", localeText.empty() ? nullptr : localeText.c_str(), nullptr));
    entry.untranslatedName = stringOf(f, "Name");
    if (entry.name.empty())
        entry.name = entry.untranslatedName;
    entry.icon = stringOf(f, "Icon");
    entry.exec = stringOf(f, "Exec");
    entry.execArgs = splitExec(entry.exec);
    entry.tryExec = stringOf(f, "TryExec");
    entry.startupWMClass = stringOf(f, "StartupWMClass");
    entry.version = stringOf(f, "X-AppImage-Version");
    // For these two keys a missing value means false; autostartEnabled below stays optional, so
    // callers can tell "not written" from "false".
    entry.hidden = booleanOf(f, "Hidden").value_or(false);
    entry.noDisplay = booleanOf(f, "NoDisplay").value_or(false);
    entry.onlyShowIn = listOf(f, "OnlyShowIn");
    entry.notShowIn = listOf(f, "NotShowIn");
    entry.autostartEnabled = booleanOf(f, "X-GNOME-Autostart-enabled");
    entry.flatpakId = stringOf(f, "X-Flatpak");
    entry.snapName = stringOf(f, "X-SnapInstanceName");
    return entry;
}

std::optional<std::string> execProgram(const DesktopEntry& entry) { return commandProgram(entry.execArgs); }

// The words are taken by value because -S rewrites them on the way. For "env -u LANG A=1 tool", i
// goes from 0 to 1 past env, to 3 past -u and its value, to 4 past the assignment, and stops at
// "tool". The outer loop then tests that word again, so an env started by env is read through too.
std::optional<std::string> commandProgram(std::vector<std::string> args)
{
    size_t i = 0;
    // env before the program, as env(1) reads its own arguments; its -S splits a string into more.
    for (int splits = 0; i < args.size() && isEnv(args[i]);) {
        ++i;
        bool ended = false;
        while (i < args.size() && !ended) {
            const std::string& arg = args[i];
            if (arg == "--") {
                ++i;
                ended = true;
            } else if (isAssignment(arg) || arg == "-" || arg == "-i" || arg == "--ignore-environment" || arg == "-0"
                || arg == "--null" || arg == "-v" || arg == "--debug" || PathText::startsWith(arg, "--unset=")
                || PathText::startsWith(arg, "--chdir=") || PathText::startsWith(arg, "--default-signal")
                || PathText::startsWith(arg, "--ignore-signal") || PathText::startsWith(arg, "--block-signal")
                || arg == "--list-signal-handling") {
                ++i;
            } else if (arg == "-u" || arg == "--unset" || arg == "-C" || arg == "--chdir") {
                // This may step past the end when the value is missing; the loop conditions and
                // the bounds check before the result catch that.
                i += 2; // the option's value follows
            } else if ((PathText::startsWith(arg, "-u") || PathText::startsWith(arg, "-C")) && arg.size() > 2
                && arg[1] != '-') {
                ++i; // the value written with the option ("-uNAME")
            } else if (arg == "-S" || arg == "--split-string" || PathText::startsWith(arg, "--split-string=")
                || (PathText::startsWith(arg, "-S") && arg.size() > 2)) {
                std::string text;
                size_t next = i + 1;
                if (arg == "-S" || arg == "--split-string") {
                    if (next >= args.size())
                        return std::nullopt;
                    // The text is copied, since arg refers into args and is no longer valid once
                    // args is replaced below.
                    text = args[next++];
                } else {
                    text = arg.substr(arg[1] == 'S' ? 2 : std::string_view("--split-string=").size());
                }
                // A split string may itself contain -S, so the number of splits is bounded: eight
                // are followed, and a ninth gives none.
                if (++splits > 8)
                    return std::nullopt;
                std::vector<std::string> rest = splitCommand(text);
                // splitCommand returns no words for an empty text and for one it cannot parse.
                // Only the second ends the reading; an empty string just adds nothing.
                if (rest.empty() && !text.empty())
                    return std::nullopt;
                // The words after the option follow the split ones: "env -S 'A=1 tool -x' file"
                // becomes "env A=1 tool -x file", and reading goes on at "A=1".
                rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
                args = std::move(rest);
                i = 0;
                // The split words continue env's own arguments.
                args.insert(args.begin(), "env");
                ++i;
            } else if (!arg.empty() && arg.front() == '-') {
                return std::nullopt; // an option this reading does not know: no telling what follows
            } else {
                ended = true;
            }
        }
    }
    // Reached with nothing left when env has only arguments of its own, as in "env A=1".
    if (i >= args.size() || args[i].empty())
        return std::nullopt;
    return args[i];
}

// Desktops are tried in their given order, and the first one named in either list decides; for the
// same desktop NotShowIn wins. With the desktops "ubuntu" and "GNOME" and OnlyShowIn "GNOME", the
// first settles nothing and the second shows the entry.
bool shownIn(const DesktopEntry& entry, const std::vector<std::string>& desktops)
{
    for (const auto& desktop : desktops) {
        for (const auto& name : entry.notShowIn)
            if (name == desktop)
                return false;
        for (const auto& name : entry.onlyShowIn)
            if (name == desktop)
                return true;
    }
    return entry.onlyShowIn.empty();
}

std::vector<std::string> currentDesktops()
{
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    return value ? PathText::split(value, ':') : std::vector<std::string>{};
}

std::string interfaceLocale() { return std::string(localeIdentifier(I18n::language())); }

std::optional<std::string> findProgram(const std::string& name, const HomeLayout& layout)
{
    // A name holding a null character would be cut short by c_str(), and a different file would be
    // tested.
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::nullopt;
    if (name.front() == '/')
        return isExecutableFile(name) ? std::optional(name) : std::nullopt;
    // A relative path with folders in it names no program a launcher would find.
    if (name.find('/') != std::string::npos)
        return std::nullopt;
    for (const auto& folder : layout.programFolders()) {
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    // A real machine's session may search further folders of its own.
    if (layout.systemRoot.empty()) {
        // GLib can return a relative result when the search path has relative folders; only an
        // absolute one is accepted.
        if (gchar* found = g_find_program_in_path(name.c_str()); found) {
            std::string path = takeString(found);
            if (!path.empty() && path.front() == '/')
                return path;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> findById(const HomeLayout& layout, const std::string& id, std::string_view locale)
{
    if (id.empty() || id.find('/') != std::string::npos)
        return std::nullopt;
    for (const auto& folder : layout.applicationFolders()) {
        const std::string path = folder + "/" + id;
        struct stat st {};
        // lstat lets a dangling link count as present: read then fails and the id has no entry,
        // instead of one from a later folder taking its place.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // The first folder's entry stands for the id, a hidden one for none.
        auto entry = read(path, id, locale);
        if (!entry || entry->hidden)
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

// Changes are made in memory and written to a temporary file that then replaces the target, so a
// reader finds either the old entry or the complete new one.
std::optional<std::string> writeChanged(const std::string& path, const std::optional<std::string>& from,
    const std::map<std::string, std::optional<std::string>>& changes)
{
    KeyFile file(g_key_file_new());
    if (from) {
        auto text = fileio::readFile(*from, kMaxEntryBytes, fileio::OverLimit::fail, O_NONBLOCK);
        GError* error = nullptr;
        if (!text
            || !g_key_file_load_from_data(file.get(), text->data(), text->size(),
                static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &error)) {
            std::string message = error ? error->message : std::strerror(errno);
            if (error)
                g_error_free(error);
            return message;
        }
    }
    for (const auto& [key, value] : changes) {
        if (value)
            g_key_file_set_string(file.get(), kGroup, key.c_str(), value->c_str());
        else
            g_key_file_remove_key(file.get(), kGroup, key.c_str(), nullptr);
    }
    gsize length = 0;
    const std::string data = takeString(g_key_file_to_data(file.get(), &length, nullptr));

    std::error_code ec;
    const std::filesystem::path target(path);
    // An error here is not looked at: if the folder is still missing, creating the temporary file
    // fails and that error is returned.
    std::filesystem::create_directories(target.parent_path(), ec);
    // The temporary file sits beside the target because rename works only within one file system.
    // mkostemp writes the chosen name into this string, which rename and unlink then use.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    fileio::UniqueFd owned(fd);
    ::fchmod(fd, 0644);
    // The order matters: the data is flushed before the rename, so the new name does not come to
    // stand for unwritten content after a crash.
    if (!fileio::writeAll(fd, data) || ::fsync(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // The message is taken before unlink, which may change errno.
        const std::string message = std::strerror(errno);
        ::unlink(temporary.c_str());
        return message;
    }
    return std::nullopt;
}

} // namespace zelvo::DesktopEntries
