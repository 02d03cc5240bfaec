#include "kit/Translator.h"

#include "I18n.h"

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
    if (!isKey(source))
        return {};
    const auto text = n >= 0 ? I18n::templateOf(sourceText, static_cast<int64_t>(n)) : I18n::templateOf(sourceText);
    return QString::fromStdString(text);
}

} // namespace zelvo::app
