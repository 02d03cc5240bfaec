/*
 * Offers the text helpers to QML, converting between Qt's types and the standard strings of the
 * translation functions. fill() produces plain text through fillPlaceholders(), while styled()
 * produces rich text through templateText(). The object holds no state of its own.
 */
#include "kit/TrObject.h"

#include "kit/TemplateText.h"

#include "text/I18n.h"

namespace zelvo::app {

namespace {

QString argText(const QVariant& value)
{
    return value.toString();
}

} // namespace

QString joinNames(const QStringList& names)
{
    const QString separator = QString::fromStdString(L("，"));
    // mid() accepts lists shorter than four. Four names are shown in full; with five, the first
    // four are joined and become "{0}" of the longer form.
    const QString shown = names.mid(0, 4).join(separator);
    if (names.size() > 4)
        return QString::fromStdString(L("{0} 等", shown.toStdString()));
    return shown;
}

QString TrObject::fill(const QString& tmpl, const QVariantList& args) const
{
    std::vector<I18nArg> list;
    list.reserve(static_cast<size_t>(args.size()));
    for (const auto& a : args)
        list.emplace_back(argText(a).toStdString());
    return QString::fromStdString(fillPlaceholders(tmpl.toStdString(), list));
}

QString TrObject::styled(const QString& tmpl, const QVariantList& styledArgs) const
{
    QStringList list;
    list.reserve(styledArgs.size());
    // Arguments are not escaped on this path, so plain text should pass through plain(), bold() or
    // colored() first.
    for (const auto& a : styledArgs)
        list.append(argText(a));
    return templateText(tmpl, list);
}

QString TrObject::plain(const QString& text) const
{
    return styledPlain(text);
}

QString TrObject::bold(const QString& text) const
{
    return styledBold(text);
}

QString TrObject::colored(const QString& text, const QColor& color, bool bold) const
{
    return styledColored(text, color, bold);
}

QString TrObject::key(const QString& sourceText) const
{
    return QString::fromStdString(I18n::templateOf(sourceText.toStdString()));
}

QString TrObject::count(const QString& sourceText, qint64 n) const
{
    return QString::fromStdString(Lp(sourceText.toStdString(), n));
}

QString TrObject::joinNames(const QStringList& names) const
{
    // The qualified name is needed: a bare joinNames() would find this member and call itself
    // without end.
    return zelvo::app::joinNames(names);
}

} // namespace zelvo::app
