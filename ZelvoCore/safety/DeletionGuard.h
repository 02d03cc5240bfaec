#pragma once

#include "platform/HomeLayout.h"
#include "safety/RealPaths.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

// The one check every deletion that a rule proposes passes: the junk scan's items, the Trash's
// entries and their info files, an uninstall's application and leftovers, the orphans. It is asked
// when an item is made and again right before the item is removed, so that no rule, present or
// future, can propose the user's own files or another application's. It refuses:
//  - the home, any folder above it, and the entries at the home's top level, except a hidden one
//    that is nobody's shared place (an application's data folder such as ~/.atom, a session log);
//  - the folders everyone's data lives in (HomeLayout::sharedFolders) and any folder holding one;
//  - the user folders (HomeLayout::userFolders), everything beneath them and any folder holding one;
//  - a file of another installed application (setApplications) or a folder holding one;
//  - a path that reaches its place through a symbolic link, when that real place is refused by
//    the rules above or is a place of another kind (a cache folder the user moved to another disk
//    by a link is still a cache; a cache link into ~/Documents is not a cache).
// A program file that the user's own desktop entry names directly passes in a user folder or at
// the top of the home (an AppImage kept in ~/Downloads): its uninstall claims it as such.
//
// The file finder's move to the Trash of files the user picked does not come here: those are the
// user's own choice of their own files, not a rule's proposal.
// How the rule that proposes a deletion came to the path.
struct DeletionClaim {
    bool namedProgram = false; // the program file a desktop entry of the user's names directly
    int application = -1;      // the proposing application's number (DeletionGuard::setApplications); -1: none
};

class DeletionGuard {
public:
    enum class Refusal { home, homeTopLevel, sharedFolder, userFolder, otherApplication, throughLink, unreachable };
    using Claim = DeletionClaim;

    struct Verdict {
        Refusal why = Refusal::unreachable;
        std::string path;   // as proposed
        std::string detail; // the user folder, shared folder, real place or application it concerns
        bool operator==(const Verdict&) const = default;
    };

    explicit DeletionGuard(HomeLayout layout);

    // The installed applications' own files (identity, program, menu entries, launcher links), each
    // with its application's number, and the applications' names by number for the reasons.
    void setApplications(std::vector<std::pair<std::string, int>> files, std::vector<std::string> names = {});

    // None when the path may be proposed.
    std::optional<Verdict> check(std::string_view path, const Claim& claim = {}) const;
    // The same for an item whose folder is held open: `place` is where the item really is (the
    // held folder and its name), judged besides the path as proposed.
    std::optional<Verdict> checkHeld(std::string_view path, std::string_view place, const Claim& claim = {}) const;

    // Why, in the interface language.
    static std::string text(const Verdict& verdict);

    const HomeLayout& layout() const { return m_layout; }

    // The kinds of place a path can lie in; a path reached through a link must stay in its kind.
    enum class PlaceKind { none, cache, config, data, state, programs, apps, flatpak, snap, trash, runtime };
    // The kind of the deepest place of the layout that holds `path` (written or real form).
    PlaceKind placeKind(std::string_view path) const;

private:
    std::optional<Verdict> judge(const std::string& path, const std::string& proposed, const Claim& claim,
        bool reachedThroughLink) const;
    std::optional<Verdict> judgeReal(const std::string& proposed, const std::string& real, const Claim& claim) const;
    std::optional<int> otherApplicationAt(const std::string& path, int except) const;

    HomeLayout m_layout;
    std::vector<std::string> m_homes;       // the home as written and as it really is
    std::vector<std::string> m_userFolders; // both forms
    std::vector<std::string> m_shared;      // both forms
    std::vector<std::pair<std::string, PlaceKind>> m_places; // both forms, deepest first
    std::vector<std::pair<std::string, int>> m_applicationFiles; // sorted by path
    std::vector<std::string> m_applicationNames;
    // Folders are resolved once per guard: a guard judges one scan's proposals (a removal judges
    // the place its held folder really is instead).
    RealPaths m_real;
};

} // namespace zelvo
