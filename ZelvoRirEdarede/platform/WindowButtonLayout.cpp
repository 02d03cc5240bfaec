/*
 * Works out on which side of the title bar the window buttons go and in what order, from GNOME's
 * setting or from KWin's kwinrc. current() gathers the desktop name and the kwinrc paths, read()
 * picks the source by that name, and fromGnome() or fromKde() turns the text into buttons tagged
 * with a side. Both end in layoutOf(), which folds the tagged buttons onto one side. Where no
 * usable button is found, read() falls back to standard().
 */
#include "platform/WindowButtonLayout.h"

#include "base/FileIO.h"
#include "platform/DesktopSettings.h"
#include "platform/HomeLayout.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>

namespace zelvo::app {

namespace {

constexpr size_t kMaxConfigBytes = 256 * 1024;

std::string_view trimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<WindowButton> gnomeButton(std::string_view name)
{
    name = trimBlanks(name);
    if (name == "close")
        return WindowButton::close;
    if (name == "minimize")
        return WindowButton::minimize;
    if (name == "maximize")
        return WindowButton::maximize;
    return std::nullopt;
}

std::optional<WindowButton> kdeButton(char letter)
{
    switch (letter) {
    case 'X': return WindowButton::close;
    case 'I': return WindowButton::minimize;
    case 'A': return WindowButton::maximize;
    default: return std::nullopt;
    }
}

struct PlacedButton {
    WindowButton button;
    bool left;
};

// One side for the whole group: the side of close, else of the first button; each button once.
std::optional<WindowButtonLayout> layoutOf(const std::vector<PlacedButton>& placed)
{
    if (placed.empty())
        return std::nullopt;
    const auto close = std::find_if(placed.begin(), placed.end(), [](const PlacedButton& p) { return p.button == WindowButton::close; });
    WindowButtonLayout layout;
    // Buttons from the other side move over but keep their place in the order: "minimize:close"
    // puts both on the right because close is there, while "minimize:maximize" has no close and so
    // follows minimize to the left.
    layout.onLeft = close != placed.end() ? close->left : placed.front().left;
    for (const PlacedButton& p : placed)
        if (std::find(layout.buttons.begin(), layout.buttons.end(), p.button) == layout.buttons.end())
            layout.buttons.push_back(p.button);
    return layout;
}

// The user's kwinrc first, then the system's defaults; per side the first file that names it.
WindowButtonLayout::KdeButtons kdeSetting(const std::vector<std::string>& files)
{
    WindowButtonLayout::KdeButtons found;
    for (const std::string& file : files) {
        // A file over the limit is cut at 256 KiB, not refused, and O_NONBLOCK keeps the open from
        // waiting should the path be a FIFO without a writer. A file that gives no text is passed
        // over and the next one still counts.
        const auto text = fileio::readFile(file, kMaxConfigBytes, fileio::OverLimit::truncate, O_NONBLOCK);
        if (!text)
            continue;
        const auto buttons = WindowButtonLayout::kdeButtonsOf(*text);
        // The sides are settled separately: when the first file names only the left one, the right
        // one can still come from a later file. An empty value counts as named and hides later
        // files.
        if (!found.left)
            found.left = buttons.left;
        if (!found.right)
            found.right = buttons.right;
    }
    return found;
}

} // namespace

WindowButtonLayout WindowButtonLayout::standard()
{
    return {false, {WindowButton::minimize, WindowButton::maximize, WindowButton::close}};
}

std::optional<WindowButtonLayout> WindowButtonLayout::fromGnome(std::string_view text)
{
    std::vector<PlacedButton> placed;
    const size_t colon = text.find(':');
    const auto side = [&placed](std::string_view names, bool left) {
        while (!names.empty()) {
            const size_t comma = names.find(',');
            if (const auto button = gnomeButton(names.substr(0, comma)))
                placed.push_back({*button, left});
            names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        }
    };
    // Without a colon every name is on the left, as GTK reads it.
    side(text.substr(0, colon), true);
    if (colon != std::string_view::npos)
        side(text.substr(colon + 1), false);
    return layoutOf(placed);
}

std::optional<WindowButtonLayout> WindowButtonLayout::fromKde(std::optional<std::string_view> left,
                                                              std::optional<std::string_view> right)
{
    std::vector<PlacedButton> placed;
    // Only a missing side gets the default letters; a side set to an empty text stays without
    // buttons. With both sides missing, M, S and H are dropped and I, A, X leave minimise,
    // maximise, close on the right.
    for (const char letter : left.value_or("MS"))
        if (const auto button = kdeButton(letter))
            placed.push_back({*button, true});
    for (const char letter : right.value_or("HIAX"))
        if (const auto button = kdeButton(letter))
            placed.push_back({*button, false});
    return layoutOf(placed);
}

WindowButtonLayout::KdeButtons WindowButtonLayout::kdeButtonsOf(std::string_view text)
{
    KdeButtons buttons;
    bool inGroup = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with('[')) {
            // Only the exact header opens the group, so a nested one such as
            // "[org.kde.kdecoration2][Sub]" closes it again and its keys are not taken.
            inGroup = line == "[org.kde.kdecoration2]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        // KConfig marks keys with flags in brackets ("ButtonsOnLeft[$i]").
        std::string_view key = trimBlanks(line.substr(0, equals));
        key = key.substr(0, key.find('['));
        // Copied into a string because the result outlives the file text: kdeSetting() drops that
        // text at the end of each round. A key repeated within the group overwrites the earlier
        // value.
        const std::string value(trimBlanks(line.substr(equals + 1)));
        if (key == "ButtonsOnLeft")
            buttons.left = value;
        else if (key == "ButtonsOnRight")
            buttons.right = value;
    }
    return buttons;
}

WindowButtonLayout::Source WindowButtonLayout::sourceFor(std::string_view currentDesktop)
{
    Source source = Source::none;
    while (!currentDesktop.empty()) {
        const size_t colon = currentDesktop.find(':');
        const std::string_view name = currentDesktop.substr(0, colon);
        currentDesktop = colon == std::string_view::npos ? std::string_view() : currentDesktop.substr(colon + 1);
        // KDE wins wherever it stands in the list, while GNOME and Unity are only noted and the
        // search goes on: "ubuntu:GNOME" gives gnome, "GNOME:KDE" gives kde. Case matters.
        if (name == "KDE")
            return Source::kde;
        if (name == "GNOME" || name == "Unity")
            source = Source::gnome;
    }
    return source;
}

WindowButtonLayout WindowButtonLayout::read(std::string_view currentDesktop, const std::vector<std::string>& kwinrcFiles)
{
    switch (sourceFor(currentDesktop)) {
    case Source::gnome:
        if (const auto text = platform::DesktopSetting("org.gnome.desktop.wm.preferences", "button-layout",
                                                       platform::DesktopSetting::Type::string).string())
            if (auto layout = fromGnome(*text))
                return *layout;
        break;
    case Source::kde: {
        const KdeButtons buttons = kdeSetting(kwinrcFiles);
        if (auto layout = fromKde(buttons.left, buttons.right))
            return *layout;
        break;
    }
    case Source::none: break;
    }
    return standard();
}

WindowButtonLayout WindowButtonLayout::current()
{
    const HomeLayout layout = HomeLayout::current();
    // The user's file must stay in front, since kdeSetting() lets the first file that names a side
    // decide it.
    std::vector<std::string> files{layout.configHome + "/kwinrc"};
    for (const std::string& folder : layout.configDirs)
        files.push_back(folder + "/kwinrc");
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return read(desktop ? desktop : "", files);
}

} // namespace zelvo::app
