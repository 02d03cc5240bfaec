// The palettes, the theme decision and the palette QML reads.
#include "capture/TextAudit.h"
#include "kit/Palette.h"
#include "Patience.h"
#include "kit/PaletteObject.h"
#include "kit/SystemAppearance.h"
#include "kit/ThemeManager.h"
#include "support/Task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// The desktop's preference as a test sets it.
class FakeAppearance : public SystemAppearance {
public:
    std::optional<bool> prefersDark() const override { return value; }
    // The value is stored before the signal, so a listener that calls prefersDark sees the new
    // one. The signal goes out even if nothing changed; tests that only need a starting state
    // assign value directly.
    void set(std::optional<bool> v)
    {
        value = v;
        emit changed();
    }
    std::optional<bool> value;
};

} // namespace

TEST(Palette, HasBothThemesWithTheSharedAccentsAndDistinctSurfaces)
{
    const Palette& dark = Palette::dark();
    const Palette& light = Palette::light();
    EXPECT_TRUE(dark.isDark);
    EXPECT_FALSE(light.isDark);
    // Stops the test on a mismatch, since the checks below use fixed positions up to 47.
    ASSERT_EQ(Palette::fields().size(), 48u);
    // Rows 21 to 29 (primary to cyan) are the same in both themes; every other row differs.
    for (size_t i = 0; i < Palette::fields().size(); ++i) {
        const auto& f = Palette::fields()[i];
        const bool shared = i >= 20 && i <= 28;
        // Checks both directions: a shared row that differs fails, and so does a themed row whose
        // value is the same in both palettes.
        EXPECT_EQ(dark.*f.member == light.*f.member, shared) << f.name;
    }
    EXPECT_EQ(Palette::fields()[0].name, "bgTop");
    EXPECT_EQ(Palette::fields()[47].name, "wizardBottom");

    struct Row {
        QColor Palette::*member;
        QColor dark;
        QColor light;
    };
    // QColor stores alpha as a 16-bit integer, so 0.34 is rounded on the way in. Passing the
    // expected value through setAlphaF rounds it too, which makes exact comparison possible.
    auto rgba = [](int r, int g, int b, double a) {
        QColor c(r, g, b);
        c.setAlphaF(static_cast<float>(a));
        return c;
    };
    const Row rows[] = {
        {&Palette::bgTop, rgba(0x22, 0x13, 0x38, 1), rgba(0xF7, 0xF4, 0xFF, 1)},
        {&Palette::glowA, rgba(0x8B, 0x5C, 0xF6, 0.34), rgba(0x8B, 0x5C, 0xF6, 0.16)},
        {&Palette::stroke, rgba(255, 255, 255, 0.1), rgba(0x4B, 0x2E, 0x91, 0.11)},
        {&Palette::textDim, rgba(0xF4, 0xEF, 0xFF, 0.74), rgba(0x1F, 0x15, 0x37, 0.76)},
        {&Palette::primary, rgba(0x7A, 0x4B, 0xEC, 1), rgba(0x7A, 0x4B, 0xEC, 1)},
        {&Palette::panelTop, rgba(0x32, 0x25, 0x54, 0.985), rgba(0xFC, 0xFA, 0xFF, 1)},
        {&Palette::wizardBottom, rgba(0x10, 0x0A, 0x20, 1), rgba(0xE8, 0xF6, 0xF0, 1)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(dark.*row.member, row.dark);
        EXPECT_EQ(light.*row.member, row.light);
    }
}

TEST(Palette, FaintTextAndColouredWordsReadAtFourAndAHalfToOneOnEverySurface)
{
    for (const Palette* p : {&Palette::dark(), &Palette::light()}) {
        // Each surface as it lies on the window's background.
        std::vector<std::pair<const char*, QColor>> surfaces;
        // Both background colours are tried, giving eight surfaces for each palette.
        for (const QColor& window : {p->bgTop, p->bgBottom}) {
            surfaces.push_back({"window", window});
            surfaces.push_back({"card", blend(p->cardTop, 1, window)});
            surfaces.push_back({"modal", blend(p->modalTop, 1, window)});
            // Built from the bottom up: the panel is laid on the window first and the subcard on
            // that result. Another order would give a colour that never appears.
            surfaces.push_back({"panel", blend(p->subcard, 1, blend(p->panelTop, 1, window))});
        }
        for (const auto& [name, surface] : surfaces) {
            for (const auto& [what, colour] : {std::pair{"textFaint", p->textFaint}, std::pair{"textDim", p->textDim},
                                               std::pair{"mint", p->mint}, std::pair{"gold", p->gold},
                                               std::pair{"coral", p->coral}, std::pair{"lavender", p->lavender}}) {
                // Text colours can be translucent, as textDim is at 0.74 in the dark theme, so
                // each is flattened onto its surface before the contrast is measured.
                const double ratio = contrastRatio(blend(colour, 1, surface), surface);
                EXPECT_GE(ratio, 4.5) << (p->isDark ? "dark " : "light ") << what << " on " << name;
            }
        }
        // Text faded on purpose still never goes below faint text.
        EXPECT_GE(PaletteObject::inkOf(*p, 0.2).alphaF(), p->textFaint.alphaF() - 0.001);
        // A strength above the floor passes through: 0.9 stays 0.9, while 0.2 above was raised to
        // the alpha of textFaint.
        EXPECT_NEAR(PaletteObject::inkOf(*p, 0.9).alphaF(), 0.9, 0.01);
    }
}

TEST(ThemeManager, ChoosesThePaletteByModeAndDesktopPreference)
{
    struct Case {
        ThemeMode mode;
        std::optional<bool> desktopDark;
        bool dark;
    };
    // Dark and light are each paired with both desktop answers, to show that a chosen mode
    // overrules the desktop.
    const Case cases[] = {
        {ThemeMode::dark, false, true},         {ThemeMode::dark, true, true},
        {ThemeMode::light, true, false},        {ThemeMode::light, false, false},
        {ThemeMode::system, true, true},        {ThemeMode::system, false, false},
        // No preference or no portal: light.
        {ThemeMode::system, std::nullopt, false},
    };
    for (const auto& c : cases) {
        FakeAppearance appearance;
        appearance.value = c.desktopDark;
        ThemeManager theme(&appearance);
        theme.setMode(c.mode);
        theme.apply();
        EXPECT_EQ(theme.isDark(), c.dark) << toString(c.mode);
        // Compares addresses: the manager hands out the shared palette, not a copy.
        EXPECT_EQ(&theme.palette(), &Palette::forDark(c.dark));
        // This reports the desktop's answer whatever the mode: with light chosen on a dark desktop
        // it is true while isDark is false. No preference counts as false.
        EXPECT_EQ(theme.systemIsDark(), c.desktopDark.value_or(false));
    }
}

TEST(ThemeManager, PublishesOnlyWhenTheDarkFlagChangesAndAlwaysTellsTheWindows)
{
    FakeAppearance appearance;
    ThemeManager theme(&appearance);
    int windowCalls = 0;
    // Starts as true so that the false expected at the end can only come from the hook.
    bool lastDark = true;
    theme.setWindowAppearanceHook([&](bool dark) {
        ++windowCalls;
        lastDark = dark;
    });
    QSignalSpy published(&theme, &ThemeManager::paletteChanged);

    // Created dark with mode dark; applying dark again changes nothing visible.
    EXPECT_TRUE(theme.isDark());
    theme.apply();
    theme.apply();
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(windowCalls, 2);

    theme.setMode(ThemeMode::light);
    theme.apply();
    theme.apply();
    EXPECT_EQ(published.count(), 1);
    // Four calls of apply gave four calls of the hook but one published change.
    EXPECT_EQ(windowCalls, 4);
    EXPECT_FALSE(lastDark);
}

TEST(ThemeManager, FollowsTheDesktopLiveOnlyInSystemMode)
{
    FakeAppearance appearance;
    appearance.value = false;
    ThemeManager theme(&appearance);
    theme.setMode(ThemeMode::system);
    theme.apply();
    ASSERT_FALSE(theme.isDark());

    appearance.set(true);
    // The switch happens on the next turn of the main loop.
    EXPECT_FALSE(theme.isDark());
    // Waiting lets the event loop run, which the queued switch needs; no further apply is called.
    EXPECT_TRUE(waitUntil([&] { return theme.isDark(); }, zelvo::test::patienceMs(2000)));

    theme.setMode(ThemeMode::light);
    theme.apply();
    // The spy is attached after apply because going from dark to light has just published a change
    // that must not be counted.
    QSignalSpy published(&theme, &ThemeManager::paletteChanged);
    appearance.set(true);
    appearance.set(false);
    // Without running the loop the checks below would pass before any queued reaction could
    // happen. The second round handles what the first may have posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(published.count(), 0);
}

TEST(ThemeManager, AsksTheDesktopOnlyOnceTheSystemModeNeedsIt)
{
    int made = 0;
    FakeAppearance* appearance = nullptr;
    // The source is given as a function, so creating it can be put off and counted. Its value is
    // set before it is returned, so the first reading is already dark.
    ThemeManager theme([&]() -> SystemAppearance* {
        ++made;
        appearance = new FakeAppearance;
        appearance->value = true;
        return appearance;
    });
    // The list contains real switches, so even a change of palette must not call the function.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
        theme.setMode(mode);
        theme.apply();
    }
    EXPECT_EQ(made, 0) << "a start in a chosen theme asked the desktop";

    theme.setMode(ThemeMode::system);
    theme.apply();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(theme.isDark());
    EXPECT_TRUE(theme.systemIsDark());

    // Made once, and followed from then on.
    appearance->set(false);
    EXPECT_TRUE(waitUntil([&] { return !theme.isDark(); }, zelvo::test::patienceMs(2000)));
    theme.apply();
    EXPECT_EQ(made, 1);
}

TEST(ThemeManager, WithoutAnyAppearanceSourceSystemMeansLight)
{
    ThemeManager theme(nullptr);
    theme.setMode(ThemeMode::system);
    theme.apply();
    // A manager starts out dark, so this shows that apply really moved it to light.
    EXPECT_FALSE(theme.isDark());
    EXPECT_FALSE(theme.systemIsDark());
}

TEST(PaletteObject, BlendsToTheNewPaletteAndEndsExactlyOnIt)
{
    FakeAppearance appearance;
    ThemeManager theme(&appearance);
    PaletteObject shown(theme);
    // The first palette is taken over as it is, with no blend from some other starting colour.
    EXPECT_EQ(shown.shown(), Palette::dark());
    EXPECT_EQ(shown.text(), Palette::dark().text);

    theme.setMode(ThemeMode::light);
    theme.apply();
    // The dark flag follows at once, so fixed colours chosen by it switch with the theme.
    EXPECT_FALSE(shown.isDark());
    // The comparison is exact, so the blend must finish on the target palette itself and not on an
    // interpolated value rounded close to it.
    EXPECT_TRUE(waitUntil([&] { return shown.shown() == Palette::light(); }, zelvo::test::patienceMs(3000)));
    EXPECT_EQ(shown.bgTop(), Palette::light().bgTop);

    // With a duration of zero the new palette is in place when apply returns, so nothing waits
    // below and changed is emitted exactly once.
    shown.setBlendMs(0);
    QSignalSpy changed(&shown, &PaletteObject::changed);
    theme.setMode(ThemeMode::dark);
    theme.apply();
    EXPECT_EQ(shown.shown(), Palette::dark());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NEAR(shown.alpha(shown.rose(), 0.16).alphaF(), 0.16, 1e-3);
    // alpha multiplies the colour's own alpha instead of replacing it: the dark stroke has 0.1,
    // and half of that is 0.05. The opaque rose above simply takes on 0.16.
    EXPECT_NEAR(shown.alpha(shown.stroke(), 0.5).alphaF(), 0.05, 1e-3);
}
