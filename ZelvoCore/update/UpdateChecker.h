#pragma once

#include "base/CancelToken.h"

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zelvo {

// A value or the error kind that stopped it; the update operations return failures this way.
template <class T, class E>
class Fallible {
public:
    Fallible(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Fallible(E error) : m_v(std::in_place_index<1>, error) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_v); }
    T& value() { return std::get<0>(m_v); }
    E error() const { return std::get<1>(m_v); }

private:
    std::variant<T, E> m_v;
};

// The update manifest published on the update server, and what it means for this copy.
class UpdateChecker {
public:
    using Clock = std::chrono::system_clock;
    using LanguageMap = std::map<std::string, std::string>;

    struct Release {
        std::string version;
        std::optional<std::string> date;
        std::optional<std::string> sha256;
        std::optional<LanguageMap> notes;
        std::optional<LanguageMap> url;
        std::optional<std::string> package;
        // "appimage": the package and digest for copies that run as an AppImage.
        struct Package {
            std::optional<std::string> sha256;
            std::optional<std::string> package;
            bool operator==(const Package&) const = default;
        };
        std::optional<Package> appImage;
        bool operator==(const Release&) const = default;
    };

    struct Announcement {
        enum class Level { info, important, urgent };
        std::string id;
        Level level = Level::info;
        LanguageMap title;
        LanguageMap body;
        std::optional<LanguageMap> link;
        std::optional<std::string> minVersion;
        std::optional<std::string> maxVersion;
        std::optional<std::vector<std::string>> languages;
        std::optional<std::string> expires;
        bool operator==(const Announcement&) const = default;
    };

    struct Manifest {
        Release latest;
        std::optional<std::vector<Announcement>> announcements;
        bool operator==(const Manifest&) const = default;
    };

    enum class CheckError { network, invalid };

    struct Result {
        Clock::time_point checkedAt;
        std::string latestVersion;
        bool hasUpdate = false;
        std::optional<std::string> notes;
        std::optional<std::string> downloadURL;
        std::optional<std::string> packageURL;
        std::optional<std::string> sha256;
        std::vector<Announcement> announcements;
        // The same pair for AppImage copies.
        std::optional<std::string> appImagePackageURL;
        std::optional<std::string> appImageSHA256;
        bool operator==(const Result&) const = default;
    };

    static constexpr size_t maxManifestBytes = 262144;
    static constexpr double autoCheckIntervalMs = 86400000.0;

    // "https://<update host>/update.json"
    static std::string manifestURL();
    // The update server's host and the code-hosting site's host, lower case.
    static const std::set<std::string>& allowedUpdateHosts();

    // One GET of manifestURL; the raw body is cached when it parses. Blocks; a cancelled token ends it with network.
    static Fallible<Manifest, CheckError> fetch(const CancelTokenPtr& cancel = nullptr);
    static Fallible<Manifest, CheckError> parse(std::string_view bytes);
    static void saveCache(std::string_view bytes);
    static std::optional<Manifest> loadCache();
    static std::filesystem::path cachePath();

    static bool shouldAutoCheck(std::optional<double> lastCheckAtMs, double nowMs);
    // Dotted integers, blanks trimmed, empty pieces skipped; none when unreadable.
    static std::optional<std::vector<int64_t>> versionComponents(std::string_view version);
    // less = the first is older; equivalent also when either cannot be read.
    static std::weak_ordering compare(std::string_view a, std::string_view b);
    static std::optional<std::string> localized(const std::optional<LanguageMap>& map, std::string_view language);
    static std::optional<std::string> safeURL(const std::optional<std::string>& link);
    static bool applicable(const Announcement& announcement, std::string_view appVersion, std::string_view language,
                           Clock::time_point now, const std::set<std::string>& dismissed);
    static Result evaluate(const Manifest& manifest, std::string_view appVersion, std::string_view language,
                           Clock::time_point now);

    static std::string_view toString(Announcement::Level level);

private:
    static bool passesFilter(const Announcement& announcement, std::string_view appVersion, std::string_view language,
                             Clock::time_point now);
};

} // namespace zelvo
