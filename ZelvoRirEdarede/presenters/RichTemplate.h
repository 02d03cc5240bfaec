#pragma once

// Sentences with bold or coloured parts, as the rich text a Text item shows (StyledText).

#include <QColor>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::app {

struct RichArg {
    QString text;
    bool bold = false;
    QColor color; // invalid: the surrounding text's colour
};

inline RichArg plainArg(QString text) { return {std::move(text), false, {}}; }
inline RichArg boldArg(QString text, QColor color = {}) { return {std::move(text), true, color}; }

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// Replaces each "{n}" of a translated template (0 <= n < args, an optional sign, decimal digits)
// with the styled argument n; anything else stays as written. Every run of text is escaped, so a
// file name can never turn into markup.
QString richTemplate(std::string_view templ, const std::vector<RichArg>& args);

// One styled run on its own.
QString richRun(const RichArg& arg);

// Names for a message: at most four, joined with the list separator, and "{0} 等" beyond four.
std::string joinNames(const std::vector<std::string>& names);

} // namespace zelvo::app
