#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

// Small helpers shared by the value records: string values of enumerations and field hashing.
namespace zelvo {

// A fixed table of an enumeration's cases and their string values, in declaration order.
template <typename E, size_t N>
using EnumNames = std::array<std::pair<E, std::string_view>, N>;

template <typename E, size_t N>
constexpr std::string_view enumToString(const EnumNames<E, N>& names, E value)
{
    for (const auto& [e, text] : names)
        if (e == value)
            return text;
    return {};
}

// Exact, case-sensitive match of a string value; anything else is absent.
template <typename E, size_t N>
constexpr std::optional<E> enumFromString(const EnumNames<E, N>& names, std::string_view text)
{
    for (const auto& [e, value] : names)
        if (value == text)
            return e;
    return std::nullopt;
}

// One hash over several fields, in order.
template <typename... T>
size_t hashFields(const T&... values)
{
    size_t seed = 0;
    ((seed ^= std::hash<T>{}(values) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

} // namespace zelvo
