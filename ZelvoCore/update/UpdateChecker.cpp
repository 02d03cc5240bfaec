/*
 * Fetches a JSON manifest over HTTPS, decodes it strictly and works out what it means for one app
 * version and language. The decoders throw DecodeError on a wrong shape and parse turns that into
 * CheckError::invalid, so a single bad announcement rejects the whole manifest. fetch caches the
 * raw bytes only after parse accepts them, and loadCache sends them through the same parse again.
 * evaluate then builds a Result from version comparison, language fallback, link checks and the
 * announcement filter. The class functions are static; what they share between calls is the cache
 * file.
 */
#include "update/UpdateChecker.h"

#include "base/JSONFile.h"
#include "platform/HttpClient.h"
#include "store/AppPaths.h"
#include "text/Unicode.h"
#include "update/UpdateFiles.h"

#include <nlohmann/json.hpp>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <regex>

namespace zelvo {

namespace {

using json = nlohmann::json;

// Thrown inside decoding only; parse turns it into CheckError::invalid.
struct DecodeError {};

// A missing key and a JSON null both give nullptr, so an optional field may be written as null.
// The pointer leads into the object itself and must not outlive the parsed document.
const json* member(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Missing, null and non-string values throw, but an empty string passes.
std::string requiredString(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v || !v->is_string())
        throw DecodeError{};
    return v->get<std::string>();
}

// A wrong type is an error, not an absence: a date of null reads as none, while a date of 5
// rejects the manifest.
std::optional<std::string> optionalString(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw DecodeError{};
    return v->get<std::string>();
}

// Values are checked here without member, so a null text throws instead of being skipped. An empty
// object is accepted and gives an empty map, for which localized later returns none.
UpdateChecker::LanguageMap languageMap(const json& v)
{
    if (!v.is_object())
        throw DecodeError{};
    UpdateChecker::LanguageMap map;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_string())
            throw DecodeError{};
        map[it.key()] = it.value().get<std::string>();
    }
    return map;
}

UpdateChecker::LanguageMap requiredMap(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v)
        throw DecodeError{};
    return languageMap(*v);
}

std::optional<UpdateChecker::LanguageMap> optionalMap(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v)
        return std::nullopt;
    return languageMap(*v);
}

// Only the version is mandatory, and here it need only be a string; parse checks that it is
// readable once decoding is done. Unknown keys are ignored.
UpdateChecker::Release decodeRelease(const json& v)
{
    if (!v.is_object())
        throw DecodeError{};
    UpdateChecker::Release r;
    r.version = requiredString(v, "version");
    r.date = optionalString(v, "date");
    r.sha256 = optionalString(v, "sha256");
    r.notes = optionalMap(v, "notes");
    r.url = optionalMap(v, "url");
    r.package = optionalString(v, "package");
    // An object with neither field still sets appImage, with both members empty; evaluate then
    // leaves the AppImage results empty.
    if (const json* appImage = member(v, "appimage")) {
        if (!appImage->is_object())
            throw DecodeError{};
        r.appImage = UpdateChecker::Release::Package{optionalString(*appImage, "sha256"), optionalString(*appImage, "package")};
    }
    return r;
}

// The match is exact and case-sensitive, and an unknown word rejects the whole manifest. A new
// level therefore has to be added here and in toString together.
UpdateChecker::Announcement::Level decodeLevel(const std::string& s)
{
    using Level = UpdateChecker::Announcement::Level;
    if (s == "info")
        return Level::info;
    if (s == "important")
        return Level::important;
    if (s == "urgent")
        return Level::urgent;
    throw DecodeError{};
}

// The version bounds and the expiry day are kept as raw text; passesFilter interprets them, so an
// unreadable one does not fail the decoding.
UpdateChecker::Announcement decodeAnnouncement(const json& v)
{
    if (!v.is_object())
        throw DecodeError{};
    UpdateChecker::Announcement a;
    a.id = requiredString(v, "id");
    a.level = decodeLevel(requiredString(v, "level"));
    a.title = requiredMap(v, "title");
    a.body = requiredMap(v, "body");
    a.link = optionalMap(v, "link");
    a.minVersion = optionalString(v, "minVersion");
    a.maxVersion = optionalString(v, "maxVersion");
    // An empty array is kept as an empty list, which passesFilter treats the same as no language
    // restriction.
    if (const json* langs = member(v, "languages")) {
        if (!langs->is_array())
            throw DecodeError{};
        std::vector<std::string> list;
        for (const auto& e : *langs) {
            if (!e.is_string())
                throw DecodeError{};
            list.push_back(e.get<std::string>());
        }
        a.languages = std::move(list);
    }
    a.expires = optionalString(v, "expires");
    return a;
}

// Space separators and tabs; line breaks stay.
bool isTrimmedSpace(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// Steps over whole code points from both ends, so a multi-byte blank such as U+3000 is removed
// completely and never cut in half. Malformed UTF-8 makes c negative and stops the trimming there.
// The result is a view into the caller's text.
std::string_view trimBlanks(std::string_view s)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t start = 0;
    const auto length = static_cast<int32_t>(s.size());
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(p, next, length, c);
        if (c < 0 || !isTrimmedSpace(c))
            break;
        start = next;
    }
    // For an all-blank text start has already reached length, so this loop does not run and the
    // result is empty.
    int32_t end = length;
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, start, prev, c);
        if (c < 0 || !isTrimmedSpace(c))
            break;
        end = prev;
    }
    return s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Accepts one optional sign followed by ASCII digits: "+7" gives 7 and "007" gives 7, while "",
// "-" and "1a" give none.
std::optional<int64_t> parseInteger(std::string_view piece)
{
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parse with the sign so that the smallest 64-bit value still fits.
    std::string text = (negative ? "-" : "") + std::string(piece);
    int64_t value = 0;
    // from_chars accepts a leading minus but no plus, which is why the sign was taken off and only
    // a minus put back. 9223372036854775808 is out of range and gives none, but the same digits
    // with a minus fit.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Returns the first non-empty piece between dashes: "zh-Hans" gives "zh", "-en" gives "en", and ""
// or "--" give an empty view. Case is kept and an underscore does not separate.
std::string_view primarySubtag(std::string_view code)
{
    size_t pos = 0;
    while (pos <= code.size()) {
        size_t dash = code.find('-', pos);
        if (dash == std::string_view::npos)
            dash = code.size();
        if (dash > pos)
            return code.substr(pos, dash - pos);
        pos = dash + 1;
    }
    return {};
}

// The start of the given "yyyy-MM-dd" day in the current time zone, in milliseconds since 1970, or none
// when the text is no such date. Kept as milliseconds: a far day such as 9999-12-31 does not fit the clock.
std::optional<double> startOfDayMs(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The fixed POSIX locale keeps the user's own locale from changing how the digits and the
    // calendar are read.
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd", -1, US_INV), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    format.adoptTimeZone(icu::TimeZone::createDefault());
    // Strict parsing refuses a day such as 2025-02-30 instead of rolling it over into March.
    format.setLenient(false);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    const UDate date = format.parse(input, position);
    // The whole text must be consumed: "2025-01-01T00:00" parses as a date but stops at index 10,
    // so it is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return date;
}

} // namespace

std::string UpdateChecker::manifestURL()
{
    return "https://" + unicode::asciiLower(ZELVO_UPDATE_HOST) + "/update.json";
}

const std::set<std::string>& UpdateChecker::allowedUpdateHosts()
{
    static const std::set<std::string> hosts{unicode::asciiLower(ZELVO_UPDATE_HOST), unicode::asciiLower(ZELVO_CODE_HOST)};
    return hosts;
}

std::string_view UpdateChecker::toString(Announcement::Level level)
{
    switch (level) {
    case Announcement::Level::info:
        return "info";
    case Announcement::Level::important:
        return "important";
    case Announcement::Level::urgent:
        return "urgent";
    }
    // Reached only by a value outside the three levels. The switch has no default, so compilers
    // can warn when a new level is not handled.
    return "info";
}

// A transfer error, a status other than 200 or an oversized body is network; a body that arrived
// but cannot be decoded is invalid. A bad reply leaves the earlier cache untouched.
Fallible<UpdateChecker::Manifest, UpdateChecker::CheckError> UpdateChecker::fetch(const CancelTokenPtr& cancel)
{
    platform::HttpRequest request;
    request.url = manifestURL();
    request.headers = {{"User-Agent", "ZelvoRirEdarede-UpdateCheck"}};
    request.connectTimeoutSeconds = 12;
    request.idleTimeoutSeconds = 12;
    request.totalTimeoutSeconds = 20;
    request.maxBodyBytes = static_cast<int64_t>(maxManifestBytes);
    request.cancel = cancel;
    const auto response = platform::HttpClient::current()->perform(request);
    // Checking the size here as well keeps a body over the limit out of the cache, where loadCache
    // would refuse to read it.
    if (!response.ok() || response.status != 200 || response.body.size() > maxManifestBytes)
        return CheckError::network;
    auto manifest = parse(response.body);
    if (manifest)
        saveCache(response.body);
    return manifest;
}

// Malformed JSON surfaces as json::exception and a wrong shape as DecodeError; both end as
// invalid, so neither leaves this function. Missing or null announcements are fine and stay unset.
Fallible<UpdateChecker::Manifest, UpdateChecker::CheckError> UpdateChecker::parse(std::string_view bytes)
{
    Manifest manifest;
    try {
        const json doc = json::parse(bytes.begin(), bytes.end());
        if (!doc.is_object())
            return CheckError::invalid;
        const json* latest = member(doc, "latest");
        if (!latest)
            return CheckError::invalid;
        manifest.latest = decodeRelease(*latest);
        if (const json* list = member(doc, "announcements")) {
            if (!list->is_array())
                return CheckError::invalid;
            std::vector<Announcement> announcements;
            for (const auto& element : *list)
                announcements.push_back(decodeAnnouncement(element));
            manifest.announcements = std::move(announcements);
        }
    } catch (const DecodeError&) {
        return CheckError::invalid;
    } catch (const json::exception&) {
        return CheckError::invalid;
    }
    // An unreadable version must stop here, because compare would call it equivalent to every
    // other version. For example, "2.0-beta" is refused, since its second piece "0-beta" is no
    // integer.
    if (!versionComponents(manifest.latest.version))
        return CheckError::invalid;
    return manifest;
}

std::filesystem::path UpdateChecker::cachePath()
{
    return AppPaths::dataDirectory() / "update-cache.json";
}

// A failed save is not reported to the caller; fetch still returns the manifest it parsed.
void UpdateChecker::saveCache(std::string_view bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(AppPaths::dataDirectory(), ec);
    jsonfile_detail::writeAtomically(cachePath(), std::string(bytes));
}

// A missing, oversized or damaged cache gives none, without telling which. The age of the cache is
// not looked at.
std::optional<UpdateChecker::Manifest> UpdateChecker::loadCache()
{
    auto bytes = update_files::readWhole(cachePath(), maxManifestBytes);
    if (!bytes)
        return std::nullopt;
    auto parsed = parse(*bytes);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed.value());
}

// With no earlier check the answer is yes. With the last check at 1000000, the next is due at
// 87400000, exactly one interval later, and not a millisecond before.
bool UpdateChecker::shouldAutoCheck(std::optional<double> lastCheckAtMs, double nowMs)
{
    if (!lastCheckAtMs)
        return true;
    // A last check in the future means that the clock was set back; without the second test no
    // check would run until the clock had caught up.
    return nowMs - *lastCheckAtMs >= autoCheckIntervalMs || *lastCheckAtMs > nowMs;
}

// "1..2" and " 1.2. " both give 1 and 2, while "1.x" and "..." give none. One bad or overflowing
// piece makes the whole version unreadable.
std::optional<std::vector<int64_t>> UpdateChecker::versionComponents(std::string_view version)
{
    const std::string_view trimmed = trimBlanks(version);
    std::vector<int64_t> parts;
    size_t pos = 0;
    while (pos <= trimmed.size()) {
        size_t dot = trimmed.find('.', pos);
        if (dot == std::string_view::npos)
            dot = trimmed.size();
        if (dot > pos) {
            auto n = parseInteger(trimmed.substr(pos, dot - pos));
            if (!n)
                return std::nullopt;
            parts.push_back(*n);
        }
        pos = dot + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

std::weak_ordering UpdateChecker::compare(std::string_view a, std::string_view b)
{
    const auto x = versionComponents(a);
    const auto y = versionComponents(b);
    // Callers must not take equivalent as proof of equality; where that matters they test
    // versionComponents first, as parse does.
    if (!x || !y)
        return std::weak_ordering::equivalent;
    // The shorter version is filled up with zeros, so 1.2 equals 1.2.0. Parts are compared as
    // numbers, which puts 1.10 after 1.9.
    const size_t n = std::max(x->size(), y->size());
    for (size_t i = 0; i < n; ++i) {
        const int64_t l = i < x->size() ? (*x)[i] : 0;
        const int64_t r = i < y->size() ? (*y)[i] : 0;
        if (l != r)
            return l < r ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return std::weak_ordering::equivalent;
}

// Tries the exact key, then a key with the same primary subtag, then "en", then "zh-Hans", then
// the first key. A map with "en", "zh-Hans" and "zh-Hant" gives the "zh-Hans" text for "zh-HK",
// because that key sorts first. None comes back only for a missing or empty map; keys are matched
// with case.
std::optional<std::string> UpdateChecker::localized(const std::optional<LanguageMap>& map, std::string_view language)
{
    if (!map || map->empty())
        return std::nullopt;
    if (auto it = map->find(std::string(language)); it != map->end())
        return it->second;
    // Ties between several keys are broken by key order, so the chosen text stays stable.
    const std::string_view primary = primarySubtag(language);
    if (!primary.empty()) {
        for (const auto& [key, text] : *map) {
            const std::string_view keyPrimary = primarySubtag(key);
            if (!keyPrimary.empty() && keyPrimary == primary)
                return text;
        }
    }
    if (auto it = map->find("en"); it != map->end())
        return it->second;
    if (auto it = map->find("zh-Hans"); it != map->end())
        return it->second;
    return map->begin()->second;
}

// The scheme must be lower-case "https" exactly, while the host is compared without case. The host
// must equal an allowed one in full, so a subdomain does not match. An accepted link is returned
// as written.
std::optional<std::string> UpdateChecker::safeURL(const std::optional<std::string>& link)
{
    if (!link)
        return std::nullopt;
    auto parts = update_files::parseURL(*link);
    if (!parts || parts->scheme != "https" || parts->host.empty())
        return std::nullopt;
    if (!allowedUpdateHosts().contains(unicode::asciiLower(parts->host)))
        return std::nullopt;
    return *link;
}

// Both version bounds are inclusive, and an unreadable bound excludes nobody because compare then
// says equivalent. Dismissals are not considered here: evaluate calls this directly, and
// applicable is what drops dismissed announcements.
bool UpdateChecker::passesFilter(const Announcement& a, std::string_view appVersion, std::string_view language,
                                 Clock::time_point now)
{
    if (a.minVersion && compare(appVersion, *a.minVersion) == std::weak_ordering::less)
        return false;
    if (a.maxVersion && compare(appVersion, *a.maxVersion) == std::weak_ordering::greater)
        return false;
    // Unlike localized, this needs the exact language code: a list holding only "zh" does not
    // admit "zh-Hans".
    if (a.languages && !a.languages->empty()
        && std::find(a.languages->begin(), a.languages->end(), language) == a.languages->end())
        return false;
    if (a.expires) {
        const auto start = startOfDayMs(*a.expires);
        const double nowMs = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
        // The expiry day itself still counts: the announcement shows until 24 hours after that
        // day's local start. An unreadable day hides it.
        if (!start || !(nowMs < *start + 86400000.0))
            return false;
    }
    // An announcement whose title map is empty has no title to show and is dropped.
    return localized(a.title, language).has_value();
}

bool UpdateChecker::applicable(const Announcement& announcement, std::string_view appVersion, std::string_view language,
                               Clock::time_point now, const std::set<std::string>& dismissed)
{
    if (dismissed.contains(announcement.id))
        return false;
    return passesFilter(announcement, appVersion, language, now);
}

// Notes and links are filled in even when the manifest is no newer, so callers must look at
// hasUpdate before offering anything. The time is passed in and also decides which announcements
// have expired.
UpdateChecker::Result UpdateChecker::evaluate(const Manifest& manifest, std::string_view appVersion,
                                              std::string_view language, Clock::time_point now)
{
    Result r;
    r.checkedAt = now;
    r.latestVersion = manifest.latest.version;
    // An unreadable appVersion compares as equivalent, so no update is reported.
    r.hasUpdate = compare(manifest.latest.version, appVersion) == std::weak_ordering::greater;
    r.notes = localized(manifest.latest.notes, language);
    r.downloadURL = safeURL(localized(manifest.latest.url, language));
    if (manifest.announcements) {
        for (const auto& a : *manifest.announcements)
            if (passesFilter(a, appVersion, language, now))
                r.announcements.push_back(a);
    }
    static const std::regex digest("^[0-9a-fA-F]{64}$");
    // The package link is given only together with a well-formed digest of 64 hex digits, since
    // the installer compares the downloaded file with it. The digest can still be set without a
    // link when safeURL refuses the link.
    if (manifest.latest.sha256 && std::regex_match(*manifest.latest.sha256, digest)) {
        r.sha256 = unicode::asciiLower(*manifest.latest.sha256);
        r.packageURL = safeURL(manifest.latest.package);
    }
    // The AppImage copies' package, under the same rules.
    if (const auto& appImage = manifest.latest.appImage; appImage && appImage->sha256 && std::regex_match(*appImage->sha256, digest)) {
        r.appImageSHA256 = unicode::asciiLower(*appImage->sha256);
        r.appImagePackageURL = safeURL(appImage->package);
    }
    return r;
}

} // namespace zelvo
