/*
 * Builds rich text from a template by walking it from one opening brace to the next. A valid
 * placeholder is replaced by its styled argument, and other text is escaped and copied. A separate
 * helper shortens a list of names for messages.
 */
#include "presenters/RichTemplate.h"

#include "text/I18n.h"

#include <charconv>

namespace zelvo::app {

namespace {

// The argument index a placeholder body names, when it is one.
std::optional<size_t> placeholderIndex(std::string_view body, size_t argCount)
{
    if (body.empty())
        return std::nullopt;
    std::string_view digits = body;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits too long for 64 bits are reported as out of range here, and the placeholder is then
    // left as plain text.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // "-0" still names argument 0, while "-1" is refused.
    if (negative && value != 0)
        return std::nullopt;
    if (static_cast<uint64_t>(value) >= argCount)
        return std::nullopt;
    return static_cast<size_t>(value);
}

QString verbatim(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped(); }

} // namespace

QString richRun(const RichArg& arg)
{
    // Escaping has to come before the tags are added, or the tags themselves would be shown as
    // text.
    QString run = arg.text.toHtmlEscaped();
    if (arg.color.isValid())
        run = QStringLiteral("<font color=\"%1\">%2</font>").arg(arg.color.name(QColor::HexRgb), run);
    if (arg.bold)
        run = QStringLiteral("<b>%1</b>").arg(run);
    return run;
}

QString richTemplate(std::string_view templ, const std::vector<RichArg>& args)
{
    QString out;
    std::string_view rest = templ;
    while (!rest.empty()) {
        const size_t open = rest.find('{');
        if (open == std::string_view::npos) {
            out += verbatim(rest);
            break;
        }
        const size_t close = rest.find('}', open + 1);
        if (close != std::string_view::npos) {
            if (auto n = placeholderIndex(rest.substr(open + 1, close - open - 1), args.size())) {
                out += verbatim(rest.substr(0, open));
                out += richRun(args[*n]);
                rest.remove_prefix(close + 1);
                continue;
            }
        }
        // Just the text up to and including this brace is consumed, so a later placeholder is
        // still found: in "{a {0}" the first brace is copied and "{0}" is then replaced.
        out += verbatim(rest.substr(0, open + 1));
        rest.remove_prefix(open + 1);
    }
    return out;
}

std::string joinNames(const std::vector<std::string>& names)
{
    const std::string separator = L("，");
    std::string joined;
    // Five names give the first four, joined, inside the "and others" wording; exactly four are
    // shown without it.
    const size_t shown = std::min<size_t>(names.size(), 4);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0)
            joined += separator;
        joined += names[i];
    }
    return names.size() > 4 ? L("{0} 等", joined) : joined;
}

} // namespace zelvo::app
