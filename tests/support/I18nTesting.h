#pragma once

#include "text/I18n.h"

#include <map>
#include <string>

namespace zelvo::testing {

// Makes a language current for one scope and puts the previous one back. Tests that compare
// texts should pin the language (zhHans gives the source texts).
class ScopedLanguage {
public:
    explicit ScopedLanguage(AppLanguage language) : m_previous(I18n::language()) { I18n::apply(language); }
    ~ScopedLanguage() { I18n::apply(m_previous); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    AppLanguage m_previous;
};

// Replaces the built-in translation tables (language value -> JSON text) for one scope and
// empties the missing-key set on both ends.
class ScopedTables {
public:
    explicit ScopedTables(std::map<std::string, std::string> documents)
    {
        I18n::setTableDocumentsForTesting(std::move(documents));
        I18n::resetMissing();
    }
    ~ScopedTables()
    {
        I18n::setTableDocumentsForTesting(std::nullopt);
        I18n::resetMissing();
    }
    ScopedTables(const ScopedTables&) = delete;
    ScopedTables& operator=(const ScopedTables&) = delete;
};

} // namespace zelvo::testing
