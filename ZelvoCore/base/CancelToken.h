#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Shared by a caller and a long operation; the operation looks at it between items.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    bool isCancelled() const;
    void cancel();

private:
    // Read by every worker of a walk at each entry, so a read takes no lock.
    std::atomic<bool> m_cancelled{false};
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

inline CancelTokenPtr makeCancelToken() { return std::make_shared<CancelToken>(); }

// True when the token exists and was cancelled; a missing token never cancels.
inline bool isCancelled(const CancelTokenPtr& token) { return token && token->isCancelled(); }

// The token of the batch the calling thread works for while the scope lives, so that a long probe
// deep below the batch's own calls (a reading of every process's open files, say) can give up once
// the batch is stopped. Threads outside such a scope are never stopped this way.
class CancelScope {
public:
    explicit CancelScope(CancelTokenPtr token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;
    // Whether the calling thread's batch was stopped.
    static bool stopRequested();

private:
    CancelTokenPtr m_previous;
};

enum class TaskKind { scan, execute, uninstall };

std::string_view toString(TaskKind kind);
// Exact, case-sensitive match of "scan", "execute" or "uninstall".
std::optional<TaskKind> taskKindFromString(std::string_view text);

// The current cancel token of each kind of long operation.
class TaskRegistry {
public:
    static TaskRegistry& shared();

    // Cancels the running operation of this kind, if any, and registers a new token.
    CancelTokenPtr begin(TaskKind kind);
    // Removes the entry only when it still holds this very token.
    void end(TaskKind kind, const CancelTokenPtr& token);
    bool cancel(TaskKind kind);
    void cancelAll();

    TaskRegistry() = default;

private:
    std::mutex m_lock;
    std::map<TaskKind, CancelTokenPtr> m_tokens;
};

} // namespace zelvo
