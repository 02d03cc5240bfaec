#pragma once

// Sentences with bold or coloured parts, built by presenters and drawn by the views. A colour is a
// palette name ("mint", "textDim") or a fixed "#RRGGBB"; the view resolves names against the
// palette in force, so a theme switch recolours the text without asking the presenter again.

#include <QColor>
#include <QString>
#include <QVariantList>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::app {

struct StyledRun {
    std::string text;
    bool bold = false;
    std::string color; // empty: the surrounding text colour
    double opacity = 1;

    bool operator==(const StyledRun&) const = default;
};

using StyledText = std::vector<StyledRun>;

StyledText styled(std::string text, bool bold = false, std::string color = {}, double opacity = 1);
inline StyledText boldText(std::string text, std::string color = {}) { return styled(std::move(text), true, std::move(color)); }

// The translated template with each well-formed placeholder {n} (0 <= n < args) replaced by
// argument n; anything else, malformed placeholders included, stays as written.
StyledText templateText(std::string_view templ, const std::vector<StyledText>& args);

StyledText& operator+=(StyledText& text, const StyledText& more);
StyledText operator+(StyledText text, const StyledText& more);

// The characters alone, for tooltips and tests.
std::string plainText(const StyledText& text);

// [{text, bold, color, opacity}, ...] for the views.
QVariantList toVariantList(const StyledText& text);

// The same as rich text (a confirmation's message), palette names resolved by `palette`; fixed
// "#RRGGBB" colours are taken as they are, unresolved names keep the surrounding colour.
using PaletteLookup = std::function<QColor(const std::string& name)>;
QString richText(const StyledText& text, const PaletteLookup& palette = {});
// The colours of the palette in force, by name.
PaletteLookup windowPalette();

} // namespace zelvo::app
