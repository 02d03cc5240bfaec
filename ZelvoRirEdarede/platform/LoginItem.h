#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zelvo::app {

// The launch-at-login service: whether this program starts with the user's session.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Whether the entry exists and starts this very program.
    virtual bool enabled() const = 0;
    // Writes or removes the entry; a translated message when that failed.
    virtual std::optional<QString> setEnabled(bool on) = 0;

    // The command-line argument a login launch carries.
    static QString loginLaunchArgument() { return QStringLiteral("--login-item"); }
    // The backend for this session: the sandbox's own folder in capture mode, else the user's.
    static std::unique_ptr<LoginItem> makeDefault();
};

// An XDG autostart entry ("<folder>/com.zelvo.riredarede.desktop") whose Exec line starts
// `program` with the login-launch argument. The program is named as a user would start it: a bare
// name the search path finds, or an absolute path.
class AutostartLoginItem final : public LoginItem {
public:
    AutostartLoginItem(QString folder, QString program);

    // The program name a login start uses: the AppImage file for an AppImage copy ($APPIMAGE: the
    // folder it runs from is gone after the session), the bare name "zelvo-riredarede" when
    // `searchPath` finds this very program under it, else the program's own absolute path.
    static QString launchProgram(const QString& executable, const QString& appImage, const QString& searchPath);
    // The running program, links resolved.
    static QString runningExecutable();

    bool enabled() const override;
    std::optional<QString> setEnabled(bool on) override;

    QString entryPath() const;
    // $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is absolute, else ~/.config/autostart.
    static QString userFolder();
    // The entry's text for `program` (a bare name or an absolute path); none when it cannot be
    // written in an Exec line.
    static std::optional<QString> entryText(const QString& program);
    // The program an entry's Exec line starts; none when there is no usable Exec line.
    static std::optional<QString> programOf(const QString& entryText);
    // The file a program name starts: a bare name looked up on `searchPath`, links resolved; empty
    // when there is none.
    static QString resolve(const QString& program, const QString& searchPath);

private:
    QString m_folder;
    QString m_program;
};

} // namespace zelvo::app
