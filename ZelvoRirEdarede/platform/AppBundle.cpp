/*
 * Finds the application's folder from the path of the running executable and answers questions
 * about its contents. current() passes executablePath() to bundleOf() on the first call and keeps
 * the answer, even an empty one, for the life of the process. infoString() and resourcesFolder()
 * both start from that kept path, and a missing bundle, plist or key comes back as no value.
 */
#include "platform/AppBundle.h"

#include "UpdateFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zelvo::app::AppBundle {

namespace fs = std::filesystem;

QString executablePath()
{
    // /proc/self/exe names the real file even when the program was started through a link.
    const QString real = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!real.isEmpty())
        return real;
    return QCoreApplication::applicationFilePath();
}

std::optional<fs::path> bundleOf(const fs::path& executable)
{
    // Works on the path's text alone: /opt/Z.app/Contents/MacOS/z gives /opt/Z.app. A link is not
    // followed here, so the caller passes a path already resolved.
    const fs::path macos = executable.parent_path();
    const fs::path contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents")
        return std::nullopt;
    const fs::path bundle = contents.parent_path();
    if (bundle.extension() != ".app" || !update_files::infoPlistStrings(bundle))
        return std::nullopt;
    return bundle;
}

std::optional<fs::path> current()
{
    static const std::optional<fs::path> bundle = bundleOf(executablePath().toStdString());
    return bundle;
}

std::optional<std::string> infoString(const std::string& key)
{
    const auto bundle = current();
    if (!bundle)
        return std::nullopt;
    const auto info = update_files::infoPlistStrings(*bundle);
    if (!info)
        return std::nullopt;
    const auto it = info->find(key);
    if (it == info->end())
        return std::nullopt;
    return it->second;
}

std::string shortVersion()
{
    return infoString("CFBundleShortVersionString").value_or("2.0.0-dev");
}

std::optional<QString> resourcesFolder()
{
    const auto bundle = current();
    if (!bundle)
        return std::nullopt;
    return QString::fromStdString((*bundle / "Contents" / "Resources").string());
}

} // namespace zelvo::app::AppBundle
