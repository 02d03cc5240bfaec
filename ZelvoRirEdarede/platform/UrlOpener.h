#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace zelvo::app {

// Opens web addresses and files with the desktop's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // An http(s) or file URL, or an absolute file path; false when nothing could be started.
    virtual bool open(const QString& target) = 0;

    static std::unique_ptr<UrlOpener> makeDefault();
};

// Hands the target to the first opener program found (xdg-open, else gio open) as one argument of
// a child in a session of its own, started by the core's spawner, never through a shell; without
// either program nothing is opened.
class DesktopUrlOpener final : public UrlOpener {
public:
    // `programs` lists absolute paths of opener programs in order of preference; a program whose
    // file name is "gio" gets the "open" verb first.
    explicit DesktopUrlOpener(QStringList programs = defaultPrograms());
    bool open(const QString& target) override;

    static QStringList defaultPrograms();
    // The URL `target` names: a web or file URL as given, an absolute path as a file URL; empty
    // when it is neither.
    static QString normalized(const QString& target);

private:
    QStringList m_programs;
};

} // namespace zelvo::app
