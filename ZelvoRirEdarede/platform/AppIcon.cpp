#include "platform/AppIcon.h"

namespace zelvo::app::AppIcon {

const std::vector<int>& sizes()
{
    static const std::vector<int> all{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return all;
}

QIcon icon()
{
    static const QIcon built = [] {
        QIcon i;
        for (const int size : sizes())
            i.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(name)).arg(size), QSize(size, size));
        return i;
    }();
    return built;
}

} // namespace zelvo::app::AppIcon
