/*
 * Keeps the desktop's colour scheme number in m_scheme, read over D-Bus, and derives the dark
 * preference from it. The constructor subscribes to the change signal, then makes one blocking
 * read, and repeats the read asynchronously when the first gets no answer in time. The blocking
 * answer, the late answer and the signal all go through unwrapColorScheme(), so a value that holds
 * no usable number empties m_scheme. The blocking answer is stored silently, while the other two
 * emit changed().
 */
#include "kit/SystemAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaType>

namespace zelvo::app {

PortalAppearance::PortalAppearance(QDBusConnection bus, int readTimeoutMs, QObject* parent)
    : SystemAppearance(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // The string-based connect below needs the type known to the meta-type system first.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the read leaves no gap in which a change could be missed.
    m_listening = m_bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                                QStringLiteral("SettingChanged"), this,
                                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("Read"));
    read << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    const QDBusMessage reply = m_bus.call(read, QDBus::Block, readTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        takeReply(reply);
        return;
    }
    // These two errors only mean that no answer came within readTimeoutMs, so asking again is
    // worthwhile. Any other error ends the attempt and leaves m_scheme empty.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply")
        && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return; // no portal, or it has no such setting: no preference
    // A portal that is still starting answers later.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!w->isError()) {
            takeReply(w->reply());
            emit changed();
        }
    });
}

std::optional<bool> PortalAppearance::prefersDark() const
{
    // An empty scheme stays distinct from "not dark": 1 gives true, while 0, 2 and any other
    // number give false.
    if (!m_scheme)
        return std::nullopt;
    return *m_scheme == 1;
}

std::optional<uint> PortalAppearance::unwrapColorScheme(const QVariant& value)
{
    // One wrapper is peeled off per turn, so v(v(1)) needs two turns to reach 1 and v(1) needs
    // one. The depth limit bounds the loop.
    QVariant v = value;
    // The portal's Read answers v(v(u)); newer calls and the change signal carry v(u).
    for (int depth = 0; depth < 8 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    switch (v.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // The range is checked before narrowing, since -1 would wrap to 4294967295 and 4294967296
        // to 0, which reads as a valid setting.
        if (!ok || n < 0 || n > 0xFFFFFFFFLL)
            return std::nullopt;
        return static_cast<uint>(n);
    }
    default:
        return std::nullopt;
    }
}

void PortalAppearance::takeReply(const QDBusMessage& reply)
{
    const auto args = reply.arguments();
    // A reply without arguments clears the stored value instead of keeping the previous one.
    m_scheme = args.isEmpty() ? std::nullopt : unwrapColorScheme(args.constFirst());
}

void PortalAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
{
    if (ns != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey))
        return;
    m_scheme = unwrapColorScheme(value.variant());
    emit changed();
}

} // namespace zelvo::app
