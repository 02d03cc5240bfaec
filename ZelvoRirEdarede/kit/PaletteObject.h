/*
 * Gives QML one object whose colour properties move smoothly from one theme to the next. It keeps
 * three palettes in play: the target it is heading for, a snapshot of where the blend began, and
 * the mix now shown, which the colour getters read. ThemeManager's signal starts a blend, and each
 * step rewrites the mix and then emits the one changed() signal that all the properties share, so
 * bindings read the new colours again.
 */
#pragma once

#include "kit/Palette.h"

#include <QColor>
#include <QObject>
#include <QVariantAnimation>

namespace zelvo::app {

class ThemeManager;

// The palette in force as QML sees it (`P.text`, `P.cardTop`, ...). A theme switch
// blends every colour over a quarter second; `target` is the palette being blended to.
class PaletteObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor bgTop READ bgTop NOTIFY changed)
    Q_PROPERTY(QColor bgBottom READ bgBottom NOTIFY changed)
    Q_PROPERTY(QColor glowA READ glowA NOTIFY changed)
    Q_PROPERTY(QColor glowB READ glowB NOTIFY changed)
    Q_PROPERTY(QColor glowC READ glowC NOTIFY changed)
    Q_PROPERTY(QColor sidebarFill READ sidebarFill NOTIFY changed)
    Q_PROPERTY(QColor titlebarFill READ titlebarFill NOTIFY changed)
    Q_PROPERTY(QColor cardTop READ cardTop NOTIFY changed)
    Q_PROPERTY(QColor cardBottom READ cardBottom NOTIFY changed)
    Q_PROPERTY(QColor cardHighlight READ cardHighlight NOTIFY changed)
    Q_PROPERTY(QColor stroke READ stroke NOTIFY changed)
    Q_PROPERTY(QColor strokeStrong READ strokeStrong NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor subtleFill READ subtleFill NOTIFY changed)
    Q_PROPERTY(QColor subtleFillHover READ subtleFillHover NOTIFY changed)
    Q_PROPERTY(QColor rowDivider READ rowDivider NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor textDim READ textDim NOTIFY changed)
    Q_PROPERTY(QColor textFaint READ textFaint NOTIFY changed)
    Q_PROPERTY(QColor textStrong READ textStrong NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor primaryDeep READ primaryDeep NOTIFY changed)
    Q_PROPERTY(QColor primaryBright READ primaryBright NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor greenDeep READ greenDeep NOTIFY changed)
    Q_PROPERTY(QColor magenta READ magenta NOTIFY changed)
    Q_PROPERTY(QColor amber READ amber NOTIFY changed)
    Q_PROPERTY(QColor rose READ rose NOTIFY changed)
    Q_PROPERTY(QColor cyan READ cyan NOTIFY changed)
    Q_PROPERTY(QColor mint READ mint NOTIFY changed)
    Q_PROPERTY(QColor lavender READ lavender NOTIFY changed)
    Q_PROPERTY(QColor gold READ gold NOTIFY changed)
    Q_PROPERTY(QColor coral READ coral NOTIFY changed)
    Q_PROPERTY(QColor sky READ sky NOTIFY changed)
    Q_PROPERTY(QColor aqua READ aqua NOTIFY changed)
    Q_PROPERTY(QColor orchid READ orchid NOTIFY changed)
    Q_PROPERTY(QColor onGreen READ onGreen NOTIFY changed)
    Q_PROPERTY(QColor modalTop READ modalTop NOTIFY changed)
    Q_PROPERTY(QColor modalBottom READ modalBottom NOTIFY changed)
    Q_PROPERTY(QColor mask READ mask NOTIFY changed)
    Q_PROPERTY(QColor inputFill READ inputFill NOTIFY changed)
    Q_PROPERTY(QColor panelTop READ panelTop NOTIFY changed)
    Q_PROPERTY(QColor panelBottom READ panelBottom NOTIFY changed)
    Q_PROPERTY(QColor panelStroke READ panelStroke NOTIFY changed)
    Q_PROPERTY(QColor subcard READ subcard NOTIFY changed)
    Q_PROPERTY(QColor subcardHover READ subcardHover NOTIFY changed)
    Q_PROPERTY(QColor wizardTop READ wizardTop NOTIFY changed)
    Q_PROPERTY(QColor wizardBottom READ wizardBottom NOTIFY changed)

public:
    // Created on the first call, on top of ThemeManager::shared(), and never deleted, so the
    // reference remains valid up to process exit.
    static PaletteObject& shared();
    // Starts out showing the theme's current palette without a blend. The theme manager is kept by
    // reference and must outlive this object.
    explicit PaletteObject(ThemeManager& theme, QObject* parent = nullptr);

    // Taken from the target, so it has the new theme's value from the start of a blend, while the
    // colours are still on their way.
    bool isDark() const { return m_target->isDark; }
    // The colours as they are at this moment; during a blend they belong to neither theme. The
    // reference is to a member that changes in place, so copy it to keep a snapshot.
    const Palette& shown() const { return m_shown; }
    // The palette the blend ends on, for code that needs final colours without waiting. Its
    // address changes with the theme, so a kept reference goes on naming the earlier palette.
    const Palette& target() const { return *m_target; }
    // 0 switches at once.
    void setBlendMs(int ms) { m_blendMs = ms; }

    // A colour at an opacity ("rose at 0.16"): its own alpha times `opacity`.
    Q_INVOKABLE QColor alpha(const QColor& color, qreal opacity) const;
    // Text at an opacity, never fainter than faint text: what is meant to be read stays at 4.5:1.
    // Views pass `P.text`: a binding follows the palette only through the properties it reads, so a
    // view that outlives a theme change (the tray panel) would keep the old theme's ink.
    Q_INVOKABLE QColor ink(const QColor& text, qreal opacity) const;
    // Works from a given palette's own text colour and needs no instance, so it can also be used
    // with target() or a fixed theme. Opacities below the palette's textFaint alpha are raised to
    // it, and those above 1 are cut to 1.
    static QColor inkOf(const Palette& palette, qreal opacity);

    // This and the getters below read the blended copy, not the target, so a binding that is
    // evaluated again during a blend gets the in-between colour.
    QColor bgTop() const { return m_shown.bgTop; }
    QColor bgBottom() const { return m_shown.bgBottom; }
    QColor glowA() const { return m_shown.glowA; }
    QColor glowB() const { return m_shown.glowB; }
    QColor glowC() const { return m_shown.glowC; }
    QColor sidebarFill() const { return m_shown.sidebarFill; }
    QColor titlebarFill() const { return m_shown.titlebarFill; }
    QColor cardTop() const { return m_shown.cardTop; }
    QColor cardBottom() const { return m_shown.cardBottom; }
    QColor cardHighlight() const { return m_shown.cardHighlight; }
    QColor stroke() const { return m_shown.stroke; }
    QColor strokeStrong() const { return m_shown.strokeStrong; }
    QColor shadow() const { return m_shown.shadow; }
    QColor subtleFill() const { return m_shown.subtleFill; }
    QColor subtleFillHover() const { return m_shown.subtleFillHover; }
    QColor rowDivider() const { return m_shown.rowDivider; }
    QColor text() const { return m_shown.text; }
    QColor textDim() const { return m_shown.textDim; }
    QColor textFaint() const { return m_shown.textFaint; }
    QColor textStrong() const { return m_shown.textStrong; }
    QColor primary() const { return m_shown.primary; }
    QColor primaryDeep() const { return m_shown.primaryDeep; }
    QColor primaryBright() const { return m_shown.primaryBright; }
    QColor green() const { return m_shown.green; }
    QColor greenDeep() const { return m_shown.greenDeep; }
    QColor magenta() const { return m_shown.magenta; }
    QColor amber() const { return m_shown.amber; }
    QColor rose() const { return m_shown.rose; }
    QColor cyan() const { return m_shown.cyan; }
    QColor mint() const { return m_shown.mint; }
    QColor lavender() const { return m_shown.lavender; }
    QColor gold() const { return m_shown.gold; }
    QColor coral() const { return m_shown.coral; }
    QColor sky() const { return m_shown.sky; }
    QColor aqua() const { return m_shown.aqua; }
    QColor orchid() const { return m_shown.orchid; }
    QColor onGreen() const { return m_shown.onGreen; }
    QColor modalTop() const { return m_shown.modalTop; }
    QColor modalBottom() const { return m_shown.modalBottom; }
    QColor mask() const { return m_shown.mask; }
    QColor inputFill() const { return m_shown.inputFill; }
    QColor panelTop() const { return m_shown.panelTop; }
    QColor panelBottom() const { return m_shown.panelBottom; }
    QColor panelStroke() const { return m_shown.panelStroke; }
    QColor subcard() const { return m_shown.subcard; }
    QColor subcardHover() const { return m_shown.subcardHover; }
    QColor wizardTop() const { return m_shown.wizardTop; }
    QColor wizardBottom() const { return m_shown.wizardBottom; }

signals:
    // Shared by all the properties: each blend step emits it once after all colours are written,
    // so no handler sees a half-updated palette. It is emitted once more when the blend finishes,
    // and once for an immediate switch.
    void changed();

private:
    // Slot for ThemeManager's paletteChanged. It reads the new palette from the manager itself, so
    // the signal needs to carry nothing.
    void follow();

    ThemeManager& m_theme;
    // Never null, and not owned. It is also what follow() compares against to recognise a repeated
    // palette, so the pointed-to palette has to stay alive and at the same address.
    const Palette* m_target;
    // A copy of its own, because blending writes into it; the palettes behind m_target are const
    // and shared.
    Palette m_shown;
    // Where the running blend began. It must stay fixed while the animation runs, since each step
    // mixes from it afresh instead of from the previous step. It holds nothing useful until the
    // first blend starts.
    Palette m_from;
    // Runs from 0 to 1 and drives all the colours together, so they arrive at the same time. A new
    // theme stops it and starts it again from the colours then shown.
    QVariantAnimation m_blend;
    // Milliseconds, read when a blend starts, so a change leaves a running blend alone. Zero or
    // less makes follow() copy the new palette and emit changed() once.
    int m_blendMs = 250;
};

} // namespace zelvo::app
