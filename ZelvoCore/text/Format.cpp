/*
 * Turns sizes, rates, durations, dates, paths and idle times into short display texts, using the
 * current interface language where the text depends on it. Numbers are first written with a
 * decimal point by fixedC and get the language's separator afterwards, so rounding checks can
 * parse the plain form back. Sizes climb through kUnits by steps of 1000. Dates go through ICU
 * formatters, and formatWith falls back to a fixed numeric style when one cannot be built. Words
 * come from L and Lp, whose keys are the Chinese source texts.
 */
#include "text/Format.h"

#include "text/I18n.h"
#include "text/Unicode.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace zelvo::Format {
namespace {

// Upper limit for decimals; the buffer in fixedC is sized for it, so raising one means checking
// the other.
constexpr int kMaxDigits = 20;

// The language rules of one call, read once.
struct Style {
    bool decimalComma;
    bool french;
    static Style current()
    {
        const AppLanguage language = I18n::language();
        return {zelvo::decimalSeparator(language) == ",", language == AppLanguage::fr};
    }
};

// printf("%.*f") in the C locale: to_chars never looks at the process locale.
std::string fixedC(double value, int digits)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // A negative digit count becomes 0, and a large one cannot outgrow the buffer.
    digits = std::clamp(digits, 0, kMaxDigits);
    char buf[400]; // 309 integer digits, sign, point and kMaxDigits decimals
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string number(double value, int digits, const Style& style)
{
    std::string text = fixedC(value, digits);
    // Fixed notation has no grouping marks, so the one '.' that can occur is the decimal point.
    if (style.decimalComma)
        std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string unitName(std::string_view unit, const Style& style)
{
    std::string out(unit);
    // Swaps the letter wherever it stands: "B" becomes "o" and "KB" becomes "Ko".
    if (style.french)
        std::replace(out.begin(), out.end(), 'B', 'o');
    return out;
}

std::string sized(double value, int digits, std::string_view unit, const Style& style)
{
    return number(value, digits, style) + " " + unitName(unit, style);
}

// One unit system for every size: 1000 steps, as the desktop's file manager and the disk tools
// count, so the same bytes never read two ways under one unit name.
constexpr std::string_view kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};

// Whether `value` written with `digits` decimals reads 1000 or more: 999,999 bytes would read
// "1000.00 KB" and is "1.00 MB" instead.
bool readsAThousand(double value, int digits)
{
    if (value >= 1000)
        return true;
    // Uses fixedC and not number(), because from_chars accepts only '.' as the decimal point. With
    // 2 digits, 999.996 is written "1000.00" and counts as a thousand, while 999.99 does not.
    const std::string text = fixedC(value, digits);
    double rounded = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded >= 1000;
}

std::string decimalSize(double value, int digits, const Style& style)
{
    size_t index = 0;
    // Bytes are tested and written without decimals, larger units with `digits`. For 999999 and 2
    // digits: the byte step gives 999.999, which would read "1000.00", so a second step gives
    // 0.999999 and the text "1.00 MB". At PB the loop stops, so larger values simply show 1000 or
    // more PB.
    while (readsAThousand(value, index == 0 ? 0 : digits) && index + 1 < std::size(kUnits)) {
        value /= 1000;
        ++index;
    }
    return sized(value, index == 0 ? 0 : digits, kUnits[index], style);
}

double toUDate(Clock::time_point date)
{
    // ICU dates are doubles counting milliseconds since the 1970 epoch, which system_clock shares.
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

std::string toUtf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Last resort when ICU cannot build a formatter: the fixed numeric style, in local time.
std::string fallbackDate(Clock::time_point date)
{
    const std::time_t t = Clock::to_time_t(date);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return "";
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return std::string(buf, n);
}

std::string formatWith(std::unique_ptr<icu::DateFormat> formatter, UErrorCode status, Clock::time_point date)
{
    // Takes over the formatter and checks both failure signs, so callers can pass on the result of
    // a construction without testing it first.
    if (U_FAILURE(status) || !formatter)
        return fallbackDate(date);
    icu::UnicodeString out;
    formatter->format(toUDate(date), out);
    return toUtf8(out);
}

std::string patternDate(const char* pattern, const char* locale, Clock::time_point date)
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale), status);
    return formatWith(std::move(formatter), status, date);
}

std::string localeId(AppLanguage language) { return std::string(localeIdentifier(language)); }

std::string installAge(int64_t days, const Style& style)
{
    // Months are whole blocks of 30 days, so 30 days give 1 and 364 give 12. From 365 days on,
    // years carry one decimal: 547 days read 1.5.
    if (days <= 29)
        return Lp("{0} 天", days);
    if (days <= 364)
        return Lp("{0} 个月", days / 30);
    return L("{0} 年", number(static_cast<double>(days) / 365.0, 1, style));
}

} // namespace

std::string bytes(double value, int digits)
{
    const Style style = Style::current();
    // The negated form also catches not-a-number, for which every comparison is false.
    if (!(std::isfinite(value) && value > 0))
        return sized(0, 0, kUnits[0], style);
    return decimalSize(value, digits, style);
}

std::string diskBytes(int64_t value, int digits)
{
    const Style style = Style::current();
    if (value < 1)
        return sized(0, 0, kUnits[0], style);
    return decimalSize(static_cast<double>(value), digits, style);
}

std::string diskBytes(double value, int digits)
{
    // 2^63 is the first double past the int64 range; casting it or anything larger is undefined.
    constexpr double limit = 9223372036854775808.0;
    // Written as a negation so that not-a-number lands here with the values below 1 and is never
    // cast.
    if (!(value >= 1))
        return diskBytes(int64_t{0}, digits);
    // Positive infinity also ends here and shows as the largest 64-bit count, "9223.37 PB" with 2
    // digits and a decimal point.
    if (value >= limit)
        return diskBytes(std::numeric_limits<int64_t>::max(), digits);
    return diskBytes(static_cast<int64_t>(value), digits);
}

std::string fixed(double value, int digits) { return number(value, digits, Style::current()); }

SplitSize splitSize(std::string_view formatted)
{
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos < formatted.size()) {
        const size_t blank = formatted.find(' ', pos);
        const size_t end = blank == std::string_view::npos ? formatted.size() : blank;
        // Runs of blanks produce no empty pieces. "1.50 KB" gives value "1.50" and unit "KB";
        // anything after the second piece is ignored.
        if (end > pos)
            pieces.push_back(formatted.substr(pos, end - pos));
        pos = end + 1;
    }
    SplitSize out;
    out.value = pieces.empty() ? "0" : std::string(pieces[0]);
    out.unit = pieces.size() >= 2 ? std::string(pieces[1]) : unitName("B", Style::current());
    return out;
}

std::string speed(double bytesPerSecond)
{
    const Style style = Style::current();
    if (!(std::isfinite(bytesPerSecond) && bytesPerSecond > 0))
        return L("0 KB/秒");
    // The same 1000 steps as sizes.
    if (!readsAThousand(bytesPerSecond, 0))
        return L("{0} B/秒", number(bytesPerSecond, 0, style));
    if (!readsAThousand(bytesPerSecond / 1000, 1))
        return L("{0} KB/秒", number(bytesPerSecond / 1000, 1, style));
    return L("{0} MB/秒", number(bytesPerSecond / 1'000'000, 2, style));
}

std::string duration(int64_t ms)
{
    // Negative durations also take this branch and keep their sign.
    if (ms <= 999)
        return L("{0} 毫秒", ms);
    if (ms < 60000)
        return L("{0} 秒", number(static_cast<double>(ms) / 1000, 1, Style::current()));
    int64_t minutes = ms / 60000;
    // Rounds the rest to whole seconds. For 119600 ms there is 1 minute and 59600 ms left, which
    // rounds to 60 and is carried below to 2 minutes 0 seconds.
    int64_t seconds = std::llround(static_cast<double>(ms % 60000) / 1000);
    // 59.5 s and more round up to a whole minute: carry it rather than show "60 秒".
    if (seconds >= 60) {
        ++minutes;
        seconds -= 60;
    }
    return L("{0} 分 {1} 秒", minutes, seconds);
}

std::string dateTime(Clock::time_point date) { return patternDate("yyyy-MM-dd HH:mm", "zh_CN", date); }

std::string localDateTime(Clock::time_point date)
{
    const AppLanguage language = I18n::language();
    if (language == AppLanguage::zhHans)
        return patternDate("yyyy/M/d HH:mm:ss", "zh_CN", date);
    // This ICU factory has no status argument, so a null pointer is the only failure sign, and a
    // success code is passed along with it.
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium, icu::Locale(localeId(language).c_str())));
    return formatWith(std::move(formatter), U_ZERO_ERROR, date);
}

std::string relativeTime(std::optional<Clock::time_point> date, Clock::time_point now)
{
    if (!date)
        return L("尚未检测");
    // In double seconds: the difference of two extreme time points would overflow the clock's integer.
    const double elapsed = std::chrono::duration<double>(now.time_since_epoch()).count() -
                           std::chrono::duration<double>(date->time_since_epoch()).count();
    // A date later than `now` gives a negative difference and also reads as just now.
    if (elapsed < 60)
        return L("刚刚");
    // The cast drops the fraction, so 119 seconds still count as 1 minute. The same holds for
    // hours below.
    if (elapsed < 3600)
        return Lp("{0} 分钟前", static_cast<int64_t>(elapsed / 60));
    if (elapsed < 86400)
        return Lp("{0} 小时前", static_cast<int64_t>(elapsed / 3600));

    const AppLanguage language = I18n::language();
    if (language == AppLanguage::zhHans)
        return patternDate("M' 月 'd' 日 'HH:mm", "zh_CN", *date);
    const icu::Locale locale(localeId(language).c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return fallbackDate(*date);
    // The skeleton names the wanted fields, not their order; ICU arranges them and adds the
    // punctuation that suits the locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMdHHmm"), status);
    if (U_FAILURE(status))
        return fallbackDate(*date);
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return formatWith(std::move(formatter), status, *date);
}

std::string shortenPath(std::string_view path, size_t max, std::string_view home)
{
    std::string text(path);
    // The home folder matches only as a whole component: with home "/home/user", "/home/user/x"
    // becomes "~/x" but "/home/user2" stays. A home of "/" is left out, as the root itself would
    // otherwise read "~".
    if (!home.empty() && home != "/") {
        if (path == home)
            text = "~";
        else if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
            text = "~" + std::string(path.substr(home.size()));
    }
    // The limit is compared with the grapheme count, not the byte length. It decides whether to
    // shorten, but does not bound the shortened result.
    if (unicode::graphemeCount(text) <= max)
        return text;

    const std::string_view view(text);
    const std::string lead = view.starts_with("~") || view.starts_with("/Users/") ? "~" : "";
    // The last two pieces between slashes, empty ones included.
    std::string_view tail = view;
    // "~/a/b/c/d.txt" yields the tail "c/d.txt" and so "~/…/c/d.txt". Requiring last > 0 keeps
    // last - 1 from wrapping around; with fewer than two slashes the whole text stays as the tail.
    if (const size_t last = view.rfind('/'); last != std::string_view::npos && last > 0)
        if (const size_t previous = view.rfind('/', last - 1); previous != std::string_view::npos)
            tail = view.substr(previous + 1);
    return lead + "/…/" + std::string(tail);
}

std::string idleText(std::optional<int64_t> days, std::optional<int64_t> installedDays)
{
    const Style style = Style::current();
    // A known last use wins; the installation age is mentioned only when the last use is unknown.
    if (!days && !installedDays)
        return L("使用记录未知");
    if (!days)
        return L("无使用记录 · 安装 {0}", installAge(*installedDays, style));
    const int64_t d = *days;
    // Zero, one and negative day counts all read as used today. Later steps match installAge: 45
    // days give 1 month, 730 days give 2.0 years.
    if (d <= 1)
        return L("今天使用过");
    if (d <= 29)
        return Lp("{0} 天前使用", d);
    if (d <= 364)
        return Lp("{0} 个月前使用", d / 30);
    return L("{0} 年未使用", number(static_cast<double>(d) / 365.0, 1, style));
}

} // namespace zelvo::Format
