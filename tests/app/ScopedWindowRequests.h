#pragma once

#include "presenters/UIState.h"
#include "kit/WindowRequests.h"

namespace zelvo::test {

// Puts back, when it ends, the window requests' handlers that were in place when it began, so a
// test that installs its own leaves the next test the window's. The window state installs its
// handlers when first used: it is made before the copy, so a test's handlers go over them.
class ScopedWindowRequests {
public:
    ScopedWindowRequests() : m_saved((app::UIState::shared(), app::WindowRequests::shared())) {}
    ~ScopedWindowRequests() { app::WindowRequests::shared() = m_saved; }
    ScopedWindowRequests(const ScopedWindowRequests&) = delete;
    ScopedWindowRequests& operator=(const ScopedWindowRequests&) = delete;

private:
    app::WindowRequests m_saved;
};

} // namespace zelvo::test
