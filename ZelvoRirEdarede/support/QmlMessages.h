#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace zelvo::app {

// Warnings and errors of QML and Qt Quick only print; the tests and the self-check treat each one
// as a failure. These say which messages are such, and which few are accepted and why.
namespace QmlMessages {

// Whether a message is a warning or error of QML or Qt Quick: the application's QML files
// (qrc:/ sources), binding loops, type and reference errors, components that cannot be created,
// the Quick items' own warnings.
bool isQmlProblem(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The reason an otherwise failing message is accepted, or none.
std::optional<QString> acceptedReason(const QString& message);

// The accepted messages with their reasons, for the record (one "pattern: reason" per line).
QStringList acceptedList();

// A problem that counts: a QML problem that is not accepted.
inline bool counts(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    return isQmlProblem(type, context, message) && !acceptedReason(message);
}

// A process-wide record of problems (any thread), for the self-check's summary.
void note(const QString& message);
QStringList noted();

} // namespace QmlMessages

} // namespace zelvo::app
