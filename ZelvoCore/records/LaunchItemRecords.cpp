/*
 * Turns launch-item scopes and locks into fixed words and back, with one table per enumeration
 * serving both directions. A word that is in no row parses to nothing.
 */
#include "records/LaunchItemRecords.h"

#include "records/RecordSupport.h"
#include "text/I18n.h"

namespace zelvo {

namespace {

// The size must equal the number of rows: a spare slot would pair autostart with an empty word,
// and an empty string would then parse as autostart.
constexpr EnumNames<LaunchItemScope, 5> kScopes{{
    {LaunchItemScope::autostart, "autostart"},
    {LaunchItemScope::systemAutostart, "system-autostart"},
    {LaunchItemScope::userService, "user-service"},
    {LaunchItemScope::systemUserService, "system-user-service"},
    {LaunchItemScope::systemService, "system-service"},
}};

constexpr EnumNames<LaunchItemLock, 4> kLocks{{
    {LaunchItemLock::none, "none"},
    {LaunchItemLock::adminRights, "admin-rights"},
    {LaunchItemLock::otherDesktop, "other-desktop"},
    {LaunchItemLock::missingProgram, "missing-program"},
}};

} // namespace

std::string_view toString(LaunchItemScope scope) { return enumToString(kScopes, scope); }

std::optional<LaunchItemScope> launchItemScopeFromString(std::string_view text)
{
    return enumFromString(kScopes, text);
}

std::string_view toString(LaunchItemLock lock) { return enumToString(kLocks, lock); }

std::optional<LaunchItemLock> launchItemLockFromString(std::string_view text) { return enumFromString(kLocks, text); }

// Looked up at each call, but a copy kept in LaunchItem::program stays in the language it was made
// in.
std::string undeclaredProgramText() { return L("(未声明可执行文件)"); }

} // namespace zelvo
