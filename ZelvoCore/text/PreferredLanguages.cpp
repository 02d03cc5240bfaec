#include "text/PreferredLanguages.h"

#include <algorithm>
#include <cstdlib>

namespace zelvo::platform {
namespace {

class EnvironmentPreferredLanguages final : public PreferredLanguages {
public:
    std::vector<std::string> languages() override
    {
        return preferredLanguagesFromEnvironment([](const char* name) { return std::getenv(name); });
    }
};

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

std::shared_ptr<PreferredLanguages> PreferredLanguages::makeDefault()
{
    return std::make_shared<EnvironmentPreferredLanguages>();
}

std::optional<std::string> languageCodeFromPosixLocale(std::string_view name)
{
    // language[_territory][.codeset][@modifier]
    if (auto cut = name.find_first_of(".@"); cut != std::string_view::npos)
        name = name.substr(0, cut);
    if (name.empty() || name == "C" || name == "POSIX")
        return std::nullopt;
    std::string code;
    for (char c : name) {
        if (c == '_' || c == '-')
            code += '-';
        else if (isAsciiAlnum(c))
            code += c;
        else
            return std::nullopt; // a path or something else that is no locale name
    }
    if (code.front() == '-')
        return std::nullopt;
    return code;
}

std::vector<std::string> preferredLanguagesFromEnvironment(const std::function<const char*(const char*)>& getEnv)
{
    auto read = [&](const char* name) -> std::string_view {
        const char* value = getEnv(name);
        return value ? std::string_view(value) : std::string_view();
    };

    std::vector<std::string> out;
    auto add = [&](std::string_view name) {
        if (auto code = languageCodeFromPosixLocale(name); code && std::find(out.begin(), out.end(), *code) == out.end())
            out.push_back(std::move(*code));
    };

    std::string_view list = read("LANGUAGE");
    while (!list.empty()) {
        const auto colon = list.find(':');
        add(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string_view value = read(variable);
        if (!value.empty()) {
            add(value);
            break;
        }
    }
    return out;
}

} // namespace zelvo::platform
