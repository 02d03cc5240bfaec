/*
 * A theme is a plain value type with one QColor per role and a flag telling which theme it is.
 * Code that treats all colours alike, such as the blend in PaletteObject, goes through fields()
 * and its member pointers instead of naming each colour.
 */
#pragma once

#include <QColor>

#include <array>
#include <string_view>

namespace zelvo::app {

// The colours of one theme. Exactly two exist, dark and light, built once; views pick colours by
// these names.
struct Palette {
    // Not a colour, so it is absent from fields(); code that copies a palette field by field has
    // to set it separately.
    bool isDark = true;
    // A new colour also needs a row in kRows and a larger array size in fields(), plus a property
    // and getter in PaletteObject if QML is to see it.
    QColor bgTop;
    QColor bgBottom;
    QColor glowA;
    QColor glowB;
    QColor glowC;
    QColor sidebarFill;
    QColor titlebarFill;
    QColor cardTop;
    QColor cardBottom;
    QColor cardHighlight;
    QColor stroke;
    QColor strokeStrong;
    QColor shadow;
    QColor subtleFill;
    QColor subtleFillHover;
    QColor rowDivider;
    QColor text;
    QColor textDim;
    QColor textFaint;
    QColor textStrong;
    QColor primary;
    QColor primaryDeep;
    QColor primaryBright;
    QColor green;
    QColor greenDeep;
    QColor magenta;
    QColor amber;
    QColor rose;
    QColor cyan;
    QColor mint;
    QColor lavender;
    QColor gold;
    QColor coral;
    QColor sky;
    QColor aqua;
    QColor orchid;
    QColor onGreen;
    QColor modalTop;
    QColor modalBottom;
    QColor mask;
    QColor inputFill;
    QColor panelTop;
    QColor panelBottom;
    QColor panelStroke;
    QColor subcard;
    QColor subcardHover;
    QColor wizardTop;
    QColor wizardBottom;

    static const Palette& dark();
    static const Palette& light();
    static const Palette& forDark(bool dark) { return dark ? Palette::dark() : Palette::light(); }

    struct Field {
        std::string_view name;
        // Applied to a palette as `palette.*member`, so one field works on the dark, the light or
        // a blended palette.
        QColor Palette::*member;
    };
    // Every colour in declaration order.
    static const std::array<Field, 48>& fields();

    // Compares isDark as well as each colour.
    bool operator==(const Palette&) const = default;
};

} // namespace zelvo::app
