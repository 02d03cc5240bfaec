#pragma once

// Main-thread coroutines for the view-model's flows.
//
// A flow reads as the sequence it is: set its running state, `co_await background(work)` while an
// engine works on a worker thread, publish the result. Every resumption happens on the main thread
// through its event loop, so a flow touches interface state only there.
//
// A `Task` starts at once (the body runs synchronously up to its first suspension). Dropping the
// `Task` without awaiting it lets the flow run on by itself, like an unstructured task.

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

class QThreadPool;

namespace zelvo::app {

// Resumes `handle` from the main thread's event loop (never inline).
void resumeOnMain(std::coroutine_handle<> handle);

// The pool that blocking engine work runs on. Sized for several long scans at once, so a long
// deep scan never starves a short permission probe.
QThreadPool& workerPool();

// Runs `work` on the worker pool and hands its result to `then` on the main thread, unless
// `context` is gone by then. For objects that do not live for the whole process (page presenters).
template <class Work, class Then>
void runInBackground(QObject* context, Work work, Then then);

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    bool detached = false;
    bool done = false;

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            auto& promise = self.promise();
            promise.done = true;
            if (promise.continuation)
                return promise.continuation;
            if (promise.detached)
                self.destroy();
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Flows report failures as values; an exception escaping one is a programming error.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct Promise;

} // namespace detail

template <class T = void>
class Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : m_handle(handle) {}
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            release();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { release(); }

    bool isDone() const { return !m_handle || m_handle.promise().done; }

    // The result of a finished task (tests read it after waiting).
    decltype(auto) result() const
    {
        if constexpr (!std::is_void_v<T>)
            return (*m_handle.promise().value);
    }

    bool await_ready() const noexcept { return isDone(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { m_handle.promise().continuation = awaiting; }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_handle.promise().value);
    }

private:
    void release()
    {
        if (!m_handle)
            return;
        if (m_handle.promise().done)
            m_handle.destroy();
        else
            m_handle.promise().detached = true; // the frame frees itself when the flow ends
        m_handle = {};
    }

    Handle m_handle;
};

namespace detail {

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    template <class U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() { return Task<void>(std::coroutine_handle<Promise>::from_promise(*this)); }
    void return_void() noexcept {}
};

void startOnPool(std::function<void()> job);
// Runs `job` on the main thread, from its event loop.
void postToMain(std::function<void()> job);

template <class Work>
using WorkResult = std::invoke_result_t<Work&>;

} // namespace detail

// `co_await background(work)`: runs `work` on the worker pool and resumes the flow on the main
// thread with its result. `work` must only touch values it owns and thread-safe engines.
template <class Work>
auto background(Work work)
{
    using R = detail::WorkResult<Work>;
    struct Awaiter {
        Work work;
        std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> result;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            detail::startOnPool([this, handle] {
                if constexpr (std::is_void_v<R>) {
                    work();
                    result.emplace();
                } else {
                    result.emplace(work());
                }
                resumeOnMain(handle);
            });
        }
        R await_resume()
        {
            if constexpr (!std::is_void_v<R>)
                return std::move(*result);
        }
    };
    return Awaiter{std::move(work), std::nullopt};
}

// `co_await delay(ms)`: resumes the flow on the main thread after `ms` milliseconds.
struct delay {
    int ms;
    bool await_ready() const noexcept { return ms < 0; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};

// `co_await nextTurn()`: lets the event loop run once (pending queued calls and repaints).
struct nextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { resumeOnMain(handle); }
    void await_resume() const noexcept {}
};

template <class Work, class Then>
void runInBackground(QObject* context, Work work, Then then)
{
    // The worker only carries the guard along: whether `context` still lives is asked on the main
    // thread, where it is destroyed, so the answer cannot change while `then` runs.
    detail::startOnPool([guard = QPointer<QObject>(context), work = std::move(work), then = std::move(then)]() mutable {
        if constexpr (std::is_void_v<detail::WorkResult<Work>>) {
            work();
            detail::postToMain([guard = std::move(guard), then = std::move(then)]() mutable {
                if (guard)
                    then();
            });
        } else {
            auto result = std::make_shared<detail::WorkResult<Work>>(work());
            detail::postToMain([guard = std::move(guard), then = std::move(then), result]() mutable {
                if (guard)
                    then(std::move(*result));
            });
        }
    });
}

// Spins the event loop until `task` ends or `timeoutMs` passes; true when it ended. For tests and
// the few places outside a flow that must wait for one.
bool waitFor(const Task<>& task, int timeoutMs);
template <class T>
bool waitFor(const Task<T>& task, int timeoutMs);
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

template <class T>
bool waitFor(const Task<T>& task, int timeoutMs)
{
    return waitUntil([&task] { return task.isDone(); }, timeoutMs);
}

} // namespace zelvo::app
