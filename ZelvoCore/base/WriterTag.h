#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// What this program writes for a moment (a store's temporary sibling, an unpacked update package, a
// staging folder) carries the process id of its writer in its name: "<prefix><pid>-<rest>". A later
// start removes such a name only when no process of that id runs (see Leftovers).
namespace zelvo::WriterTag {

// The tag of this process: "<pid>-".
std::string ownTag();

struct Tagged {
    pid_t pid = 0;
    std::string_view rest; // what follows the tag
};

// The writer and the rest of a name that begins with prefix + "<pid>-"; none for any other name.
std::optional<Tagged> read(std::string_view name, std::string_view prefix);

} // namespace zelvo::WriterTag
