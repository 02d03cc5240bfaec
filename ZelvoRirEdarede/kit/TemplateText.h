#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace zelvo::app {

// Styled text is Qt's rich-text subset (`Text.StyledText`). Every function here escapes the plain
// text it is given, so names and paths can never add markup of their own.

// Plain text as styled text: markup characters escaped, line breaks kept.
QString styledPlain(const QString& text);
// Plain text in bold.
QString styledBold(const QString& text);
// Plain text in a colour, bold unless told otherwise.
QString styledColored(const QString& text, const QColor& color, bool bold = true);

// One styled text from a translated template whose "{n}" placeholders (n a base-10 integer with
// an optional sign, 0 <= n < args.size()) are replaced by the styled arguments, which are taken
// as they are. Every other character of the template is plain text; a malformed or out-of-range
// placeholder stays as written.
QString templateText(const QString& tmpl, const QStringList& styledArgs);

} // namespace zelvo::app
