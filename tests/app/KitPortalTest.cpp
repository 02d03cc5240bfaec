// The desktop portal's colour-scheme setting, read and followed over a real session bus with a
// fake portal of the test's own (run under dbus-run-session).
#include "kit/SystemAppearance.h"
#include "Patience.h"
#include "kit/ThemeManager.h"
#include "support/Task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Answers Read like the real portal: the value wrapped in a variant inside a variant.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Atomic because a test writes it on the main thread while Read loads it on the portal's
    // thread.
    std::atomic<uint> scheme{0};
    // When false, Read refuses even the colour-scheme key with the same NotFound error as an
    // unknown one.
    std::atomic<bool> knowsKey{true};

public slots:
    // ExportAllSlots puts this slot on the bus under its own name, so renaming it changes the
    // D-Bus method. It runs on the thread the portal lives in.
    QDBusVariant Read(const QString& ns, const QString& key)
    {
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme") || !knowsKey) {
            // sendErrorReply sends the reply itself, so the empty value returned below never
            // reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // The cast loads the atomic, so the innermost variant holds a plain uint. With scheme 1
        // the caller gets variant(variant(uint 1)).
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(static_cast<uint>(scheme)))));
    }
};

// Only on a bus of the test's own: the fake takes the portal's name.
bool privateSessionBus()
{
    // The environment is asked first, so without the opt-in the session bus is not even connected
    // to.
    return qEnvironmentVariable("ZELVO_TEST_PRIVATE_BUS") == QLatin1String("1")
        && QDBusConnection::sessionBus().isConnected();
}

// The fake portal on a connection of its own, served by a thread of its own so a blocking read
// from the main thread gets its answer.
class PortalHost {
public:
    PortalHost()
    {
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        m_thread.start();
        // Moved before it is registered, so calls from the bus run on m_thread from the first one
        // on.
        portal.moveToThread(&m_thread);
        // If the name is already owned, the object is not exported and registered stays false; the
        // tests assert it before going on.
        registered = m_connection.registerService(QString::fromLatin1(PortalAppearance::service))
            && m_connection.registerObject(QString::fromLatin1(PortalAppearance::path), &portal,
                                           QDBusConnection::ExportAllSlots);
    }
    ~PortalHost()
    {
        m_connection.unregisterObject(QString::fromLatin1(PortalAppearance::path));
        m_connection.unregisterService(QString::fromLatin1(PortalAppearance::service));
        // The portal goes back to this thread from its own before that thread ends.
        QThread* here = QThread::currentThread();
        // An object can only be moved away by the thread it lives in, hence the call into
        // m_thread. Blocking until it has run keeps quit() from ending the event loop that must
        // run it.
        QMetaObject::invokeMethod(&portal, [this, here] { portal.moveToThread(here); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        // Destroying a QThread that is still running aborts the program.
        m_thread.wait();
        // Frees the connection's name, so the next PortalHost in this process opens a new
        // connection. The old one closes when m_connection, the last reference here, goes.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    // Sends SettingChanged with the value wrapped in one variant. It leaves portal.scheme alone,
    // so a later Read still answers the old value.
    void announce(const QString& ns, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalAppearance::path),
                                                         QString::fromLatin1(PortalAppearance::interface),
                                                         QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }

    FakePortal portal;
    bool registered = false;

private:
    // Starts as an unconnected placeholder, as QDBusConnection has no default constructor; the
    // constructor's body assigns the real one.
    QDBusConnection m_connection{QString()};
    QThread m_thread;
};

} // namespace

TEST(PortalAppearance, UnwrapsTheNumberFromAnyDepthOfVariants)
{
    const QVariant once = QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
    const QVariant twice = QVariant::fromValue(QDBusVariant(once));
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(QVariant::fromValue(2u)), 2u);
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(once), 1u);
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(twice), 1u);
    // A signed number is accepted as long as it is not negative: int 0 comes out as 0u, while the
    // -1 below gives no value instead of wrapping to a huge uint.
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(QVariant::fromValue(QDBusVariant(QVariant(0)))), 0u);
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(QVariant(QStringLiteral("dark"))), std::nullopt);
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(QVariant()), std::nullopt);
    EXPECT_EQ(PortalAppearance::unwrapColorScheme(QVariant::fromValue(QDBusVariant(QVariant(-1)))), std::nullopt);
}

TEST(PortalAppearance, WithoutASessionBusHasNoPreference)
{
    // A name no connection was opened under gives a disconnected object, so this test needs no
    // bus.
    PortalAppearance appearance(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(appearance.prefersDark(), std::nullopt);
    EXPECT_FALSE(appearance.listening());
}

TEST(PortalAppearance, ReadsTheSettingAndFollowsItsChanges)
{
    if (!privateSessionBus())
        GTEST_SKIP() << "needs a private session bus (the CTest entry runs this under dbus-run-session)";
    PortalHost host;
    ASSERT_TRUE(host.registered);
    // Set before the appearance exists, so its first read cannot see the default 0.
    host.portal.scheme = 1;

    PortalAppearance appearance;
    EXPECT_TRUE(appearance.listening());
    EXPECT_EQ(appearance.colorScheme(), 1u);
    EXPECT_EQ(appearance.prefersDark(), true);

    // A manager of the test's own, not the shared one. Declared after the appearance it points to,
    // it is destroyed first.
    ThemeManager theme(&appearance);
    theme.setMode(ThemeMode::system);
    theme.apply();
    EXPECT_TRUE(theme.isDark());

    // The change signal carries a single variant; other settings are ignored.
    host.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), QVariant::fromValue(2u));
    host.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    EXPECT_TRUE(waitUntil([&] { return !theme.isDark(); }, zelvo::test::patienceMs(5000)));
    // The fake's own scheme is still 1 here, so the 2 can only have come from the signal.
    EXPECT_EQ(appearance.colorScheme(), 2u);

    // Back to dark first: 2 and 0 both end in light, so without this step the last wait would pass
    // at once.
    host.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    EXPECT_TRUE(waitUntil([&] { return theme.isDark(); }, zelvo::test::patienceMs(5000)));

    // "No preference" reads as light.
    host.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    EXPECT_TRUE(waitUntil([&] { return !theme.isDark(); }, zelvo::test::patienceMs(5000)));
}

TEST(PortalAppearance, APortalWithoutTheSettingOrNoPortalMeansNoPreference)
{
    if (!privateSessionBus())
        GTEST_SKIP() << "needs a private session bus (the CTest entry runs this under dbus-run-session)";
    {
        // Must come before the host below takes the portal's name, so that the read finds no one
        // to answer.
        PortalAppearance nobody;
        EXPECT_EQ(nobody.prefersDark(), std::nullopt);
    }
    PortalHost host;
    ASSERT_TRUE(host.registered);
    host.portal.knowsKey = false;
    PortalAppearance appearance;
    EXPECT_EQ(appearance.prefersDark(), std::nullopt);
    ThemeManager theme(&appearance);
    theme.setMode(ThemeMode::system);
    theme.apply();
    // With no preference to follow, system mode settles on light.
    EXPECT_FALSE(theme.isDark());
}

#include "KitPortalTest.moc"
