#include "kit/Translator.h"

#include "text/I18n.h"

#include <QCoreApplication>

namespace zelvo::app {

void I18nTranslator::install()
{
    static I18nTranslator* translator = [] {
        auto* t = new I18nTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(t);
        return t;
    }();
    (void)translator;
}

bool I18nTranslator::isSourceText(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF))
            return true;
    }
    return false;
}

bool I18nTranslator::isKey(const QString& sourceText)
{
    // Every table holds every key; English stands for all of them.
    const auto table = I18n::table(AppLanguage::en);
    return table && table->contains(sourceText.toStdString());
}

QString I18nTranslator::translate(const char*, const char* sourceText, const char*, int n) const
{
    if (!sourceText)
        return {};
    const QString source = QString::fromUtf8(sourceText);
    // A Chinese text is one of ours even when no table holds it yet: looking it up records it as
    // missing (the self-check reports those) and cuts a "#tag" suffix off what is shown.
    if (!isKey(source) && !isSourceText(source))
        return {};
    const auto text = n >= 0 ? I18n::templateOf(sourceText, static_cast<int64_t>(n)) : I18n::templateOf(sourceText);
    return QString::fromStdString(text);
}

} // namespace zelvo::app
