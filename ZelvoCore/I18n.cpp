/*
 * Turns interface texts and their arguments into the final string: cut the context suffix from the
 * key, then replace the numbered placeholders. The count is accepted but not used here.
 */
#include "I18n.h"

#include <cmath>
#include <cstdio>

namespace zelvo {

I18nArg::I18nArg(double v)
{
    if (!std::isfinite(v)) {
        text = std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
        return;
    }
    char buf[64];
    // "%g" keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    text = buf;
}

std::string fillPlaceholders(std::string_view text, const std::vector<I18nArg>& args)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Copied arguments are not scanned again, so a "{1}" inside an argument stays as it is.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] == '}') {
            const size_t index = static_cast<size_t>(text[i + 1] - '0');
            if (index < args.size()) {
                out += args[index].text;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

namespace i18n_detail {

// Source-language lookup until the translation tables are wired in: strip a context suffix, fill placeholders.
std::string translate(std::string_view key, std::optional<int64_t>, const std::vector<I18nArg>& args)
{
    std::string_view source = key;
    // "Open#menu" becomes "Open"; a key that starts with '#' is kept whole.
    if (auto hash = source.find('#'); hash != std::string_view::npos && hash > 0)
        source = source.substr(0, hash);
    return fillPlaceholders(source, args);
}

} // namespace i18n_detail
} // namespace zelvo
