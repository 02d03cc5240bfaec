/*
 * Sorts Qt log messages by category first and by text second, and keeps a record of noted ones
 * behind a mutex. The filter and the record are independent: note() stores whatever it is given,
 * so a caller has to test a message first. With kAccepted empty, acceptedReason() returns none for
 * every message.
 */
#include "support/QmlMessages.h"

#include <QLatin1StringView>

#include <mutex>
#include <vector>

namespace zelvo::app::QmlMessages {

namespace {

struct Accepted {
    QLatin1StringView contains;
    const char* reason;
};

// Keep this short: each entry hides a class of messages from every test and from the self-check.
const std::vector<Accepted> kAccepted = {
};

// Prefixes cover subcategories too: "qt.qml.binding" matches "qt.qml".
bool startsWithAny(QLatin1StringView text, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (text.startsWith(QLatin1StringView(prefix)))
            return true;
    return false;
}

} // namespace

bool isQmlProblem(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    // The category may be null; as an empty view it matches no prefix, leaving the decision to the
    // text markers below.
    const QLatin1StringView category(context.category ? context.category : "");
    if (startsWithAny(category, {"qt.qml", "qt.quick", "qml", "js"}))
        return true;
    static const QLatin1StringView markers[] = {
        QLatin1StringView("qrc:/"),
        QLatin1StringView(".qml:"),
        QLatin1StringView("<Unknown File>"),
        QLatin1StringView("Binding loop detected"),
        QLatin1StringView("TypeError"),
        QLatin1StringView("ReferenceError"),
        QLatin1StringView("Cannot instantiate"),
        QLatin1StringView("QQmlComponent"),
        QLatin1StringView("QQmlExpression"),
        QLatin1StringView("QQuick"),
        QLatin1StringView("grabToImage"),
    };
    for (const QLatin1StringView marker : markers)
        if (message.contains(marker))
            return true;
    return false;
}

std::optional<QString> acceptedReason(const QString& message)
{
    // The first matching entry wins, so order matters where patterns overlap.
    for (const Accepted& entry : kAccepted)
        if (message.contains(entry.contains))
            return QString::fromUtf8(entry.reason);
    return std::nullopt;
}

QStringList acceptedList()
{
    QStringList list;
    for (const Accepted& entry : kAccepted)
        list << QString(entry.contains) + QStringLiteral(": ") + QString::fromUtf8(entry.reason);
    return list;
}

namespace {
std::mutex notedLock;
// Hands out a bare reference, so callers must hold notedLock for as long as they use it.
QStringList& notedList()
{
    static QStringList list;
    return list;
}
} // namespace

void note(const QString& message)
{
    std::lock_guard guard(notedLock);
    notedList() << message;
}

QStringList noted()
{
    std::lock_guard guard(notedLock);
    // The copy is made before the guard unlocks.
    return notedList();
}

} // namespace zelvo::app::QmlMessages
