#pragma once

// Whether every text on a screen can be read: not cut where the view does not mean it, drawn with
// glyphs the installed fonts have, and far enough from its background in colour.

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

class QQuickItem;

namespace zelvo::app {

struct TextProblem {
    enum class Kind { elided, clipped, overflowing, overlapping, missingGlyph, lowContrast };
    Kind kind = Kind::elided;
    QString text;     // the item's text, plain
    QString where;    // the item's type and objectName, and the nearest named ancestor
    QString other;    // overlapping only: the text drawn over it
    double contrast = 0; // lowContrast only: the measured ratio
    double required = 0; // lowContrast only: the ratio the text needs
    QColor foreground{}; // lowContrast only: the text's colour as laid on its background
    QColor background{}; // lowContrast only

    QString describe() const;
};

// WCAG relative luminance contrast of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
// `over` drawn with its alpha times `opacity` on the opaque `under`.
QColor blend(const QColor& over, double opacity, const QColor& under);
// The colour most of a region's pixels have (near colours counted together): the background of a
// text whose glyphs cover the smaller part of its box.
QColor dominantColor(const QImage& image, const QRect& region);

// Every visible text item under `root`, judged on `image`, the rendering of root's window (at the
// image's device pixel ratio). A text may opt out with the property `elideMeant: true` (it is
// elided on purpose, its full text shown elsewhere) or `contrastExempt: "<reason>"` (on it or an
// ancestor). Informative text needs 4.5:1; a disabled control's text 3:1.
std::vector<TextProblem> auditTexts(QQuickItem* root, const QImage& image);

} // namespace zelvo::app
