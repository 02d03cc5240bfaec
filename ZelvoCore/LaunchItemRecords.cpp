/*
 * Converts launch item scopes to and from their text names through one shared table, so both
 * directions agree, and supplies the translated placeholder for a job that declares no executable.
 */
#include "LaunchItemRecords.h"

#include "RecordSupport.h"
#include "I18n.h"

namespace zelvo {

namespace {

constexpr EnumNames<LaunchItemScope, 3> kScopes{{
    {LaunchItemScope::user, "user"},
    {LaunchItemScope::systemAgent, "system-agent"},
    {LaunchItemScope::systemDaemon, "system-daemon"},
}};

} // namespace

std::string_view toString(LaunchItemScope scope) { return enumToString(kScopes, scope); }

std::optional<LaunchItemScope> launchItemScopeFromString(std::string_view text)
{
    return enumFromString(kScopes, text);
}

std::string undeclaredProgramText() { return L("(未声明可执行文件)"); }

} // namespace zelvo
