/*
 * One constexpr table holds both themes: each row ties a colour's name and its member pointer in
 * Palette to a dark and a light value. make() walks the table once per theme and writes the chosen
 * value through the member pointer, so the table alone decides what a palette contains. dark() and
 * light() each keep one finished palette for the rest of the process, and fields() hands out the
 * same names and pointers without the values, so other code can loop over the colours.
 */
#include "kit/Palette.h"

namespace zelvo::app {

namespace {

// An 8-bit sRGB colour with its own opacity.
struct Rgba {
    // Laid out as 0xRRGGBB; color() ignores the bits above the lowest 24, so opacity cannot be
    // packed in here.
    unsigned hex;
    // Opacity from 0 (clear) to 1 (solid), not a 0 to 255 byte.
    double alpha;

    // Converts at run time, while the table itself stays plain compile-time data.
    QColor color() const
    {
        // For 0x8B5CF6 the shifts and masks give red 0x8B = 139, green 0x5C = 92 and blue 0xF6 =
        // 246.
        QColor c(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF));
        // The three-channel constructor leaves the colour opaque, so the opacity has to be set
        // afterwards.
        c.setAlphaF(static_cast<float>(alpha));
        return c;
    }
};

// One colour in both themes. Keeping the two values side by side means a colour cannot be given to
// one theme and forgotten in the other.
struct Row {
    // Views a string literal, so it stays valid for the whole run and can be copied into fields()
    // without owning anything.
    std::string_view name;
    // Says which Palette member the row fills; make() writes through it, and fields() passes it
    // on.
    QColor Palette::*member;
    Rgba dark;
    Rgba light;
};

// Every colour in declaration order, dark and light.
constexpr Row kRows[] = {
    {"bgTop", &Palette::bgTop, {0x221338, 1}, {0xF7F4FF, 1}},
    {"bgBottom", &Palette::bgBottom, {0x120A26, 1}, {0xECE6FA, 1}},
    {"glowA", &Palette::glowA, {0x8B5CF6, 0.34}, {0x8B5CF6, 0.16}},
    {"glowB", &Palette::glowB, {0x4C1D95, 0.42}, {0xB794F6, 0.2}},
    {"glowC", &Palette::glowC, {0x3B0764, 0.55}, {0xFFFFFF, 0.5}},
    {"sidebarFill", &Palette::sidebarFill, {0x000000, 0.18}, {0xFFFFFF, 0.45}},
    {"titlebarFill", &Palette::titlebarFill, {0xFFFFFF, 0.02}, {0xFFFFFF, 0.35}},
    {"cardTop", &Palette::cardTop, {0xFFFFFF, 0.075}, {0xFFFFFF, 0.92}},
    {"cardBottom", &Palette::cardBottom, {0xFFFFFF, 0.022}, {0xFFFFFF, 0.7}},
    {"cardHighlight", &Palette::cardHighlight, {0xFFFFFF, 0.14}, {0xFFFFFF, 1}},
    {"stroke", &Palette::stroke, {0xFFFFFF, 0.1}, {0x4B2E91, 0.11}},
    {"strokeStrong", &Palette::strokeStrong, {0xFFFFFF, 0.18}, {0x4B2E91, 0.22}},
    {"shadow", &Palette::shadow, {0x000000, 0.35}, {0x3B2270, 0.1}},
    {"subtleFill", &Palette::subtleFill, {0xFFFFFF, 0.06}, {0x4B2E91, 0.05}},
    {"subtleFillHover", &Palette::subtleFillHover, {0xFFFFFF, 0.12}, {0x4B2E91, 0.1}},
    {"rowDivider", &Palette::rowDivider, {0xFFFFFF, 0.06}, {0x4B2E91, 0.07}},
    {"text", &Palette::text, {0xF4EFFF, 1}, {0x1F1537, 1}},
    {"textDim", &Palette::textDim, {0xF4EFFF, 0.74}, {0x1F1537, 0.76}},
    // Faint text still reads at 4.5:1 on every surface of its theme (cards, panels, modals).
    {"textFaint", &Palette::textFaint, {0xF4EFFF, 0.64}, {0x1F1537, 0.68}},
    {"textStrong", &Palette::textStrong, {0xFFFFFF, 1}, {0x140C29, 1}},
    {"primary", &Palette::primary, {0x7A4BEC, 1}, {0x7A4BEC, 1}},
    {"primaryDeep", &Palette::primaryDeep, {0x5B34C9, 1}, {0x5B34C9, 1}},
    {"primaryBright", &Palette::primaryBright, {0x8B5CF6, 1}, {0x8B5CF6, 1}},
    {"green", &Palette::green, {0x36D086, 1}, {0x36D086, 1}},
    {"greenDeep", &Palette::greenDeep, {0x1FA96A, 1}, {0x1FA96A, 1}},
    {"magenta", &Palette::magenta, {0xB854D9, 1}, {0xB854D9, 1}},
    {"amber", &Palette::amber, {0xF5B23C, 1}, {0xF5B23C, 1}},
    {"rose", &Palette::rose, {0xF4536E, 1}, {0xF4536E, 1}},
    {"cyan", &Palette::cyan, {0x38BDF8, 1}, {0x38BDF8, 1}},
    // Accents that colour words: in the light theme dark enough for 4.5:1 on white and tinted fills.
    {"mint", &Palette::mint, {0x6EE7B7, 1}, {0x047857, 1}},
    {"lavender", &Palette::lavender, {0xC4B5FD, 1}, {0x6D4AD6, 1}},
    {"gold", &Palette::gold, {0xFFD479, 1}, {0x854D0E, 1}},
    {"coral", &Palette::coral, {0xFF8FA3, 1}, {0x9F1239, 1}},
    {"sky", &Palette::sky, {0x93C5FD, 1}, {0x1D4ED8, 1}},
    {"aqua", &Palette::aqua, {0x67E8F9, 1}, {0x0E7490, 1}},
    {"orchid", &Palette::orchid, {0xE9A8FF, 1}, {0xA33CC4, 1}},
    {"onGreen", &Palette::onGreen, {0x07271A, 1}, {0x053D27, 1}},
    {"modalTop", &Palette::modalTop, {0x32215C, 0.96}, {0xFFFFFF, 0.98}},
    {"modalBottom", &Palette::modalBottom, {0x1A0F33, 0.98}, {0xF4F0FE, 0.99}},
    {"mask", &Palette::mask, {0x080412, 0.66}, {0x2A1A55, 0.28}},
    {"inputFill", &Palette::inputFill, {0x0A0616, 0.55}, {0x4B2E91, 0.05}},
    {"panelTop", &Palette::panelTop, {0x322554, 0.985}, {0xFCFAFF, 1}},
    {"panelBottom", &Palette::panelBottom, {0x180D38, 1}, {0xEFE9FD, 1}},
    {"panelStroke", &Palette::panelStroke, {0xFFFFFF, 0.2}, {0x4B2E91, 0.16}},
    {"subcard", &Palette::subcard, {0x3C305F, 0.5}, {0xFFFFFF, 0.78}},
    {"subcardHover", &Palette::subcardHover, {0x4A3A75, 0.6}, {0xFFFFFF, 1}},
    {"wizardTop", &Palette::wizardTop, {0x231338, 1}, {0xF6F2FF, 1}},
    {"wizardBottom", &Palette::wizardBottom, {0x100A20, 1}, {0xE8F6F0, 1}},
};

// Builds a complete palette by value. It runs once for each theme, from the static initialisers
// below.
Palette make(bool dark)
{
    Palette p;
    p.isDark = dark;
    // Only members that have a row are assigned; a colour without one would keep QColor's default,
    // which is an invalid colour.
    for (const Row& row : kRows)
        p.*row.member = (dark ? row.dark : row.light).color();
    return p;
}

} // namespace

const Palette& Palette::dark()
{
    // Built on the first call, and the language guarantees that concurrent first calls build it
    // only once. The reference stays good until the process exits, so callers may keep its
    // address.
    static const Palette palette = make(true);
    return palette;
}

const Palette& Palette::light()
{
    static const Palette palette = make(false);
    return palette;
}

// The index order is the row order of kRows, which matches the order of the members in Palette.
const std::array<Palette::Field, 48>& Palette::fields()
{
    static const std::array<Field, 48> table = [] {
        std::array<Field, 48> fields{};
        // Ties the table's length to the array size in the signature: adding or removing a row
        // stops compilation until every 48 is updated.
        static_assert(std::size(kRows) == 48);
        // Copies the name and pointer and drops the values, because a field is the same for both
        // themes.
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i] = Field{kRows[i].name, kRows[i].member};
        return fields;
    }();
    return table;
}

} // namespace zelvo::app
