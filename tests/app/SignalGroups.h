#pragma once
// Table tests of presenters that announce each group of their properties on its own signal.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvo::test {

// One change and how often each watched signal fires for it, in the order the spies were made.
struct GroupStep {
    const char* change;
    std::function<void()> apply;
    std::vector<int> fired;
};

// Applies each step with fresh counts and checks them; `groups` names the spies in failures.
inline void expectGroupsFired(const std::vector<std::unique_ptr<QSignalSpy>>& spies, const std::vector<GroupStep>& steps,
                              const char* groups)
{
    for (const GroupStep& step : steps) {
        for (const auto& spy : spies)
            spy->clear();
        step.apply();
        std::vector<int> fired;
        for (const auto& spy : spies)
            fired.push_back(static_cast<int>(spy->count()));
        EXPECT_EQ(fired, step.fired) << step.change << " (" << groups << ")";
    }
}

} // namespace zelvo::test
