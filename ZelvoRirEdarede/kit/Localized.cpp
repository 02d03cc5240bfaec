/*
 * Hands the text L() finds for a key to Qt code as a QString.
 */
#include "kit/Localized.h"

#include "text/I18n.h"

namespace zelvo::app {

QString localized(std::string_view key)
{
    return QString::fromStdString(L(key));
}

} // namespace zelvo::app
