#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// One placeholder argument of L/Lp, already turned into text.
struct I18nArg {
    std::string text;
    I18nArg(std::string_view s) : text(s) {}
    I18nArg(const std::string& s) : text(s) {}
    I18nArg(const char* s) : text(s ? s : "") {}
    template <std::integral T>
    I18nArg(T v) : text(std::to_string(v)) {}
    I18nArg(double v);
};

namespace i18n_detail {
std::string translate(std::string_view key, std::optional<int64_t> count, const std::vector<I18nArg>& args);
}

// Replaces "{0}".."{3}" with the given arguments; placeholders without an argument stay as written.
std::string fillPlaceholders(std::string_view text, const std::vector<I18nArg>& args);

// The translation of a Simplified Chinese source text in the current interface language.
template <typename... A>
std::string L(std::string_view key, const A&... args)
{
    return i18n_detail::translate(key, std::nullopt, std::vector<I18nArg>{I18nArg(args)...});
}

// As L, but the count chooses the "#one" variant; with no arguments the count fills "{0}".
template <typename... A>
std::string Lp(std::string_view key, int64_t count, const A&... args)
{
    if constexpr (sizeof...(A) == 0)
        return i18n_detail::translate(key, count, std::vector<I18nArg>{I18nArg(count)});
    else
        return i18n_detail::translate(key, count, std::vector<I18nArg>{I18nArg(args)...});
}

} // namespace zelvo
