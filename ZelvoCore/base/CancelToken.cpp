/*
 * Carries stop requests to long operations, which notice them by polling. The registry holds the
 * newest token of a kind, so a request reaches the operation that began last, while a thread-local
 * token lets deep code ask without being passed one. Cancelling sets a flag that is not cleared
 * again.
 */
#include "base/CancelToken.h"

#include <utility>

#include <vector>

namespace zelvo {

namespace {
thread_local CancelTokenPtr t_batchToken;
}

// Scopes nest: the outer token is kept here and put back by the destructor, so scopes must end in
// reverse order on the thread that opened them.
CancelScope::CancelScope(CancelTokenPtr token) : m_previous(std::exchange(t_batchToken, std::move(token))) {}

CancelScope::~CancelScope() { t_batchToken = std::move(m_previous); }

bool CancelScope::stopRequested() { return isCancelled(t_batchToken); }

bool CancelToken::isCancelled() const
{
    return m_cancelled.load(std::memory_order_acquire);
}

void CancelToken::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
}

std::string_view toString(TaskKind kind)
{
    switch (kind) {
    case TaskKind::scan: return "scan";
    case TaskKind::execute: return "execute";
    case TaskKind::uninstall: return "uninstall";
    }
    return "scan";
}

std::optional<TaskKind> taskKindFromString(std::string_view text)
{
    for (TaskKind kind : {TaskKind::scan, TaskKind::execute, TaskKind::uninstall})
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

TaskRegistry& TaskRegistry::shared()
{
    static TaskRegistry* registry = new TaskRegistry();
    return *registry;
}

CancelTokenPtr TaskRegistry::begin(TaskKind kind)
{
    auto token = makeCancelToken();
    std::lock_guard lock(m_lock);
    auto& slot = m_tokens[kind];
    if (slot)
        slot->cancel();
    slot = token;
    return token;
}

void TaskRegistry::end(TaskKind kind, const CancelTokenPtr& token)
{
    std::lock_guard lock(m_lock);
    auto it = m_tokens.find(kind);
    // An operation that was replaced may end late with its old token; erasing by kind alone would
    // drop its successor's, and cancel() could no longer reach that one.
    if (it != m_tokens.end() && it->second == token)
        m_tokens.erase(it);
}

bool TaskRegistry::cancel(TaskKind kind)
{
    CancelTokenPtr token;
    {
        std::lock_guard lock(m_lock);
        auto it = m_tokens.find(kind);
        if (it != m_tokens.end())
            token = it->second;
    }
    if (!token)
        return false;
    token->cancel();
    return true;
}

void TaskRegistry::cancelAll()
{
    std::vector<CancelTokenPtr> snapshot;
    {
        std::lock_guard lock(m_lock);
        for (auto& [kind, token] : m_tokens)
            snapshot.push_back(token);
    }
    // The copies keep the tokens alive after the lock is released.
    for (auto& token : snapshot)
        token->cancel();
}

} // namespace zelvo
