#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zelvo::Format {

// Short display texts in the current interface language: numbers use its decimal separator
// ("," in fr, de, id, it, pt-BR, es-419, es-ES), French writes "o" for "B", words come from L/Lp.
// Nothing here depends on the C library's locale.

using Clock = std::chrono::system_clock;

// A formatted size taken apart for displays that show number and unit separately.
struct SplitSize {
    std::string value;
    std::string unit;
    bool operator==(const SplitSize&) const = default;
};

// Size in 1000 steps up to PB ("1.50 KB" is 1500 bytes); bytes always without decimals; "0 B" for
// anything that is not a finite number above 0. Every size and rate here counts in the same steps.
std::string bytes(double value, int digits);
template <std::integral T>
std::string bytes(T value, int digits)
{
    return bytes(static_cast<double>(value), digits);
}

// As bytes() for a whole count; "0 B" below 1 byte.
std::string diskBytes(int64_t value, int digits);
// Whole bytes of a floating-point count, clamped to the 64-bit range (not-a-number reads 0).
std::string diskBytes(double value, int digits);
template <std::integral T>
    requires(!std::same_as<T, int64_t>)
std::string diskBytes(T value, int digits)
{
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t))
        if (value > static_cast<T>(std::numeric_limits<int64_t>::max()))
            return diskBytes(std::numeric_limits<int64_t>::max(), digits);
    return diskBytes(static_cast<int64_t>(value), digits);
}

// Fixed-point with `digits` decimals (as printf "%.*f" in the C locale) and the language's separator.
std::string fixed(double value, int digits);

// The text of bytes()/diskBytes() split at blanks: value ("0" when none) and unit ("B"/"o" when none).
SplitSize splitSize(std::string_view formatted);
template <typename T>
    requires std::is_arithmetic_v<T>
SplitSize splitBytes(T value, int digits)
{
    return splitSize(bytes(value, digits));
}
template <typename T>
    requires std::is_arithmetic_v<T>
SplitSize splitDiskBytes(T value, int digits)
{
    return splitSize(diskBytes(value, digits));
}

// Transfer rate in bytes per second, in 1000 steps: B/秒, KB/秒 (1 decimal) or MB/秒 (2 decimals),
// translated.
std::string speed(double bytesPerSecond);

// Milliseconds, seconds with one decimal, or whole minutes and seconds.
std::string duration(int64_t ms);

// "yyyy-MM-dd HH:mm" in the system time zone, the same in every language.
std::string dateTime(Clock::time_point date);
// The interface language's medium date and time ("yyyy/M/d HH:mm:ss" in zh-Hans).
std::string localDateTime(Clock::time_point date);
// "just now", minutes ago, hours ago, else month, day and time; "not checked yet" without a date.
std::string relativeTime(std::optional<Clock::time_point> date, Clock::time_point now);

// The path with the home folder (callers pass AppPaths::home()) written "~"; beyond `max` characters
// it keeps only a lead ("~" or nothing), "/…/" and the last two components.
std::string shortenPath(std::string_view path, size_t max, std::string_view home);

// When an installed application was last used, from days since last use and since installation.
std::string idleText(std::optional<int64_t> days, std::optional<int64_t> installedDays);

} // namespace zelvo::Format
