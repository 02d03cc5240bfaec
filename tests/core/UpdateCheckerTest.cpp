/*
 * Follows an update manifest from its address to the answer shown to the user. Raw JSON goes
 * through parse into a Manifest, saveCache and loadCache carry the raw text from one start to the
 * next, and evaluate turns a Manifest, the running version, a language and a time into a result.
 * parse is strict about types but keeps the text as written; lowercasing, link filtering and
 * choosing a language show up only in evaluate. The rules for versions, languages, links and
 * announcements are also tested one by one. Two tests change process-wide state through a guard
 * object: the cache test an environment variable, the announcement test the default time zone.
 */
#include "TestEnv.h"
#include "UpdateTestSupport.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unicode/timezone.h>


using zelvo::UpdateChecker;
using namespace std::chrono;
using Error = UpdateChecker::CheckError;

namespace {

// Taken from the code's own list, so the link tests follow a change of hosts. It is the first host
// in iteration order; SafeURL fetches the second one with std::next.
const std::string kHost = *UpdateChecker::allowedUpdateHosts().begin();

// `rest` is pasted straight behind the value of latest, so it has to bring its own leading comma:
// `,"announcements":null` gives `{"latest":{...},"announcements":null}`. Nothing is escaped or
// checked, which lets a row build a malformed document.
std::string manifestWith(const std::string& latest, const std::string& rest = "")
{
    return R"({"latest":)" + latest + rest + "}";
}

} // namespace

TEST(UpdateManifest, Address)
{
    const std::string url = UpdateChecker::manifestURL();
    ASSERT_TRUE(url.starts_with("https://") && url.ends_with("/update.json")) << url;
    const std::string host = url.substr(8, url.size() - 8 - 12);
    EXPECT_TRUE(UpdateChecker::allowedUpdateHosts().contains(host));
    EXPECT_EQ(UpdateChecker::allowedUpdateHosts().size(), 2u);
    // The manifest's own address has to pass the same filter as the links found inside a manifest.
    EXPECT_EQ(UpdateChecker::safeURL(url), url);
}

// Decoding is all or nothing: one announcement with a wrong type or an unknown level makes the
// whole manifest invalid, even beside good ones. Unknown keys are skipped, and null in an optional
// field counts as absent.
TEST(UpdateManifest, DecodesTable)
{
    struct Case {
        const char* name;
        std::string body;
        bool valid;
    };
    // The version is the one field a release can't do without; the rows with only a date or an
    // empty latest object show the other side.
    const std::string minimal = R"({"version":"2.1.0"})";
    const std::string announcement = R"({"id":"a","level":"info","title":{"en":"T"},"body":{"en":"B"}})";
    const Case cases[] = {
        {"only version", manifestWith(minimal), true},
        {"unknown keys ignored", R"({"x":1,"latest":{"version":"2","extra":[1,2]},"announcements":[{"id":"a","level":"urgent","title":{},"body":{},"more":null}]})", true},
        {"announcements null", manifestWith(minimal, R"(,"announcements":null)"), true},
        {"optional null", manifestWith(R"({"version":"2","date":null,"sha256":null,"notes":null,"url":null,"package":null})"), true},
        {"spaces around version", manifestWith(R"({"version":" \t2.1 "})"), true},
        {"AppImage package", manifestWith(R"({"version":"2","appimage":{"package":"p","sha256":"d","more":1}})"), true},
        {"AppImage package empty or null", manifestWith(R"({"version":"2","appimage":{"package":null}})"), true},
        {"AppImage package as string", manifestWith(R"({"version":"2","appimage":"p"})"), false},
        {"AppImage link as number", manifestWith(R"({"version":"2","appimage":{"package":3}})"), false},
        {"no latest", R"({"announcements":[]})", false},
        {"latest null", R"({"latest":null})", false},
        {"no version", manifestWith(R"({"date":"x"})"), false},
        {"version number", manifestWith(R"({"version":2})"), false},
        {"version suffix", manifestWith(R"({"version":"2.0-beta"})"), false},
        {"version letter", manifestWith(R"({"version":"v2.0"})"), false},
        {"version empty", manifestWith(R"({"version":""})"), false},
        {"version dots only", manifestWith(R"({"version":"..."})"), false},
        {"announcements object", manifestWith(minimal, R"(,"announcements":{})"), false},
        {"bad level fails all", manifestWith(minimal, R"(,"announcements":[{"id":"a","level":"warn","title":{},"body":{}}])"), false},
        {"notes as string", manifestWith(R"({"version":"2","notes":"hi"})"), false},
        {"number in map", manifestWith(R"({"version":"2","url":{"en":3}})"), false},
        {"non-string language", manifestWith(minimal, R"(,"announcements":[{"id":"a","level":"info","title":{},"body":{},"languages":["en",1]}])"), false},
        {"announcement without body", manifestWith(minimal, R"(,"announcements":[{"id":"a","level":"info","title":{}}])"), false},
        {"one bad among good", manifestWith(minimal, ",\"announcements\":[" + announcement + R"(,{"id":1,"level":"info","title":{},"body":{}}])"), false},
        {"top-level array", "[" + manifestWith(minimal) + "]", false},
        {"not json", "latest: 2", false},
        {"empty", "", false},
    };
    // EXPECT rather than ASSERT inside the loop, so one failing row doesn't hide the rows after
    // it.
    for (const auto& c : cases) {
        auto r = UpdateChecker::parse(c.body);
        EXPECT_EQ(r.ok(), c.valid) << c.name;
        // Text that isn't JSON, a missing field and a wrong type all end in the same error, so a
        // caller can't tell them apart.
        if (!r.ok()) {
            EXPECT_EQ(r.error(), Error::invalid) << c.name;
        }
    }
}

// The version is checked with its outer blanks ignored but stored with them, so " 2.1 " comes back
// unchanged and later readers have to trim again. The digest keeps its capitals here too; evaluate
// is what lowers them.
TEST(UpdateManifest, KeepsFieldsAsWritten)
{
    auto r = UpdateChecker::parse(R"({"latest":{"version":" 2.1 ","sha256":"AB","notes":{"en":"n"},"package":"p"},
        "announcements":[{"id":"x","level":"important","title":{"en":"t"},"body":{"en":"b"},"languages":[],"expires":"2025-01-01"}]})");
    ASSERT_TRUE(r.ok());
    const auto& m = r.value();
    EXPECT_EQ(m.latest.version, " 2.1 ");
    EXPECT_EQ(m.latest.sha256, "AB");
    EXPECT_FALSE(m.latest.date);
    EXPECT_EQ(m.latest.notes, (UpdateChecker::LanguageMap{{"en", "n"}}));
    ASSERT_TRUE(m.announcements);
    ASSERT_EQ(m.announcements->size(), 1u);
    EXPECT_EQ((*m.announcements)[0].level, UpdateChecker::Announcement::Level::important);
    EXPECT_EQ((*m.announcements)[0].languages, std::vector<std::string>{});

    auto bare = UpdateChecker::parse(R"({"latest":{"version":"3"}})");
    ASSERT_TRUE(bare.ok());
    // The release is built by position, with the version first and six empty members behind it. A
    // member added in front of the version would break this line. The nullopt says that a missing
    // announcements key stays absent and doesn't become an empty list.
    EXPECT_EQ(bare.value(), (UpdateChecker::Manifest{UpdateChecker::Release{"3", {}, {}, {}, {}, {}, {}}, std::nullopt}));
    auto appImage = UpdateChecker::parse(R"({"latest":{"version":"3","appimage":{"package":"q","sha256":"CD"}}})");
    ASSERT_TRUE(appImage.ok());
    // The digest comes first in the struct although the JSON above names the package first. Both
    // are strings, so swapping them would still compile. "q" is no link, yet parse keeps it,
    // because links are judged in evaluate.
    EXPECT_EQ(appImage.value().latest.appImage, (UpdateChecker::Release::Package{"CD", "q"}));
}

TEST(UpdateCache, RoundTripAndFailures)
{
    zelvo::test::TempDir dir;
    zelvo::test::ScopedEnv env;
    // Has to be set before the first cache call, or the test would work on the real data folder.
    // Nothing here creates the "data" subfolder, so the cache code has to do that itself when it
    // saves.
    env.set("ZELVO_DATA_DIR", (dir.path() / "data").string());

    EXPECT_FALSE(UpdateChecker::loadCache()); // no file
    // The odd blanks, the line break and the unknown key "b" would be lost if the cache wrote out
    // a decoded manifest. Comparing the file with this text shows that the received bytes are
    // stored.
    const std::string body = "{ \"latest\" : {\"version\":\"2.0\"} ,\n \"b\":1 }";
    UpdateChecker::saveCache(body);
    EXPECT_EQ(zelvo::test::readText(UpdateChecker::cachePath()), body);
    auto loaded = UpdateChecker::loadCache();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->latest.version, "2.0");

    // One text isn't JSON at all, the other lacks the version. Loading fails for both without
    // deleting or rewriting the file.
    for (const char* bad : {"", "{\"latest\":{}}"}) {
        zelvo::test::writeFile(UpdateChecker::cachePath(), bad);
        EXPECT_FALSE(UpdateChecker::loadCache());
        EXPECT_EQ(zelvo::test::readText(UpdateChecker::cachePath()), bad) << "left in place";
    }
    // A FIFO in the cache's place is never waited on (the start reads the cache).
    std::filesystem::remove(UpdateChecker::cachePath());
    // A plain open of a FIFO for reading blocks until a writer comes, and there is none, so such a
    // read would hang this test instead of failing it. The old file had to go first because mkfifo
    // refuses an existing name.
    ASSERT_EQ(::mkfifo(UpdateChecker::cachePath().c_str(), 0600), 0);
    EXPECT_FALSE(UpdateChecker::loadCache());
}

TEST(UpdateEvaluation, ShouldAutoCheck)
{
    // Times are milliseconds since the epoch held in a double, which represents whole numbers of
    // this size exactly, so the one-millisecond steps below are real.
    const double now = 1'700'000'000'000.0;
    EXPECT_TRUE(UpdateChecker::shouldAutoCheck(std::nullopt, now));
    EXPECT_FALSE(UpdateChecker::shouldAutoCheck(now - 86'399'999, now));
    // A day is 24 * 60 * 60 * 1000 = 86,400,000 ms and the limit is inclusive: one millisecond
    // less is too early, exactly a day is due.
    EXPECT_TRUE(UpdateChecker::shouldAutoCheck(now - 86'400'000, now));
    // A last check that lies in the future counts as due. Otherwise a clock that was set back
    // would hold off checks until it caught up.
    EXPECT_TRUE(UpdateChecker::shouldAutoCheck(now + 1000, now));
    EXPECT_FALSE(UpdateChecker::shouldAutoCheck(now, now));
}

// Missing parts count as zero, so "1.2" equals "1.2.0" and "2.1.1" is above "2.1". If either side
// can't be read the answer is equivalent, which means "no reason to act" rather than "same
// version". That makes the result unfit for sorting a list that may hold unreadable versions.
TEST(UpdateEvaluation, CompareVersions)
{
    struct Case {
        const char* a;
        const char* b;
        std::weak_ordering expected;
    };
    // Unreadable input is paired with a value that would give another answer if it were read:
    // "2.1\n" against "1" would be greater. The wide blanks work the other way round, since
    // "greater" proves that they were trimmed. Empty parts are dropped, so "..1..2." is 1.2, and a
    // number too big for 64 bits is unreadable.
    const Case cases[] = {
        {"1.2", "1.2.0", std::weak_ordering::equivalent},
        {"1.10", "1.9", std::weak_ordering::greater},
        {"2", "10", std::weak_ordering::less},
        {"1.0", "1.0a", std::weak_ordering::equivalent},
        {"1.0", "abc", std::weak_ordering::equivalent},
        {"+2.1", "2.1", std::weak_ordering::equivalent},
        {" 2.1\t", "2.1", std::weak_ordering::equivalent},
        {"\u30002.2\u00a0", "2.1", std::weak_ordering::greater},
        {"2.1\n", "1", std::weak_ordering::equivalent}, // a line break is not trimmed: unreadable
        {"..1..2.", "1.2", std::weak_ordering::equivalent},
        {"-1", "0", std::weak_ordering::less},
        {"99999999999999999999", "1", std::weak_ordering::equivalent},
        {"1.2.3", "1.2.4", std::weak_ordering::less},
        // Lists of unequal length: the longer one's extra parts count.
        {"2.1.1", "2.1", std::weak_ordering::greater},
        {"2.1", "2.1.1", std::weak_ordering::less},
        {"1.2", "1.2.1", std::weak_ordering::less},
        {"1.2.1", "1.2", std::weak_ordering::greater},
        {"1.2.0.0", "1.2", std::weak_ordering::equivalent},
        {"1.2.0.1", "1.2", std::weak_ordering::greater},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_FALSE(UpdateChecker::versionComponents("+"));
    EXPECT_FALSE(UpdateChecker::versionComponents("1.2-3"));
    // The lowest 64-bit value has no positive counterpart, so a parser that reads the digits first
    // and negates afterwards would overflow on it.
    EXPECT_EQ(UpdateChecker::versionComponents("-9223372036854775808"), std::vector<int64_t>{INT64_MIN});
}

TEST(UpdateEvaluation, Localized)
{
    using Map = UpdateChecker::LanguageMap;
    struct Case {
        Map map;
        const char* language;
        std::optional<std::string> expected;
    };
    // An exact key wins, then one of the same base language (zh-Hant takes zh-Hans and es-419
    // takes es-ES, both ahead of en), then en, then an entry that is left. An empty map and a
    // missing map both give nothing.
    const Case cases[] = {
        {{{"en", "E"}, {"zh-Hans", "S"}, {"zh-Hant", "T"}}, "zh-Hant", "T"},
        {{{"en", "E"}, {"zh-Hans", "S"}}, "zh-Hant", "S"},
        {{{"en", "E"}, {"zh-Hans", "S"}}, "fr", "E"},
        {{{"ja", "J"}}, "fr", "J"},
        {{{"es-ES", "ES"}, {"en", "E"}}, "es-419", "ES"},
        {{{"zh-Hans", "S"}, {"ko", "K"}}, "fr", "S"},
        {{{"en-GB", "G"}, {"en-US", "U"}}, "en", "G"},
        {{{"EN", "X"}, {"ko", "K"}}, "en", "X"}, // keys are case-sensitive: only the last fallback takes it
        {{}, "en", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::localized(c.map, c.language), c.expected) << c.language;
    EXPECT_EQ(UpdateChecker::localized(std::nullopt, "en"), std::nullopt);
}

TEST(UpdateEvaluation, SafeURL)
{
    // std::next needs a second host in the list; the Address test expects exactly two.
    const std::string code = *std::next(UpdateChecker::allowedUpdateHosts().begin());
    struct Case {
        std::string link;
        bool allowed;
    };
    std::string upperHost = kHost;
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char.
    for (auto& ch : upperHost)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string upper = "https://" + upperHost + "/X";
    const Case cases[] = {
        {"https://" + kHost + "/release?x=1#f", true},
        {"https://" + code + ":8443/a/b", true},
        {"https://user@" + kHost + "/", true},
        {upper, true},
        {"http://" + kHost + "/", false},
        {"HTTPS://" + kHost + "/", false},
        {"https://sub." + kHost + "/", false},
        {"https://" + kHost + ".evil.com/", false},
        {"https://" + kHost + "@evil.com/", false},
        {"https://evil.com\\@" + kHost + "/", false},
        {"https://evil.com/" + kHost, false},
        {"https://" + kHost + "./", false},
        {"https:///" + kHost, false},
        {"ftp://" + kHost + "/", false},
        {"not a url", false},
        {"//" + kHost + "/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto r = UpdateChecker::safeURL(c.link);
        EXPECT_EQ(r.has_value(), c.allowed) << c.link;
        // An accepted link comes back as it was written, with the capitals of the upper-case row
        // intact, not in a normalised form.
        if (r) {
            EXPECT_EQ(*r, c.link);
        }
    }
    EXPECT_FALSE(UpdateChecker::safeURL(std::nullopt));
}

namespace {

// Bounds, languages and expiry stay unset, so this announcement applies to any version, language
// and time until a test adds a condition. It needs the title: the filter refuses an announcement
// with an empty one.
UpdateChecker::Announcement announcement(std::string id)
{
    UpdateChecker::Announcement a;
    a.id = std::move(id);
    a.title = {{"en", "Title"}};
    a.body = {{"en", "Body"}};
    return a;
}

// A fixed zone for the expiry tests, restored afterwards.
class ZoneGuard {
public:
    // createDefault hands out a copy that the caller owns, and it is taken in the initialiser
    // list, before the default is replaced. adoptDefault takes over the new zone, so nobody
    // deletes that here.
    explicit ZoneGuard(const char* zone) : m_old(icu::TimeZone::createDefault())
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    // ICU takes ownership of the saved zone again, so deleting it here as well would free it
    // twice.
    ~ZoneGuard() { icu::TimeZone::adoptDefault(m_old); }

private:
    icu::TimeZone* m_old;
};

// Goes through sys_days, so the default zone set by ZoneGuard has no influence on it.
system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int min = 0, int s = 0)
{
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s);
}

} // namespace

TEST(UpdateEvaluation, AnnouncementFilter)
{
    ZoneGuard zone("Asia/Shanghai"); // UTC+8, no daylight saving
    // Noon UTC is 20:00 in this zone. The local 10 March runs from 16:00 UTC on the 9th to 16:00
    // UTC on the 10th, so with expires "2025-03-10" the announcement still applies at 15:59:59 UTC
    // and no longer at 16:00.
    const auto now = utc(2025, 3, 10, 12);
    // Each row starts from an announcement that applies and changes one thing, so a refusal can be
    // put down to that change.
    auto with = [](auto change) {
        auto a = announcement("x");
        change(a);
        return a;
    };
    using A = UpdateChecker::Announcement;
    struct Case {
        const char* name;
        A a;
        const char* appVersion;
        const char* language;
        system_clock::time_point now;
        bool applies;
    };
    // Bad values don't all fall the same way. A version bound that can't be read is ignored, and
    // so are both bounds when the running version can't be read, although min 3 with max 1 would
    // shut out every readable one. An expiry that isn't a real date in the expected form hides the
    // announcement, as with 30 February or trailing text.
    const Case cases[] = {
        {"plain", announcement("x"), "2.0", "en", now, true},
        {"below min", with([](A& a) { a.minVersion = "2.1"; }), "2.0", "en", now, false},
        {"at min", with([](A& a) { a.minVersion = "2.0.0"; }), "2.0", "en", now, true},
        {"above max", with([](A& a) { a.maxVersion = "1.9"; }), "2.0", "en", now, false},
        {"at max", with([](A& a) { a.maxVersion = "2.0"; }), "2.0", "en", now, true},
        {"unreadable running version", with([](A& a) { a.minVersion = "3"; a.maxVersion = "1"; }), "2.0.0-dev", "en", now, true},
        {"unreadable bound", with([](A& a) { a.minVersion = "next"; }), "2.0", "en", now, true},
        {"language list", with([](A& a) { a.languages = std::vector<std::string>{"zh-Hans"}; }), "2.0", "zh-Hant", now, false},
        {"language listed", with([](A& a) { a.languages = std::vector<std::string>{"fr", "zh-Hant"}; }), "2.0", "zh-Hant", now, true},
        {"empty language list", with([](A& a) { a.languages = std::vector<std::string>{}; }), "2.0", "ko", now, true},
        {"expires last second of day", with([](A& a) { a.expires = "2025-03-10"; }), "2.0", "en", utc(2025, 3, 10, 15, 59, 59), true},
        {"expires next local midnight", with([](A& a) { a.expires = "2025-03-10"; }), "2.0", "en", utc(2025, 3, 10, 16), false},
        {"expires before local start", with([](A& a) { a.expires = "2025-03-10"; }), "2.0", "en", utc(2025, 3, 9, 16), true},
        {"expires not a date", with([](A& a) { a.expires = "10.03.2025"; }), "2.0", "en", now, false},
        {"expires trailing text", with([](A& a) { a.expires = "2025-03-10x"; }), "2.0", "en", now, false},
        {"expires far in the future", with([](A& a) { a.expires = "9999-12-31"; }), "2.0", "en", now, true},
        {"expires far in the past", with([](A& a) { a.expires = "0001-01-01"; }), "2.0", "en", now, false},
        {"expires impossible day", with([](A& a) { a.expires = "2025-02-30"; }), "2.0", "en", now, false},
        {"empty title", with([](A& a) { a.title.clear(); }), "2.0", "en", now, false},
        {"title in other language", with([](A& a) { a.title = {{"ja", "J"}}; }), "2.0", "en", now, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::applicable(c.a, c.appVersion, c.language, c.now, {}), c.applies) << c.name;
    // The last argument holds ids to leave out. The same announcement passes as the "plain" row,
    // where that set is empty.
    EXPECT_FALSE(UpdateChecker::applicable(announcement("x"), "2.0", "en", now, {"x"}));
}

TEST(UpdateEvaluation, Evaluate)
{
    const auto now = system_clock::now();
    // Capitals on purpose: the result below is expected in lower case.
    const std::string digest(64, 'A');
    UpdateChecker::Manifest m;
    m.latest.version = "2.1";
    m.latest.notes = UpdateChecker::LanguageMap{{"en", "notes"}, {"zh-Hans", "说明"}};
    m.latest.url = UpdateChecker::LanguageMap{{"en", "https://" + kHost + "/en"}, {"fr", "https://evil.com/"}};
    m.latest.sha256 = digest;
    m.latest.package = "https://" + kHost + "/p.tar.gz";
    // Placed between "a" and "b", so the check further down shows both that it is dropped and that
    // the order of the others is kept.
    auto hidden = announcement("old");
    hidden.maxVersion = "1.0";
    m.announcements = std::vector{announcement("a"), hidden, announcement("b")};

    auto r = UpdateChecker::evaluate(m, "2.0", "en", now);
    EXPECT_EQ(r.checkedAt, now);
    EXPECT_EQ(r.latestVersion, "2.1");
    EXPECT_TRUE(r.hasUpdate);
    EXPECT_EQ(r.notes, "notes");
    EXPECT_EQ(r.downloadURL, "https://" + kHost + "/en");
    EXPECT_EQ(r.sha256, std::string(64, 'a'));
    EXPECT_EQ(r.packageURL, m.latest.package);
    ASSERT_EQ(r.announcements.size(), 2u);
    EXPECT_EQ(r.announcements[0].id, "a");
    EXPECT_EQ(r.announcements[1].id, "b");

    // The link chosen for "fr" points to a foreign host and is dropped. evaluate doesn't go on to
    // the English link, although that one would pass.
    EXPECT_FALSE(UpdateChecker::evaluate(m, "fr", "fr", now).downloadURL) << "link to a foreign host";
    // "2.0.0-dev" can't be read, so it compares as equivalent and no update is offered to such a
    // build.
    EXPECT_FALSE(UpdateChecker::evaluate(m, "2.0.0-dev", "en", now).hasUpdate);
    // A release with one more part than the installed version is still offered.
    auto longer = m;
    longer.latest.version = "2.1.1";
    EXPECT_TRUE(UpdateChecker::evaluate(longer, "2.1", "en", now).hasUpdate);
    EXPECT_FALSE(UpdateChecker::evaluate(m, "2.1.1", "en", now).hasUpdate);
    // Notes, digest and package are filled in even when there is nothing to install, so callers
    // have to look at hasUpdate and not at whether those fields are present.
    auto same = UpdateChecker::evaluate(m, "2.1.0", "zh-Hans", now);
    EXPECT_FALSE(same.hasUpdate);
    EXPECT_EQ(same.notes, "说明");
    EXPECT_TRUE(same.sha256 && same.packageURL);

    // One digit short, one too many, a character that isn't hexadecimal and a trailing line break.
    // The package link goes with the digest, because without it a download couldn't be checked.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g", digest + "\n"}) {
        auto copy = m;
        copy.latest.sha256 = bad;
        auto e = UpdateChecker::evaluate(copy, "2.0", "en", now);
        EXPECT_FALSE(e.sha256) << bad;
        EXPECT_FALSE(e.packageURL) << bad;
    }
    // The AppImage copies' pair passes the same checks, apart from the other one.
    EXPECT_FALSE(r.appImagePackageURL || r.appImageSHA256);
    auto withAppImage = m;
    withAppImage.latest.appImage = UpdateChecker::Release::Package{std::string(64, 'B'), "https://" + kHost + "/p.AppImage.tar.gz"};
    auto a = UpdateChecker::evaluate(withAppImage, "2.0", "en", now);
    EXPECT_EQ(a.appImageSHA256, std::string(64, 'b'));
    EXPECT_EQ(a.appImagePackageURL, "https://" + kHost + "/p.AppImage.tar.gz");
    EXPECT_EQ(a.packageURL, m.latest.package);
    withAppImage.latest.appImage = UpdateChecker::Release::Package{std::string(63, 'b'), "https://" + kHost + "/p.AppImage.tar.gz"};
    EXPECT_FALSE(UpdateChecker::evaluate(withAppImage, "2.0", "en", now).appImagePackageURL);
    // A refused link doesn't take its digest along, while a bad digest, as in the step before,
    // does remove the link.
    withAppImage.latest.appImage = UpdateChecker::Release::Package{std::string(64, 'b'), "https://evil.com/p.AppImage.tar.gz"};
    a = UpdateChecker::evaluate(withAppImage, "2.0", "en", now);
    EXPECT_TRUE(a.appImageSHA256);
    EXPECT_FALSE(a.appImagePackageURL);

    auto noPackage = m;
    noPackage.latest.package = "http://" + kHost + "/p.tar.gz";
    auto e = UpdateChecker::evaluate(noPackage, "2.0", "en", now);
    EXPECT_TRUE(e.sha256);
    EXPECT_FALSE(e.packageURL);
    // checkedAt is the time passed in, so the same input gives an equal result on every call.
    EXPECT_EQ(UpdateChecker::evaluate(m, "2.0", "en", now), r);
}
