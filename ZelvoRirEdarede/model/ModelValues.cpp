/*
 * Converts the view-model's small values between their C++, stored and QML forms: routes to names
 * and window titles, theme choices to the stored theme mode and back, and settings text to Qt
 * strings.
 */
#include "model/ModelValues.h"

#include "text/I18n.h"

#include <array>
#include <chrono>

namespace zelvo::app {

namespace {
// The order must match the Route enumerators, since both conversions use the position:
// Route::clean is 1 and gives "clean", and "files" at 2 gives Route::files.
constexpr std::array<std::string_view, 5> routeNames = {"dashboard", "clean", "files", "uninstall", "about"};
} // namespace

double nowMs()
{
    // Keeps fractions of a millisecond; 1.5 s after the epoch gives 1500.0.
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string_view toString(Route route)
{
    return routeNames[static_cast<size_t>(route)];
}

// The match is exact and case-sensitive, so "Clean" gives nullopt.
std::optional<Route> routeFromString(std::string_view text)
{
    for (size_t i = 0; i < routeNames.size(); ++i)
        if (routeNames[i] == text)
            return static_cast<Route>(i);
    return std::nullopt;
}

const std::vector<Route>& allRoutes()
{
    static const std::vector<Route> routes = {Route::dashboard, Route::clean, Route::files, Route::uninstall, Route::about};
    return routes;
}

std::string windowTitle(Route route)
{
    switch (route) {
    case Route::dashboard:
        return L("钧禾 Zov iz · 概览");
    case Route::clean:
        return L("钧禾 Zov iz · 系统清理");
    case Route::files:
        return L("钧禾 Zov iz · 文件清理");
    case Route::uninstall:
        return L("钧禾 Zov iz · 应用卸载");
    case Route::about:
        return L("钧禾 Zov iz · 关于");
    }
    // Reached only by a value outside the enumerators, which gets the title without a page name.
    return L("钧禾 Zov iz");
}

ThemeMode toThemeMode(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::light:
        return ThemeMode::light;
    case ThemeChoice::system:
        return ThemeMode::system;
    case ThemeChoice::dark:
        break;
    }
    // Dark also serves as the fallback for a value outside the enumerators, as it does in
    // toThemeChoice().
    return ThemeMode::dark;
}

ThemeChoice toThemeChoice(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return ThemeChoice::light;
    case ThemeMode::system:
        return ThemeChoice::system;
    case ThemeMode::dark:
        break;
    }
    return ThemeChoice::dark;
}

QString SettingsValue::language() const
{
    const auto text = zelvo::toString(m_s.language);
    // The length is passed because a string_view need not end in a null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList SettingsValue::dismissedAnnouncements() const
{
    QStringList list;
    for (const auto& id : m_s.dismissedAnnouncements)
        list << QString::fromStdString(id);
    return list;
}

} // namespace zelvo::app
