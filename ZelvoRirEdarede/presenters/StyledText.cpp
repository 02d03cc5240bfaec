/*
 * Builds sentences as lists of runs and turns them into what the views take. templateText cuts a
 * translated template into runs around its placeholders, the operators join pieces, and plainText,
 * toVariantList or richText ends the chain. Colour names stay names until richText passes them to
 * its lookup.
 */
#include "presenters/StyledText.h"
#include "presenters/RichTemplate.h"

#include "kit/Palette.h"
#include "kit/ThemeManager.h"

#include "text/I18n.h"

#include <QVariantMap>

namespace zelvo::app {

namespace {
// Marks an argument's place in the filled template. Translation tables hold no control characters.
constexpr char kOpen = '\x01';
constexpr char kClose = '\x02';
} // namespace

StyledText styled(std::string text, bool bold, std::string color, double opacity)
{
    // Empty text gives no run at all, so templateText can add the piece before a leading
    // placeholder without checking it.
    if (text.empty())
        return {};
    return {StyledRun{std::move(text), bold, std::move(color), opacity}};
}

StyledText templateText(std::string_view templ, const std::vector<StyledText>& args)
{
    // A marker character already in the template could not be told from the ones put in below, so
    // such a template comes back as one plain run, unfilled.
    if (templ.find(kOpen) != std::string_view::npos || templ.find(kClose) != std::string_view::npos)
        return styled(std::string(templ));
    // The core's placeholder filling decides what counts as a placeholder; markers in place of the
    // arguments tell afterwards where each one went.
    std::vector<I18nArg> markers;
    markers.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        markers.emplace_back(std::string(1, kOpen) + std::to_string(i) + kClose);
    const std::string filled = fillPlaceholders(templ, markers);

    StyledText out;
    size_t pos = 0;
    // With [ and ] for the two markers, "{1} of {0}" is filled as "[1] of [0]". The first round
    // adds no text and then args[1]; the second adds " of " and then args[0]. A placeholder used
    // twice adds its argument twice.
    while (pos < filled.size()) {
        const size_t open = filled.find(kOpen, pos);
        if (open == std::string::npos) {
            out += styled(filled.substr(pos));
            break;
        }
        out += styled(filled.substr(pos, open - pos));
        const size_t close = filled.find(kClose, open);
        // The digits were written by the marker loop, so they parse and lie within args. Argument
        // texts are not part of filled, so control characters in them do no harm.
        const size_t index = std::stoul(filled.substr(open + 1, close - open - 1));
        out += args[index];
        pos = close + 1;
    }
    return out;
}

StyledText& operator+=(StyledText& text, const StyledText& more)
{
    text.insert(text.end(), more.begin(), more.end());
    return text;
}

StyledText operator+(StyledText text, const StyledText& more)
{
    text += more;
    return text;
}

std::string plainText(const StyledText& text)
{
    std::string out;
    for (const StyledRun& run : text)
        out += run.text;
    return out;
}

QVariantList toVariantList(const StyledText& text)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(text.size()));
    for (const StyledRun& run : text)
        list.append(QVariantMap{{"text", QString::fromStdString(run.text)},
                                {"bold", run.bold},
                                {"color", QString::fromStdString(run.color)},
                                {"opacity", run.opacity}});
    return list;
}

QString richText(const StyledText& text, const PaletteLookup& palette)
{
    QString out;
    for (const StyledRun& run : text) {
        QColor color;
        if (run.color.starts_with('#'))
            color = QColor(QString::fromStdString(run.color));
        else if (!run.color.empty() && palette)
            color = palette(run.color);
        // The run's opacity multiplies the colour's own alpha: 0.5 and 0.5 give about 0.25. A run
        // without a valid colour carries no opacity into the rich text.
        if (color.isValid())
            color.setAlphaF(color.alphaF() * run.opacity);
        QString part = richRun(RichArg{QString::fromStdString(run.text), run.bold, color});
        // Rich text treats a plain newline as a space. The tag goes in after richRun, so it is not
        // part of the text handed over for formatting.
        out += part.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    }
    return out;
}

PaletteLookup windowPalette()
{
    // The theme is read once, when the lookup is made, so a lookup kept over a theme switch gives
    // the former colours. It holds a pointer, so the palette must outlive it.
    const Palette* palette = &Palette::forDark(ThemeManager::shared().isDark());
    return [palette](const std::string& name) -> QColor {
        for (const Palette::Field& field : Palette::fields())
            if (field.name == name)
                return palette->*field.member;
        // An invalid colour tells richText to keep the surrounding one.
        return {};
    };
}

} // namespace zelvo::app
