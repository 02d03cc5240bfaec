// Where the window draws its close, minimise and maximise buttons: the desktop's layout read from
// GNOME's and KWin's settings, and the title bar's measures that follow from it.
#include "platform/WindowButtonLayout.h"
#include "presenters/TitleBarLayout.h"

#include "TestEnv.h"

#include <QSignalSpy>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace zelvo::app;

namespace {

using B = WindowButton;
constexpr B kClose = B::close, kMinimize = B::minimize, kMaximize = B::maximize;

WindowButtonLayout left(std::vector<B> buttons) { return {true, std::move(buttons)}; }
WindowButtonLayout right(std::vector<B> buttons) { return {false, std::move(buttons)}; }

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST(WindowButtonLayout, GnomeButtonLayoutSetting)
{
    const struct {
        const char* text;
        std::optional<WindowButtonLayout> layout;
    } cases[] = {
        {"appmenu:minimize,maximize,close", right({kMinimize, kMaximize, kClose})},
        {"appmenu:close", right({kClose})}, // GNOME's default: close alone
        {"close,minimize,maximize:", left({kClose, kMinimize, kMaximize})},
        {"close,maximize,minimize:appmenu", left({kClose, kMaximize, kMinimize})},
        {" icon : minimize , close ", right({kMinimize, kClose})},
        {"minimize,maximize,close", left({kMinimize, kMaximize, kClose})}, // no colon: all on the left
        {"menu:spacer,minimize,close,close", right({kMinimize, kClose})},
        // Split: one group, on the side of close.
        {"minimize:close", right({kMinimize, kClose})},
        {"close:maximize", left({kClose, kMaximize})},
        {"maximize:", left({kMaximize})},
        {"appmenu:", std::nullopt},
        {"", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowButtonLayout::fromGnome(c.text), c.layout) << c.text;
}

TEST(WindowButtonLayout, KWinButtonLetters)
{
    const struct {
        std::optional<std::string_view> left, right;
        std::optional<WindowButtonLayout> layout;
    } cases[] = {
        {std::nullopt, std::nullopt, right({kMinimize, kMaximize, kClose})}, // KWin's defaults "MS" and "HIAX"
        {"XIA", "", left({kClose, kMinimize, kMaximize})},
        {"M", "IAX", right({kMinimize, kMaximize, kClose})},
        {"X", std::nullopt, left({kClose, kMinimize, kMaximize})},
        {"MSF", "BLH", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowButtonLayout::fromKde(c.left, c.right), c.layout)
            << c.left.value_or("(none)") << " | " << c.right.value_or("(none)");

    const auto buttons = WindowButtonLayout::kdeButtonsOf("[General]\nButtonsOnLeft=wrong\n"
                                                          "[org.kde.kdecoration2]\r\nBorderSize=Normal\n"
                                                          " ButtonsOnLeft[$i] = XA \nButtonsOnRight=\n"
                                                          "[Other]\nButtonsOnRight=IX\n");
    EXPECT_EQ(buttons.left, "XA");
    EXPECT_EQ(buttons.right, "");
    EXPECT_FALSE(WindowButtonLayout::kdeButtonsOf("[org.kde.kdecoration2]\nTheme=Breeze\n").left);
}

TEST(WindowButtonLayout, TheSessionsDesktopNamesWhoseSettingCounts)
{
    using S = WindowButtonLayout::Source;
    EXPECT_EQ(WindowButtonLayout::sourceFor("GNOME"), S::gnome);
    EXPECT_EQ(WindowButtonLayout::sourceFor("ubuntu:GNOME"), S::gnome);
    EXPECT_EQ(WindowButtonLayout::sourceFor("Unity"), S::gnome);
    EXPECT_EQ(WindowButtonLayout::sourceFor("KDE"), S::kde);
    EXPECT_EQ(WindowButtonLayout::sourceFor("GNOME:KDE"), S::kde);
    EXPECT_EQ(WindowButtonLayout::sourceFor("XFCE"), S::none);
    EXPECT_EQ(WindowButtonLayout::sourceFor(""), S::none);
    EXPECT_EQ(WindowButtonLayout::sourceFor("GNOMEISH"), S::none);

    // Elsewhere, and where no setting says anything, the standard layout.
    EXPECT_EQ(WindowButtonLayout::read("XFCE", {}), WindowButtonLayout::standard());
    EXPECT_EQ(WindowButtonLayout::standard(), right({kMinimize, kMaximize, kClose}));
}

TEST(WindowButtonLayout, KWinSettingsFromTheUsersFileThenTheSystems)
{
    zelvo::test::TempDir dir;
    const auto user = dir.path() / "config/kwinrc";
    const auto system = dir.path() / "xdg/kwinrc";
    const std::vector<std::string> files = {user.string(), system.string()};
    // Nothing written: KWin's defaults.
    EXPECT_EQ(WindowButtonLayout::read("KDE", files), right({kMinimize, kMaximize, kClose}));
    writeFile(system, "[org.kde.kdecoration2]\nButtonsOnLeft=XIA\nButtonsOnRight=H\n");
    EXPECT_EQ(WindowButtonLayout::read("KDE", files), left({kClose, kMinimize, kMaximize}));
    // The user's own side wins; the side the user left out comes from the system's file.
    writeFile(user, "[org.kde.kdecoration2]\nButtonsOnLeft=M\n");
    EXPECT_EQ(WindowButtonLayout::read("KDE", files), WindowButtonLayout::standard()) << "no window button named at all";
    writeFile(user, "[org.kde.kdecoration2]\nButtonsOnLeft=IA\nButtonsOnRight=X\n");
    EXPECT_EQ(WindowButtonLayout::read("KDE", files), right({kMinimize, kMaximize, kClose}));
    writeFile(user, "[org.kde.kdecoration2]\nButtonsOnRight=MX\n");
    EXPECT_EQ(WindowButtonLayout::read("KDE", files), left({kClose, kMinimize, kMaximize}));
    // Not a KDE session: the file is not read.
    EXPECT_EQ(WindowButtonLayout::read("XFCE", files), WindowButtonLayout::standard());
}

TEST(WindowButtonLayout, GnomeSettingWhereItsSchemaIsInstalled)
{
    // Read through GSettings, never written; a machine without GNOME's schemas gets the standard
    // layout, one with them a layout that names close.
    const WindowButtonLayout layout = WindowButtonLayout::read("GNOME", {});
    EXPECT_FALSE(layout.buttons.empty());
}

TEST(TitleBarLayout, MeasuresOfEachSide)
{
    TitleBarLayout standard(WindowButtonLayout::standard());
    EXPECT_FALSE(standard.buttonsOnLeft());
    EXPECT_EQ(standard.groupWidth(), 52);
    EXPECT_EQ(standard.minimizeX(), 0);
    EXPECT_EQ(standard.maximizeX(), 20);
    EXPECT_EQ(standard.closeX(), 40);
    EXPECT_EQ(standard.menuButtonX(), 18);
    EXPECT_EQ(standard.trailingInset(), 84);
    EXPECT_EQ(standard.buttonRect(kClose, 1220, 52), QRectF(1190, 20, 12, 12));
    EXPECT_EQ(standard.buttonRect(kMinimize, 1020, 52), QRectF(950, 20, 12, 12));

    // The other system's order at the left: the Part's own places, 18, 38 and 58.
    TitleBarLayout leftSide(left({kClose, kMinimize, kMaximize}));
    EXPECT_EQ(leftSide.buttonRect(kClose, 1220, 52), QRectF(18, 20, 12, 12));
    EXPECT_EQ(leftSide.buttonRect(kMinimize, 1220, 52), QRectF(38, 20, 12, 12));
    EXPECT_EQ(leftSide.buttonRect(kMaximize, 1220, 52), QRectF(58, 20, 12, 12));
    EXPECT_EQ(leftSide.menuButtonX(), 84);
    EXPECT_EQ(leftSide.trailingInset(), 20);

    // Close alone: the others are not drawn, and the group is one button wide.
    QSignalSpy changed(&leftSide, &TitleBarLayout::layoutChanged);
    leftSide.setLayout(right({kClose}));
    leftSide.setLayout(right({kClose}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(leftSide.minimizeX(), -1);
    EXPECT_EQ(leftSide.buttonRect(kMinimize, 1220, 52), std::nullopt);
    EXPECT_EQ(leftSide.buttonRect(kClose, 1220, 52), QRectF(1190, 20, 12, 12));
    EXPECT_EQ(leftSide.trailingInset(), 18 + 12 + 14);
}
