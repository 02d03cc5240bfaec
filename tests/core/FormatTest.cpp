/*
 * Checks the texts Format makes from sizes, speeds, durations, dates, idle times and paths in six
 * languages. A fixture installs small word tables and sets ICU's default zone to UTC, so expected
 * strings depend neither on the real translations nor on the machine's zone. Most tests pass a
 * table to runCases, which switches the language before it calls a case's formatter. The last test
 * formats one sample before and after the C library's locale turns German and expects identical
 * text.
 */
#include "I18nTesting.h"
#include "TestEnv.h"
#include "text/Format.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <functional>
#include <limits>

using namespace zelvo;
using namespace std::chrono_literals;
using zelvo::testing::ScopedLanguage;
using zelvo::testing::ScopedTables;

namespace {

// Non-finite input has two outcomes below: bytes, diskBytes and speed show their zero text, while
// fixed prints "nan" or "-inf".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Word tables for the languages under test; the real tables are not used here.
std::map<std::string, std::string> wordTables()
{
    // Keys are the Chinese source texts. A key ending in "#one" holds the form for a count of 1,
    // so 61 seconds reads "1 minute ago". A text without an entry keeps its Chinese wording but
    // still gets the language's number format: German has no idle texts here, hence "安装 1,1 年"
    // below.
    return {
        {"en", R"({"{0} 秒":"{0} s","{0} 毫秒":"{0} ms","{0} 分 {1} 秒":"{0} min {1} s","0 KB/秒":"0 KB/s",
                   "{0} B/秒":"{0} B/s","{0} KB/秒":"{0} KB/s","{0} MB/秒":"{0} MB/s","刚刚":"Just now",
                   "{0} 分钟前":"{0} minutes ago","{0} 分钟前#one":"1 minute ago","{0} 小时前":"{0} hours ago",
                   "{0} 年未使用":"Unused for {0} years","{0} 个月前使用":"Used {0} months ago",
                   "{0} 个月前使用#one":"Used 1 month ago"})"},
        {"fr", R"({"{0} KB/秒":"{0} Ko/s","{0} 秒":"{0} s","{0} 年未使用":"Inutilisée depuis {0} ans"})"},
        {"de", R"({"{0} KB/秒":"{0} KB/s","{0} 秒":"{0} s","{0} 分 {1} 秒":"{0} Min. {1} s"})"},
        {"ja", R"({"{0} 秒":"{0} 秒","{0} 分 {1} 秒":"{0} 分 {1} 秒"})"},
        {"hi", R"({"{0} 秒":"{0} सेकंड"})"},
    };
}

class FormatTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the word tables and the starting language are already
    // in place when the zone changes.
    void SetUp() override
    {
        // createDefault returns a copy owned by the caller. It must be taken before adoptDefault
        // replaces the zone, or TearDown would have only UTC to put back.
        m_zone.reset(icu::TimeZone::createDefault());
        // adoptDefault takes ownership of the new zone, so nothing here deletes it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }
    // setDefault copies its argument; m_zone still owns its object and frees it with the fixture.
    void TearDown() override { icu::TimeZone::setDefault(*m_zone); }

    // Declared before language, so the tables exist when the language is set and outlive it on
    // destruction.
    ScopedTables tables{wordTables()};
    ScopedLanguage language{AppLanguage::zhHans};

private:
    std::unique_ptr<icu::TimeZone> m_zone;
};

struct Case {
    AppLanguage language;
    // A function and not a finished string: the table is built before any case's language is
    // applied, so text made there would come out in whatever language was active then.
    std::function<std::string()> format;
    std::string expected;
};

// Mismatches are reported with EXPECT, so one wrong case doesn't hide the ones after it. The last
// case's language stays active on return, and code that follows in the same test must apply its
// own.
void runCases(const std::vector<Case>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        I18n::apply(cases[i].language);
        EXPECT_EQ(cases[i].format(), cases[i].expected) << "case " << i << " in " << cases[i].language;
    }
}

// 2026-03-05 09:07:00 UTC
const Format::Clock::time_point kDate{std::chrono::seconds(1772701620)};

} // namespace

// Zero, negative and non-finite sizes read as zero bytes. Plain bytes never show decimals, so
// 512.7 reads "513 B" even with two digits requested.
TEST_F(FormatTest, SizesPerLanguage)
{
    using A = AppLanguage;
    // The unit is chosen after rounding: 999'990 is 999.99 KB and stays, while 999'999 would round
    // to 1000.00 KB and becomes "1.00 MB". With one digit the step comes earlier, as 999'960
    // already reads "1.0 MB". PB is the largest unit. diskBytes caps at the int64_t maximum, so
    // both the uint64_t maximum and 1e30 read about 9223 PB; bytes has no such cap for 1e300, of
    // which only the leading digits are compared.
    runCases({
        {A::zhHans, [] { return Format::bytes(0.0, 2); }, "0 B"},
        {A::zhHans, [] { return Format::bytes(-5.0, 2); }, "0 B"},
        {A::fr, [] { return Format::bytes(kNaN, 2); }, "0 o"},
        {A::en, [] { return Format::bytes(kInf, 2); }, "0 B"},
        {A::en, [] { return Format::bytes(-kInf, 2); }, "0 B"},
        {A::en, [] { return Format::bytes(512.7, 2); }, "513 B"},
        {A::en, [] { return Format::bytes(999.4, 2); }, "999 B"},
        // Every size counts in 1000 steps: "KB" is 1000 bytes wherever the program shows one.
        {A::en, [] { return Format::bytes(int64_t{1000}, 2); }, "1.00 KB"},
        {A::en, [] { return Format::bytes(int64_t{1024}, 2); }, "1.02 KB"},
        // A value that would read 1000 at the digits shown reads as the next unit.
        {A::en, [] { return Format::bytes(999.6, 2); }, "1.00 KB"},
        {A::en, [] { return Format::bytes(999'990, 2); }, "999.99 KB"},
        {A::ja, [] { return Format::bytes(999'999, 2); }, "1.00 MB"},
        {A::en, [] { return Format::bytes(999'940, 1); }, "999.9 KB"},
        {A::en, [] { return Format::bytes(999'960, 1); }, "1.0 MB"},
        {A::en, [] { return Format::bytes(999'400, 0); }, "999 KB"},
        {A::en, [] { return Format::bytes(999'600, 0); }, "1 MB"},
        {A::de, [] { return Format::bytes(999'999'999, 2); }, "1,00 GB"},
        {A::ja, [] { return Format::bytes(1048576, 2); }, "1.05 MB"},
        {A::hi, [] { return Format::bytes(2.5e15, 1); }, "2.5 PB"},
        {A::zhHans, [] { return Format::bytes(uint64_t{3'000'000'000}, 1); }, "3.0 GB"},
        {A::zhHans, [] { return Format::bytes(uint64_t{3} << 30, 1); }, "3.2 GB"},
        {A::de, [] { return Format::bytes(1500, 1); }, "1,5 KB"},
        {A::fr, [] { return Format::bytes(1500, 1); }, "1,5 Ko"},
        {A::fr, [] { return Format::bytes(5'000'000'000'000LL, 0); }, "5 To"},
        {A::en, [] { return Format::bytes(1e300, 1).substr(0, 4); }, "1000"},
        {A::zhHans, [] { return Format::diskBytes(0, 1); }, "0 B"},
        {A::fr, [] { return Format::diskBytes(-7, 1); }, "0 o"},
        {A::en, [] { return Format::diskBytes(999, 1); }, "999 B"},
        {A::en, [] { return Format::diskBytes(1000, 1); }, "1.0 KB"},
        {A::ja, [] { return Format::diskBytes(999'949, 1); }, "999.9 KB"},
        {A::ja, [] { return Format::diskBytes(999'999, 1); }, "1.0 MB"},
        {A::hi, [] { return Format::diskBytes(int64_t{2'500'000'000'000'000}, 1); }, "2.5 PB"},
        {A::de, [] { return Format::diskBytes(int64_t{494'384'795'648}, 1); }, "494,4 GB"},
        {A::fr, [] { return Format::diskBytes(int64_t{494'384'795'648}, 1); }, "494,4 Go"},
        {A::en, [] { return Format::diskBytes(std::numeric_limits<uint64_t>::max(), 1); }, "9223.4 PB"},
        {A::en, [] { return Format::diskBytes(kNaN, 1); }, "0 B"},
        {A::en, [] { return Format::diskBytes(1e30, 0); }, "9223 PB"},
        {A::en, [] { return Format::diskBytes(-kInf, 0); }, "0 B"},
        {A::zhHans, [] { return Format::fixed(2.345, 2); }, "2.35"},  // nearest binary value is above .345
        {A::de, [] { return Format::fixed(-0.25, 1); }, "-0,2"},     // C rounding: ties to even on the exact value
        {A::hi, [] { return Format::fixed(1234567.891, 1); }, "1234567.9"},
        {A::fr, [] { return Format::fixed(3, 0); }, "3"},
        {A::en, [] { return Format::fixed(kNaN, 2); }, "nan"},
        {A::en, [] { return Format::fixed(-kInf, 2); }, "-inf"},
        {A::en, [] { return Format::fixed(1.5, -3); }, "2"},
    });
}

// The uninstaller once showed 109.2 MB in its header and 104.11 MB in its footer for the same apps:
// sizes and capacities are one unit system, whichever of the two a view calls.
TEST_F(FormatTest, SizesAndCapacitiesReadTheSame)
{
    // These three cover a decimal point with "B", a decimal comma with "o" and a decimal comma
    // with "B".
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::fr, AppLanguage::de}) {
        I18n::apply(language);
        // The sizes lie on both sides of the unit steps, where a different base or rounding would
        // show first: 1024 reads "1.02 KB" only in steps of 1000, and 999'999 changes unit at
        // every digit count tried.
        for (const int64_t size : {int64_t{1}, int64_t{999}, int64_t{1000}, int64_t{1024}, int64_t{999'999}, int64_t{109'170'000},
                                   int64_t{1} << 30, int64_t{999'999'999'999}, int64_t{2'500'000'000'000'000}})
            for (const int digits : {0, 1, 2})
                EXPECT_EQ(Format::bytes(size, digits), Format::diskBytes(size, digits)) << size << " in " << language;
    }
}

// The split forms give number and unit separately, so a view can style each part.
TEST_F(FormatTest, SplitSizes)
{
    I18n::apply(AppLanguage::fr);
    // The parentheses around the expected value are needed: the preprocessor would otherwise take
    // the comma inside the braces as a separator between macro arguments.
    EXPECT_EQ(Format::splitBytes(1500, 1), (Format::SplitSize{"1,5", "Ko"}));
    EXPECT_EQ(Format::splitDiskBytes(0, 1), (Format::SplitSize{"0", "o"}));
    // Empty text still gives a full pair, a zero with the byte unit of the current language, so
    // callers needn't handle a blank number.
    EXPECT_EQ(Format::splitSize(""), (Format::SplitSize{"0", "o"}));
    I18n::apply(AppLanguage::en);
    EXPECT_EQ(Format::splitBytes(uint64_t{1'000'000}, 2), (Format::SplitSize{"1.00", "MB"}));
    EXPECT_EQ(Format::splitDiskBytes(int64_t{2'000'000}, 1), (Format::SplitSize{"2.0", "MB"}));
    // Text with no unit is trimmed and gets the byte unit.
    EXPECT_EQ(Format::splitSize("  12  "), (Format::SplitSize{"12", "B"}));
}

TEST_F(FormatTest, SpeedsAndDurations)
{
    using A = AppLanguage;
    // Decimals of a speed depend on its unit: none for B, one for KB, two for MB. So 999'940 reads
    // "999.9 KB/s", but 999'999 would round to 1000.0 KB and moves on to "1.00 MB/s". Durations
    // below 1000 stay in milliseconds, negative ones included; below a minute they show one
    // decimal of a second. From there seconds are rounded before minutes are split off: 119600 ms
    // is 120 s, thus 2 minutes and 0 seconds. Minutes don't turn into hours.
    runCases({
        {A::zhHans, [] { return Format::speed(0); }, "0 KB/秒"},
        {A::en, [] { return Format::speed(-3); }, "0 KB/s"},
        {A::en, [] { return Format::speed(kNaN); }, "0 KB/s"},
        {A::en, [] { return Format::speed(kInf); }, "0 KB/s"},
        {A::en, [] { return Format::speed(999); }, "999 B/s"},
        {A::en, [] { return Format::speed(1500); }, "1.5 KB/s"},
        {A::fr, [] { return Format::speed(1500); }, "1,5 Ko/s"},
        {A::de, [] { return Format::speed(1500); }, "1,5 KB/s"},
        {A::en, [] { return Format::speed(999.6); }, "1.0 KB/s"},
        {A::en, [] { return Format::speed(999'940); }, "999.9 KB/s"},
        {A::en, [] { return Format::speed(999'999); }, "1.00 MB/s"},
        {A::en, [] { return Format::speed(1'000'000); }, "1.00 MB/s"},
        {A::ja, [] { return Format::speed(1048576); }, "1.05 MB/秒"},
        {A::zhHans, [] { return Format::duration(999); }, "999 毫秒"},
        {A::en, [] { return Format::duration(-5); }, "-5 ms"},
        {A::en, [] { return Format::duration(1000); }, "1.0 s"},
        {A::de, [] { return Format::duration(59940); }, "59,9 s"},
        {A::hi, [] { return Format::duration(1500); }, "1.5 सेकंड"},
        {A::zhHans, [] { return Format::duration(60000); }, "1 分 0 秒"},
        {A::zhHans, [] { return Format::duration(60499); }, "1 分 0 秒"},
        {A::zhHans, [] { return Format::duration(60500); }, "1 分 1 秒"},
        // Seconds that round up to a whole minute carry over instead of reading 60.
        {A::zhHans, [] { return Format::duration(119600); }, "2 分 0 秒"},
        {A::ja, [] { return Format::duration(119499); }, "1 分 59 秒"},
        {A::de, [] { return Format::duration(3'599'500); }, "60 Min. 0 s"},
        {A::en, [] { return Format::duration(std::numeric_limits<int64_t>::max()); }, "153722867280912 min 56 s"},
        {A::en, [] { return Format::duration(std::numeric_limits<int64_t>::min()); }, "-9223372036854775808 ms"},
    });
}

TEST_F(FormatTest, Dates)
{
    using A = AppLanguage;
    // dateTime has one fixed pattern for every language tried, while localDateTime follows the
    // language's own order, month names and clock. The English text has a narrow no-break space
    // (U+202F) before "AM"; an ordinary space would not compare equal.
    runCases({
        {A::zhHans, [] { return Format::dateTime(kDate); }, "2026-03-05 09:07"},
        {A::de, [] { return Format::dateTime(kDate); }, "2026-03-05 09:07"},
        {A::zhHans, [] { return Format::localDateTime(kDate); }, "2026/3/5 09:07:00"},
        {A::en, [] { return Format::localDateTime(kDate); }, "Mar 5, 2026, 9:07:00\u202fAM"},
        {A::fr, [] { return Format::localDateTime(kDate); }, "5 mars 2026, 09:07:00"},
        {A::de, [] { return Format::localDateTime(kDate); }, "05.03.2026, 09:07:00"},
        {A::ja, [] { return Format::localDateTime(kDate); }, "2026/03/05 9:07:00"},
        {A::hi, [] { return Format::localDateTime(kDate); }, "5 मार्च 2026, 9:07:00 am"},
    });
}

TEST_F(FormatTest, RelativeTimes)
{
    using A = AppLanguage;
    // Returns a formatter for a "now" that lies elapsed after kDate. The inner lambda copies
    // elapsed because it runs later, inside runCases, when the parameter is gone.
    const auto at = [](auto elapsed) { return [elapsed] { return Format::relativeTime(kDate, kDate + elapsed); }; };
    // Each step is tested at its last second. Under a minute, or with "now" before the event, the
    // text is "Just now". Minutes and hours are cut, not rounded: 3599 s gives 59 minutes and
    // 86399 s gives 23 hours. From 86400 s on, the date of the event replaces the elapsed time.
    runCases({
        {A::zhHans, [] { return Format::relativeTime(std::nullopt, kDate); }, "尚未检测"},
        {A::zhHans, at(59s), "刚刚"},
        {A::en, at(-3600s), "Just now"},
        {A::en, at(61s), "1 minute ago"},
        {A::en, at(3599s), "59 minutes ago"},
        {A::zhHans, at(3599s), "59 分钟前"},
        {A::en, at(86399s), "23 hours ago"},
        {A::zhHans, at(86400s), "3 月 5 日 09:07"},
        {A::en, at(86400s), "Mar 5, 09:07"},
        {A::fr, at(86400s), "5 mars, 09:07"},
        {A::de, at(86400s), "5. März, 09:07"},
        {A::ja, at(86400s), "3月5日 9:07"},
        {A::hi, at(86400s), "5 मार्च, 09:07"},
    });
    // Extreme time points neither overflow nor crash.
    I18n::apply(A::en);
    // The event comes first and "now" second. Subtracting these two directly would overflow the
    // clock's signed count; the result must still count as an event in the future.
    EXPECT_EQ(Format::relativeTime(Format::Clock::time_point::max(), Format::Clock::time_point::min()), "Just now");
    // Here the event is as old as the clock allows, so the subtraction would overflow the other
    // way. Only the presence of some text is checked.
    EXPECT_FALSE(Format::relativeTime(Format::Clock::time_point::min(), Format::Clock::time_point::max()).empty());
}

TEST_F(FormatTest, IdleTexts)
{
    using A = AppLanguage;
    // The first argument is days since last use, the second days since installation, which matters
    // only when the first is absent. Values up to 1, negative ones too, count as today. Months are
    // whole blocks of 30 days, so 364 gives 12, and from 365 on years have one decimal: 400 / 365
    // reads 1.1. In the last case doubles of that size are 4 apart, so the quotient lands on a
    // number ending in 112.
    runCases({
        {A::zhHans, [] { return Format::idleText(std::nullopt, std::nullopt); }, "使用记录未知"},
        {A::zhHans, [] { return Format::idleText(std::nullopt, 10); }, "无使用记录 · 安装 10 天"},
        {A::zhHans, [] { return Format::idleText(std::nullopt, 45); }, "无使用记录 · 安装 1 个月"},
        {A::de, [] { return Format::idleText(std::nullopt, 400); }, "无使用记录 · 安装 1,1 年"},
        {A::zhHans, [] { return Format::idleText(1, std::nullopt); }, "今天使用过"},
        {A::zhHans, [] { return Format::idleText(-4, 3); }, "今天使用过"},
        {A::zhHans, [] { return Format::idleText(29, std::nullopt); }, "29 天前使用"},
        {A::en, [] { return Format::idleText(30, std::nullopt); }, "Used 1 month ago"},
        {A::en, [] { return Format::idleText(364, std::nullopt); }, "Used 12 months ago"},
        {A::en, [] { return Format::idleText(365, std::nullopt); }, "Unused for 1.0 years"},
        {A::fr, [] { return Format::idleText(365, std::nullopt); }, "Inutilisée depuis 1,0 ans"},
        {A::en, [] { return Format::idleText(std::numeric_limits<int64_t>::max(), 1); }, "Unused for 25269512429739112.0 years"},
    });
}

TEST_F(FormatTest, ShortenedPaths)
{
    const std::string home = "/home/ada";
    // The home folder is replaced only at a component boundary, so "/home/adam" is left alone. An
    // overlong path keeps its last two components; a trailing slash counts as an empty last one,
    // which leaves "/…/cache/". The overlong path under "/Users/other" also shortens to "~"
    // although home is another folder. A single name is kept whole even when it exceeds the limit.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ada", "~"},
        {"/home/ada/Documents/a.txt", "~/Documents/a.txt"},
        {"/home/adam/x", "/home/adam/x"},
        {"/home/ada/Library/Caches/com.example.app/very/deep/folder/file.bin", "~/…/folder/file.bin"},
        {"/Users/other/Library/Caches/com.example.app/very/deep/folder/file.bin", "~/…/folder/file.bin"},
        {"/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/com.example/cache.db", "/…/com.example/cache.db"},
        {"/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/com.example/cache/", "/…/cache/"},
        {"relative-name-without-any-slash-that-is-far-too-long-for-the-limit", "/…/relative-name-without-any-slash-that-is-far-too-long-for-the-limit"},
        // Characters, not bytes: 40 accented letters fit in 40.
        {"/" + std::string(13, 'x') + "/éééééééééééééééééééééééé", "/" + std::string(13, 'x') + "/éééééééééééééééééééééééé"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(Format::shortenPath(path, 40, home), expected) << path;
    // An empty home is a prefix of every path and must not turn this one into "~".
    EXPECT_EQ(Format::shortenPath("/a/b", 40, ""), "/a/b");
}

namespace {

// Makes a German locale current for one scope: the installed one, else one compiled with localedef
// into a temporary folder (LOCPATH), else C.UTF-8 (then the check below cannot run).
class ScopedGermanLocale {
public:
    // setlocale with a null name only asks. Its result is copied into a string because later
    // setlocale calls may overwrite the library's buffer.
    ScopedGermanLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return;
        // The folder is made only once the installed locale has proved missing.
        m_dir.emplace();
        if (!m_dir->path().empty()) {
            // The last component must equal the name given to setlocale below, since the library
            // looks up that name under LOCPATH. A path with slashes makes localedef write there
            // and not into the system's archive.
            const std::string out = (*m_dir / "de_DE.UTF-8").string();
            const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
            pid_t pid = 0;
            int status = 0;
            // The order of the tests matters: pid is valid only after a successful spawn, status
            // only after waitpid, and the exit code only if the process ended normally. Any
            // failure falls through to C.UTF-8.
            if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
                waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                // Has to precede the second setlocale call, which reads the variable to find the
                // compiled folder.
                m_env.set("LOCPATH", m_dir->path().string());
                if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
                    return;
            }
        }
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    // The body runs before the members are destroyed, so the locale is switched back while its
    // folder and LOCPATH still exist.
    ~ScopedGermanLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    // True when printf now writes a decimal comma.
    static bool commaActive()
    {
        char buf[16];
        // snprintf takes its decimal sign from the current C locale, so this tests the effect
        // itself and not just whether setlocale accepted a name.
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        return std::string(buf) == "1,5";
    }

private:
    std::string m_previous;
    std::optional<zelvo::test::TempDir> m_dir; // removed after LOCPATH is restored
    zelvo::test::ScopedEnv m_env;
};

} // namespace

// The application calls setlocale(); no text may change with the C library's locale.
TEST_F(FormatTest, IndependentOfProcessLocale)
{
    // Joins one result of each number, date and idle formatter, plus a number filled in by L, for
    // four languages. It applies each language itself, so both calls start from the same state.
    auto sample = [] {
        std::string out;
        for (AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::fr, AppLanguage::ja}) {
            I18n::apply(language);
            out += Format::bytes(1500.0, 2) + "|" + Format::fixed(1234.5678, 3) + "|" + Format::speed(2.5e6) + "|" +
                   Format::duration(61234) + "|" + Format::localDateTime(kDate) + "|" + Format::idleText(800, 1) + "|" +
                   Format::relativeTime(kDate, kDate + 48h) + "|" + L("{0}", 2.5) + "\n";
        }
        return out;
    };
    const std::string before = sample();
    // Guards the comparison at the end, which two equally wrong samples would also pass.
    EXPECT_NE(before.find("1.50 KB"), std::string::npos);
    // Stays alive to the end of the test, so the second sample runs under the German locale.
    ScopedGermanLocale german;
    // Without an active decimal comma the comparison would pass without proving anything, so the
    // test is reported as skipped.
    if (!ScopedGermanLocale::commaActive())
        GTEST_SKIP() << "no German C locale is installed and localedef could not make one";
    EXPECT_EQ(sample(), before);
}
