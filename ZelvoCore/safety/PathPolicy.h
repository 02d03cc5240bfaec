#pragma once

#include "records/CleanRecords.h"
#include "text/PathText.h"

#include <string>
#include <string_view>

namespace zelvo {

class LiveCacheGuard;

// The single verdict on whether one absolute path may be deleted.
namespace PathPolicy {

struct Verdict {
    enum class Kind { rejected, allowed };

    Kind kind = Kind::allowed;
    PathRejectionReason reason = PathRejectionReason::unsafe; // meaningful only when rejected
    std::string message;                                      // localised, only when rejected

    static Verdict allowed() { return {}; }
    static Verdict rejected(PathRejectionReason reason, std::string message)
    {
        return {Kind::rejected, reason, std::move(message)};
    }
    bool isAllowed() const { return kind == Kind::allowed; }
    bool operator==(const Verdict& other) const
    {
        if (kind != other.kind)
            return false;
        return kind == Kind::allowed || (reason == other.reason && message == other.message);
    }
};

// Runs the checks in a fixed order; the first that fails decides. Without a guard the shared
// live-cache guard is asked.
Verdict validate(std::string_view path, LiveCacheGuard* guardContext = nullptr);

// The forms every verdict starts from (see PathText).
using PathText::normalize;
using PathText::parentOf;
// "/tmp", "/var" and "/etc" (and what lies below them) gain a leading "/private".
std::string privateAlias(std::string_view path);
bool systemZone(std::string_view path);
bool isCriticalDeletionPath(std::string_view path);
bool isSignedAppResource(std::string_view path);
bool isLanguageResource(std::string_view path);
// A SQLite database or one of its -wal, -shm or -journal files.
bool isSQLiteDatabasePath(std::string_view path);
// lstat succeeds (a dangling symbolic link exists).
bool exists(std::string_view path);

// For tests whose work trees lie in a temporary folder (a checkout under /tmp): the folder and what
// lies below it is judged as an ordinary folder, not by the temporary-folder rules, while the
// object lives. Nothing else uses it.
class ScopedOrdinaryFolder {
public:
    explicit ScopedOrdinaryFolder(std::string_view folder);
    ~ScopedOrdinaryFolder();
    ScopedOrdinaryFolder(const ScopedOrdinaryFolder&) = delete;
    ScopedOrdinaryFolder& operator=(const ScopedOrdinaryFolder&) = delete;

private:
    std::string m_folder;
};

} // namespace PathPolicy
} // namespace zelvo
