/*
 * Builds the process-id tag for temporary names and parses it back out of them.
 */
#include "base/WriterTag.h"

#include <unistd.h>

#include <charconv>

namespace zelvo::WriterTag {

std::string ownTag() { return std::to_string(::getpid()) + "-"; }

std::optional<Tagged> read(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return std::nullopt;
    const std::string_view after = name.substr(prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(after.data(), after.data() + after.size(), pid);
    // The end test must precede reading *end. With prefix "tmp-", "tmp-123-x" gives pid 123 and
    // rest "x"; "tmp-123" gives none.
    if (error != std::errc() || end == after.data() || pid <= 0 || end == after.data() + after.size() || *end != '-')
        return std::nullopt;
    // The rest points into the characters of name and must not outlive them.
    return Tagged{pid, after.substr(static_cast<size_t>(end - after.data()) + 1)};
}

} // namespace zelvo::WriterTag
