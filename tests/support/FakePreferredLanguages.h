#pragma once

#include "text/PreferredLanguages.h"

#include <string>
#include <vector>

namespace zelvo::testing {

// Reports a fixed list of preferred languages.
class FakePreferredLanguages : public platform::PreferredLanguages {
public:
    explicit FakePreferredLanguages(std::vector<std::string> codes) : m_codes(std::move(codes)) {}
    std::vector<std::string> languages() override { return m_codes; }

private:
    std::vector<std::string> m_codes;
};

} // namespace zelvo::testing
