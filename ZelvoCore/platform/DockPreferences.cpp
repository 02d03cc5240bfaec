/*
 * Reads and edits the Dock's property list through an in-memory copy guarded by one mutex.
 * setValue() changes the copy and marks it dirty; the file changes only in synchronize(), and
 * until then value() returns the pending edits. restartDock() writes nothing itself, so edits must
 * be synchronized before it is called.
 */
#include "platform/DockPreferences.h"

#include "AppPaths.h"
#include "Shell.h"
#include "platform/ProcessTable.h"

#include <mutex>
#include <unistd.h>

namespace zelvo::platform {

namespace {

constexpr const char* kKillall = "/usr/bin/killall";
constexpr double kRestartTimeout = 10.0;

class FileDockPreferences : public DockPreferences {
public:
    explicit FileDockPreferences(std::optional<std::string> path, bool restarts)
        : m_fixedPath(std::move(path)), m_restarts(restarts)
    {
    }

    std::optional<PlistValue> value(const std::string& key) override
    {
        std::lock_guard guard(m_lock);
        if (!load())
            return std::nullopt;
        if (const auto* v = m_document->find(key))
            return *v;
        return std::nullopt;
    }

    void setValue(const std::string& key, PlistValue value) override
    {
        std::lock_guard guard(m_lock);
        if (load() && m_document->set(key, std::move(value)))
            m_dirty = true;
    }

    bool synchronize() override
    {
        std::lock_guard guard(m_lock);
        bool ok = true;
        // The path and format are those load() recorded, so a binary file stays binary and the
        // edits go back to the file they were read from.
        if (m_dirty && m_document)
            ok = Plist::writeFile(m_path, *m_document, m_format);
        // The copy is dropped even when the write fails, so after a false result the edits must be
        // set again. With nothing pending the result is true.
        m_document.reset();
        m_dirty = false;
        return ok;
    }

    bool heldExactly() override
    {
        std::lock_guard guard(m_lock);
        if (m_document && m_dirty)
            return true; // checked when it was read
        return Plist::fileHeldExactly(currentPath());
    }

    void restartDock() override
    {
        if (!m_restarts || ::access(kKillall, X_OK) != 0)
            return;
        auto table = ProcessTable::current()->list();
        bool running = false;
        // A process list that could not be read counts as no Dock running, and nothing is
        // restarted.
        for (const auto& p : table.value_or(std::vector<ProcessRecord>{}))
            running = running || p.shortName == "Dock";
        if (running)
            Shell::run(kKillall, {"Dock"}, kRestartTimeout);
    }

private:
    // Expects m_lock to be held by the caller. On false m_document is empty, because the old copy
    // is dropped before the file is read.
    bool load()
    {
        // Unwritten changes are kept; otherwise every read sees the file as it is now.
        if (m_document && m_dirty)
            return true;
        m_document.reset();
        m_path = currentPath();
        auto format = Plist::fileFormat(m_path);
        auto document = Plist::readFile(m_path);
        // A file whose values the library cannot hold exactly is never rewritten.
        if (!format || !document || !document->dict() || !Plist::fileHeldExactly(m_path))
            return false;
        m_format = *format;
        m_document = std::move(document);
        return true;
    }

    // Worked out anew on each call when no path is fixed, so a changed home directory is followed
    // once no edits are pending.
    std::string currentPath() const
    {
        return m_fixedPath ? *m_fixedPath : AppPaths::home() + "/Library/Preferences/com.apple.dock.plist";
    }

    const std::optional<std::string> m_fixedPath;
    const bool m_restarts;
    std::mutex m_lock;
    std::string m_path;
    std::optional<PlistValue> m_document;
    Plist::Format m_format = Plist::Format::binary;
    bool m_dirty = false;
};

} // namespace

std::shared_ptr<DockPreferences> DockPreferences::makeForFile(std::string path)
{
    return std::make_shared<FileDockPreferences>(std::move(path), false);
}

std::shared_ptr<DockPreferences> DockPreferences::makeDefault()
{
    return std::make_shared<FileDockPreferences>(std::nullopt, true);
}

} // namespace zelvo::platform
