#pragma once

#include "base/Service.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

// The user's preferred interface languages, most preferred first, as language codes such as
// "pt-BR" or "zh-Hant" (BCP 47 style; callers tolerate "_" and unknown codes).
class PreferredLanguages : public Service<PreferredLanguages> {
public:
    virtual std::vector<std::string> languages() = 0;

    // Linux: LANGUAGE (a colon list), then the effective message locale (LC_ALL, else
    // LC_MESSAGES, else LANG); "C" and "POSIX" are no language.
    static std::shared_ptr<PreferredLanguages> makeDefault();
};

// "pt_BR.UTF-8" -> "pt-BR", "sr_RS@latin" -> "sr-RS", "de" -> "de"; "C", "POSIX", "C.UTF-8" and
// empty names give none.
std::optional<std::string> languageCodeFromPosixLocale(std::string_view name);

// The list the Linux backend reports, read through `getEnv` (nullptr or "" = unset); duplicates dropped.
std::vector<std::string> preferredLanguagesFromEnvironment(const std::function<const char*(const char*)>& getEnv);

} // namespace zelvo::platform
