/*
 * Turns launch at login on and off by writing or removing one autostart entry, and tells whether
 * that entry starts this same program. makeDefault() picks the folder and the program name.
 * setEnabled() writes what entryText() builds, and enabled() reads it back through programOf(), so
 * the escaping of one and the unescaping of the other must stay exact inverses. No state is
 * cached: the file on disk is the only record.
 */
#include "platform/LoginItem.h"

#include "platform/HomeLayout.h"
#include "store/AppPaths.h"
#include "text/I18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zelvo::app {

namespace {

constexpr char entryName[] = "com.zelvo.riredarede.desktop";
constexpr char programName[] = "zelvo-riredarede";
constexpr qint64 maxEntryBytes = 64 * 1024;

// canonicalFilePath() is empty for a file that does not exist; the cleaned path then stands in, so
// the result still names something.
QString canonical(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(path) : real;
}

// Undoes the escapes of a desktop-entry string value.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        // Drops the backslash and keeps the character, which also turns a doubled backslash into
        // one.
        default: out += next; break;
        }
    }
    return out;
}

// The value of `key` in the "[Desktop Entry]" group; none when absent.
std::optional<QString> entryValue(const QString& text, QStringView key)
{
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup || !line.startsWith(key))
            continue;
        // The prefix test alone would let Name match Name[zh_CN]; requiring = right after the key
        // rules that out. The first match wins.
        QStringView rest = line.mid(key.size()).trimmed();
        if (rest.startsWith(u'='))
            return rest.mid(1).trimmed().toString();
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<LoginItem> LoginItem::makeDefault()
{
    // Capture mode runs in a sandbox: its login item lives in the demo home's autostart folder (where
    // the startup items list it like any other) or the sandbox's data folder, never among the user's
    // real autostart entries.
    QString folder = AutostartLoginItem::userFolder();
    if (AppPaths::isCaptureMode())
        folder = AppPaths::demoHome()
            ? QString::fromStdString(HomeLayout::current().autostart())
            : QDir(QString::fromStdString(AppPaths::dataDirectory().string())).filePath(QStringLiteral("autostart"));
    const QString program = AutostartLoginItem::launchProgram(AutostartLoginItem::runningExecutable(),
        qEnvironmentVariable("APPIMAGE"), qEnvironmentVariable("PATH"));
    return std::make_unique<AutostartLoginItem>(folder, program);
}

QString AutostartLoginItem::runningExecutable()
{
    // /proc/self/exe names the real file even when the program was started through a link.
    const QString real = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return real.isEmpty() ? QCoreApplication::applicationFilePath() : real;
}

QString AutostartLoginItem::launchProgram(const QString& executable, const QString& appImage, const QString& searchPath)
{
    if (appImage.startsWith(u'/') && QFileInfo(appImage).isFile())
        return appImage;
    const QString name = QString::fromLatin1(programName);
    // The bare name is used only when the search path leads to this same file; otherwise a login
    // could start another copy that happens to share the name.
    if (!resolve(name, searchPath).isEmpty() && resolve(name, searchPath) == canonical(executable))
        return name;
    return canonical(executable);
}

QString AutostartLoginItem::resolve(const QString& program, const QString& searchPath)
{
    if (program.startsWith(u'/'))
        return QFileInfo(program).canonicalFilePath();
    // A relative path with a slash would depend on the working directory, so it names no program
    // here.
    if (program.isEmpty() || program.contains(u'/'))
        return {};
    const QStringList folders = searchPath.split(u':', Qt::SkipEmptyParts);
    const QString found = QStandardPaths::findExecutable(program, folders);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

AutostartLoginItem::AutostartLoginItem(QString folder, QString program)
    : m_folder(std::move(folder)), m_program(std::move(program))
{
}

QString AutostartLoginItem::entryPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(entryName));
}

QString AutostartLoginItem::userFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.startsWith(u'/'))
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart"));
}

std::optional<QString> AutostartLoginItem::entryText(const QString& program)
{
    // The fixed program name is the one bare name accepted; anything else must be an absolute
    // path.
    const bool bare = program == QLatin1String(programName);
    if (!bare && !program.startsWith(u'/'))
        return std::nullopt;
    // Quoted for the Exec field, then escaped again as a string value; the bare name needs neither.
    QString quoted = bare ? QString() : QStringLiteral("\"");
    // Two layers of escaping meet here. For /opt/a$b the file holds two backslashes before the $;
    // unescapeValue() leaves one, and the quote handling in programOf() removes that. A backslash
    // in the path therefore needs four. Control characters are refused, as a newline would end the
    // Exec line early.
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$': quoted += QStringLiteral("\\\\") + c; break;
        case '\\': quoted += QStringLiteral("\\\\\\\\"); break;
        case '%': quoted += QStringLiteral("%%"); break;
        default: quoted += c; break;
        }
    }
    if (!bare)
        quoted += u'"';
    // Both values go in through one arg() call, which replaces in a single pass. A path containing
    // %2, written %%2 by now, is thus not mistaken for the second placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Zelvo Rir Edarede\n"
                          "Name[zh_CN]=钧禾 Zov iz\n"
                          "Name[zh_TW]=鈞禾 Zov iz\n"
                          "Exec=%1 %2\n"
                          "Icon=com.zelvo.riredarede\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoted, LoginItem::loginLaunchArgument());
}

std::optional<QString> AutostartLoginItem::programOf(const QString& entryText)
{
    const auto exec = entryValue(entryText, u"Exec");
    if (!exec)
        return std::nullopt;
    // String escapes come off first, then the quoting, then the doubled percent signs: the reverse
    // of the order in which entryText() applies them.
    const QString line = unescapeValue(*exec);
    QString program;
    qsizetype i = 0;
    if (line.startsWith(u'"')) {
        for (i = 1; i < line.size() && line[i] != u'"'; ++i) {
            if (line[i] == u'\\' && i + 1 < line.size())
                ++i;
            program += line[i];
        }
        // The closing quote was never found, so the line names no usable program.
        if (i >= line.size())
            return std::nullopt;
    } else {
        // An unquoted program ends at the first space, which leaves out arguments such as
        // --login-item.
        for (; i < line.size() && !line[i].isSpace(); ++i)
            program += line[i];
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

bool AutostartLoginItem::enabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most maxEntryBytes, so keys beyond that count as absent. An absent switch key
    // equals neither text below and leaves the entry on.
    const QString text = QString::fromUtf8(file.read(maxEntryBytes));
    // The autostart specification's ways of switching an entry off.
    if (entryValue(text, u"Hidden") == QStringLiteral("true")
        || entryValue(text, u"X-GNOME-Autostart-enabled") == QStringLiteral("false"))
        return false;
    const auto program = programOf(text);
    if (!program)
        return false;
    // Both names are resolved with the present PATH, so a bare name and an absolute path to the
    // same file count as equal. The check for empty keeps two names that lead nowhere from
    // matching each other.
    const QString path = qEnvironmentVariable("PATH");
    const QString started = resolve(*program, path);
    return !started.isEmpty() && started == resolve(m_program, path);
}

std::optional<QString> AutostartLoginItem::setEnabled(bool on)
{
    const QString path = entryPath();
    if (!on) {
        // exists() follows links and is false for a dangling one, hence the second test. With
        // nothing there, switching off succeeds without doing anything.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            if (!QFile::remove(path))
                return QString::fromStdString(L("无法删除自启动项：{0}", path.toStdString()));
        }
        return std::nullopt;
    }

    // Built before the disk is touched, so a program path that cannot be written leaves an
    // existing entry as it was.
    const auto text = entryText(m_program);
    if (!text)
        return QString::fromStdString(L("程序路径无法写入自启动项：{0}", m_program.toStdString()));
    if (!QDir().mkpath(m_folder))
        return QString::fromStdString(L("无法创建文件夹：{0}", m_folder.toStdString()));
    // A link in our entry's place is replaced, never written through.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a session start
    // does not meet a half-written entry. A short write counts as failure and is never committed.
    QSaveFile file(path);
    const QByteArray bytes = text->toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QString::fromStdString(L("无法写入自启动项：{0}", path.toStdString()));
    return std::nullopt;
}

} // namespace zelvo::app
