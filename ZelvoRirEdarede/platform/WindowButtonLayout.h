#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::app {

enum class WindowButton { close, minimize, maximize };

// Where the desktop puts a window's close, minimise and maximise buttons: one side of the title
// bar and the buttons in the order they are drawn there, left to right. The window draws its own
// title bar, so it reads the layout the desktop's own windows follow.
struct WindowButtonLayout {
    bool onLeft = false;
    std::vector<WindowButton> buttons;

    bool operator==(const WindowButtonLayout&) const = default;

    // What most Linux desktops draw when nothing says otherwise: minimise, maximise, close, right.
    static WindowButtonLayout standard();

    // GNOME's "button-layout" ("appmenu:minimize,maximize,close"): the names left of the colon go
    // on the left, the others on the right. The buttons keep the order the text names them in; the
    // side is the one that holds close (else the first button named). None when it names no
    // window button at all.
    static std::optional<WindowButtonLayout> fromGnome(std::string_view text);
    // KWin's button letters of each side ("ButtonsOnLeft", "ButtonsOnRight"): X close, I minimise,
    // A maximise; other letters are buttons this window does not draw. A side the configuration
    // leaves out has KWin's default ("MS" left, "HIAX" right).
    static std::optional<WindowButtonLayout> fromKde(std::optional<std::string_view> left,
                                                     std::optional<std::string_view> right);
    // The two button keys of kwinrc's "[org.kde.kdecoration2]" group, as written in the file.
    struct KdeButtons {
        std::optional<std::string> left;
        std::optional<std::string> right;
    };
    static KdeButtons kdeButtonsOf(std::string_view kwinrcText);

    // Which desktop's setting a session follows, from $XDG_CURRENT_DESKTOP ("ubuntu:GNOME").
    enum class Source { gnome, kde, none };
    static Source sourceFor(std::string_view currentDesktop);

    // The layout of this session: GNOME's setting on GNOME, KWin's in KDE Plasma, else the standard
    // one (also where the setting cannot be read or names no button).
    static WindowButtonLayout current();
    // As current() for the given $XDG_CURRENT_DESKTOP and kwinrc files, the user's first.
    static WindowButtonLayout read(std::string_view currentDesktop, const std::vector<std::string>& kwinrcFiles);
};

} // namespace zelvo::app
