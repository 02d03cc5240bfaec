#include "kit/Palette.h"

namespace zelvo::app {

namespace {

// An 8-bit sRGB colour with its own opacity.
QColor rgb(unsigned hex, double alpha = 1.0)
{
    QColor c(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF));
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

Palette makeDark()
{
    Palette p;
    p.isDark = true;
    p.bgTop = rgb(0x221338);
    p.bgBottom = rgb(0x120A26);
    p.glowA = rgb(0x8B5CF6, 0.34);
    p.glowB = rgb(0x4C1D95, 0.42);
    p.glowC = rgb(0x3B0764, 0.55);
    p.sidebarFill = rgb(0x000000, 0.18);
    p.titlebarFill = rgb(0xFFFFFF, 0.02);
    p.cardTop = rgb(0xFFFFFF, 0.075);
    p.cardBottom = rgb(0xFFFFFF, 0.022);
    p.cardHighlight = rgb(0xFFFFFF, 0.14);
    p.stroke = rgb(0xFFFFFF, 0.1);
    p.strokeStrong = rgb(0xFFFFFF, 0.18);
    p.shadow = rgb(0x000000, 0.35);
    p.subtleFill = rgb(0xFFFFFF, 0.06);
    p.subtleFillHover = rgb(0xFFFFFF, 0.12);
    p.rowDivider = rgb(0xFFFFFF, 0.06);
    p.text = rgb(0xF4EFFF);
    p.textDim = rgb(0xF4EFFF, 0.62);
    p.textFaint = rgb(0xF4EFFF, 0.4);
    p.textStrong = rgb(0xFFFFFF);
    p.primary = rgb(0x7A4BEC);
    p.primaryDeep = rgb(0x5B34C9);
    p.primaryBright = rgb(0x8B5CF6);
    p.green = rgb(0x36D086);
    p.greenDeep = rgb(0x1FA96A);
    p.magenta = rgb(0xB854D9);
    p.amber = rgb(0xF5B23C);
    p.rose = rgb(0xF4536E);
    p.cyan = rgb(0x38BDF8);
    p.mint = rgb(0x6EE7B7);
    p.lavender = rgb(0xC4B5FD);
    p.gold = rgb(0xFFD479);
    p.coral = rgb(0xFF8FA3);
    p.sky = rgb(0x93C5FD);
    p.aqua = rgb(0x67E8F9);
    p.orchid = rgb(0xE9A8FF);
    p.onGreen = rgb(0x07271A);
    p.modalTop = rgb(0x32215C, 0.96);
    p.modalBottom = rgb(0x1A0F33, 0.98);
    p.mask = rgb(0x080412, 0.66);
    p.inputFill = rgb(0x0A0616, 0.55);
    p.panelTop = rgb(0x322554, 0.985);
    p.panelBottom = rgb(0x180D38);
    p.panelStroke = rgb(0xFFFFFF, 0.2);
    p.subcard = rgb(0x3C305F, 0.5);
    p.subcardHover = rgb(0x4A3A75, 0.6);
    p.wizardTop = rgb(0x231338);
    p.wizardBottom = rgb(0x100A20);
    return p;
}

Palette makeLight()
{
    Palette p;
    p.isDark = false;
    p.bgTop = rgb(0xF7F4FF);
    p.bgBottom = rgb(0xECE6FA);
    p.glowA = rgb(0x8B5CF6, 0.16);
    p.glowB = rgb(0xB794F6, 0.2);
    p.glowC = rgb(0xFFFFFF, 0.5);
    p.sidebarFill = rgb(0xFFFFFF, 0.45);
    p.titlebarFill = rgb(0xFFFFFF, 0.35);
    p.cardTop = rgb(0xFFFFFF, 0.92);
    p.cardBottom = rgb(0xFFFFFF, 0.7);
    p.cardHighlight = rgb(0xFFFFFF);
    p.stroke = rgb(0x4B2E91, 0.11);
    p.strokeStrong = rgb(0x4B2E91, 0.22);
    p.shadow = rgb(0x3B2270, 0.1);
    p.subtleFill = rgb(0x4B2E91, 0.05);
    p.subtleFillHover = rgb(0x4B2E91, 0.1);
    p.rowDivider = rgb(0x4B2E91, 0.07);
    p.text = rgb(0x1F1537);
    p.textDim = rgb(0x1F1537, 0.64);
    p.textFaint = rgb(0x1F1537, 0.44);
    p.textStrong = rgb(0x140C29);
    p.primary = rgb(0x7A4BEC);
    p.primaryDeep = rgb(0x5B34C9);
    p.primaryBright = rgb(0x8B5CF6);
    p.green = rgb(0x36D086);
    p.greenDeep = rgb(0x1FA96A);
    p.magenta = rgb(0xB854D9);
    p.amber = rgb(0xF5B23C);
    p.rose = rgb(0xF4536E);
    p.cyan = rgb(0x38BDF8);
    p.mint = rgb(0x0E9F6E);
    p.lavender = rgb(0x6D4AD6);
    p.gold = rgb(0xB7791F);
    p.coral = rgb(0xD6405A);
    p.sky = rgb(0x2563EB);
    p.aqua = rgb(0x0891B2);
    p.orchid = rgb(0xA33CC4);
    p.onGreen = rgb(0x053D27);
    p.modalTop = rgb(0xFFFFFF, 0.98);
    p.modalBottom = rgb(0xF4F0FE, 0.99);
    p.mask = rgb(0x2A1A55, 0.28);
    p.inputFill = rgb(0x4B2E91, 0.05);
    p.panelTop = rgb(0xFCFAFF);
    p.panelBottom = rgb(0xEFE9FD);
    p.panelStroke = rgb(0x4B2E91, 0.16);
    p.subcard = rgb(0xFFFFFF, 0.78);
    p.subcardHover = rgb(0xFFFFFF);
    p.wizardTop = rgb(0xF6F2FF);
    p.wizardBottom = rgb(0xE8F6F0);
    return p;
}

} // namespace

const Palette& Palette::dark()
{
    static const Palette palette = makeDark();
    return palette;
}

const Palette& Palette::light()
{
    static const Palette palette = makeLight();
    return palette;
}

const std::array<Palette::Field, 48>& Palette::fields()
{
    static const std::array<Field, 48> table{{
        Palette::Field{"bgTop", &Palette::bgTop},
        Palette::Field{"bgBottom", &Palette::bgBottom},
        Palette::Field{"glowA", &Palette::glowA},
        Palette::Field{"glowB", &Palette::glowB},
        Palette::Field{"glowC", &Palette::glowC},
        Palette::Field{"sidebarFill", &Palette::sidebarFill},
        Palette::Field{"titlebarFill", &Palette::titlebarFill},
        Palette::Field{"cardTop", &Palette::cardTop},
        Palette::Field{"cardBottom", &Palette::cardBottom},
        Palette::Field{"cardHighlight", &Palette::cardHighlight},
        Palette::Field{"stroke", &Palette::stroke},
        Palette::Field{"strokeStrong", &Palette::strokeStrong},
        Palette::Field{"shadow", &Palette::shadow},
        Palette::Field{"subtleFill", &Palette::subtleFill},
        Palette::Field{"subtleFillHover", &Palette::subtleFillHover},
        Palette::Field{"rowDivider", &Palette::rowDivider},
        Palette::Field{"text", &Palette::text},
        Palette::Field{"textDim", &Palette::textDim},
        Palette::Field{"textFaint", &Palette::textFaint},
        Palette::Field{"textStrong", &Palette::textStrong},
        Palette::Field{"primary", &Palette::primary},
        Palette::Field{"primaryDeep", &Palette::primaryDeep},
        Palette::Field{"primaryBright", &Palette::primaryBright},
        Palette::Field{"green", &Palette::green},
        Palette::Field{"greenDeep", &Palette::greenDeep},
        Palette::Field{"magenta", &Palette::magenta},
        Palette::Field{"amber", &Palette::amber},
        Palette::Field{"rose", &Palette::rose},
        Palette::Field{"cyan", &Palette::cyan},
        Palette::Field{"mint", &Palette::mint},
        Palette::Field{"lavender", &Palette::lavender},
        Palette::Field{"gold", &Palette::gold},
        Palette::Field{"coral", &Palette::coral},
        Palette::Field{"sky", &Palette::sky},
        Palette::Field{"aqua", &Palette::aqua},
        Palette::Field{"orchid", &Palette::orchid},
        Palette::Field{"onGreen", &Palette::onGreen},
        Palette::Field{"modalTop", &Palette::modalTop},
        Palette::Field{"modalBottom", &Palette::modalBottom},
        Palette::Field{"mask", &Palette::mask},
        Palette::Field{"inputFill", &Palette::inputFill},
        Palette::Field{"panelTop", &Palette::panelTop},
        Palette::Field{"panelBottom", &Palette::panelBottom},
        Palette::Field{"panelStroke", &Palette::panelStroke},
        Palette::Field{"subcard", &Palette::subcard},
        Palette::Field{"subcardHover", &Palette::subcardHover},
        Palette::Field{"wizardTop", &Palette::wizardTop},
        Palette::Field{"wizardBottom", &Palette::wizardBottom},
    }};
    return table;
}

} // namespace zelvo::app
