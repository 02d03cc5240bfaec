#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace zelvo::app {

// `Tr` in QML: what `qsTr` leaves to do. Static texts are written `qsTr("源文本")` (they follow a
// language switch by themselves); this fills their "{n}" placeholders and builds styled sentences.
class TrObject : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // "{n}" replaced by the arguments as plain text; malformed placeholders stay.
    Q_INVOKABLE QString fill(const QString& tmpl, const QVariantList& args) const;
    // `templateText`: placeholders replaced by styled arguments (see `bold`, `colored`, `plain`).
    Q_INVOKABLE QString styled(const QString& tmpl, const QVariantList& styledArgs) const;
    Q_INVOKABLE QString plain(const QString& text) const;
    Q_INVOKABLE QString bold(const QString& text) const;
    Q_INVOKABLE QString colored(const QString& text, const QColor& color, bool bold = true) const;
    // The translation of a key that is only known at run time (a key held in a variable).
    Q_INVOKABLE QString key(const QString& sourceText) const;
    // The same with a count that picks the singular variant and fills "{0}".
    Q_INVOKABLE QString count(const QString& sourceText, qint64 n) const;
    // At most four names joined with the interface's list separator, "… and more" beyond.
    Q_INVOKABLE QString joinNames(const QStringList& names) const;
};

// The joined form of a list of names, as every message that names applications shows it.
QString joinNames(const QStringList& names);

} // namespace zelvo::app
