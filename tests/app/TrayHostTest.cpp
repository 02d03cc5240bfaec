// The status item on a tray host of the test's own: a StatusNotifierWatcher on a private session bus
// takes the item's registration, reads its icon and tooltip, and clicks it through the D-Bus
// protocol. Runs only as its own process with a display (ctest AppDBus.TrayHost), because Qt
// decides once per process whether a tray host exists.
#include "shell/StatusBarController.h"
#include "Patience.h"

#include "support/Task.h"

#include "QmlTestEngine.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QThread>

#include <mutex>

#include <gtest/gtest.h>

using namespace zelvo::app;

namespace {

constexpr char watcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char itemInterface[] = "org.kde.StatusNotifierItem";

// The part of a tray host that items talk to. It answers from a thread of its own: Qt asks it
// questions with blocking calls from the interface thread.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        std::lock_guard guard(m_lock);
        return m_items;
    }
    // The bus name each registration came from, for calls back to the item.
    QStringList senders() const
    {
        std::lock_guard guard(m_lock);
        return m_senders;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        {
            std::lock_guard guard(m_lock);
            m_items << service;
            m_senders << message().service();
        }
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);

private:
    mutable std::mutex m_lock;
    QStringList m_items;
    QStringList m_senders;
};

struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};

std::vector<Pixmap> pixmaps(const QDBusArgument& argument)
{
    std::vector<Pixmap> list;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap p;
        argument.beginStructure();
        argument >> p.width >> p.height >> p.argb;
        argument.endStructure();
        list.push_back(p);
    }
    argument.endArray();
    return list;
}

// Calls without blocking: the item answers from this very thread.
QDBusMessage callAndWait(const QDBusConnection& bus, const QDBusMessage& call)
{
    QDBusPendingCall pending = bus.asyncCall(call, 5000);
    waitUntil([&] { return pending.isFinished(); }, zelvo::test::patienceMs(10000));
    return pending.reply();
}

QVariant itemProperty(const QDBusConnection& bus, const QString& service, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    call << QString::fromLatin1(itemInterface) << name;
    const QDBusMessage reply = callAndWait(bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QDBusMessage itemCall(const QDBusConnection& bus, const QString& service, const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", itemInterface, method);
    call << 10 << 10;
    return callAndWait(bus, call);
}

} // namespace

TEST(TrayHost, ItemRegistersShowsItsIconAndTooltipAndAnswersClicks)
{
    if (qEnvironmentVariable("ZELVO_TEST_TRAY_HOST") != QLatin1String("1"))
        GTEST_SKIP() << "runs as its own process with a display and a private session bus (AppDBus.TrayHost)";

    // The host's connection, its watcher and the thread it answers from, taken down in order.
    struct Host {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-host");
        Watcher* watcher = new Watcher;
        QThread thread;
        ~Host()
        {
            bus.unregisterService(watcherService);
            bus.unregisterObject("/StatusNotifierWatcher");
            thread.quit();
            thread.wait();
            delete watcher;
            QDBusConnection::disconnectFromBus("tray-host");
        }
    } hosting;
    QDBusConnection& host = hosting.bus;
    Watcher& watcher = *hosting.watcher;
    ASSERT_TRUE(host.isConnected());
    ASSERT_TRUE(host.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllContents));
    watcher.moveToThread(&hosting.thread);
    hosting.thread.start();
    ASSERT_TRUE(host.registerService(watcherService));

    // Qt looks for the watcher when the first status item is made.
    StatusBarController controller(zelvo::test::qmlTestEngine(), [] { return std::chrono::steady_clock::now(); },
                                   [] { return zelvo::HardwareStatus{}; });
    controller.install();
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().isEmpty(); }, zelvo::test::patienceMs(10000))) << "the item never registered";
    const QString item = watcher.items().first();
    ASSERT_TRUE(!item.startsWith('/') || !watcher.senders().isEmpty());
    const QString service = item.startsWith('/') ? watcher.senders().first() : item;
    ASSERT_TRUE(host.interface()->isServiceRegistered(service).value()) << service.toStdString();

    // The icon: the application's picture, unbadged, in several sizes.
    const QVariant iconValue = itemProperty(host, service, "IconPixmap");
    ASSERT_TRUE(iconValue.canConvert<QDBusArgument>());
    const std::vector<Pixmap> icons = pixmaps(iconValue.value<QDBusArgument>());
    ASSERT_FALSE(icons.empty());
    for (const Pixmap& p : icons) {
        EXPECT_GT(p.width, 0);
        EXPECT_EQ(p.argb.size(), qsizetype(p.width) * p.height * 4);
    }

    // The tooltip carries the application's name.
    const QVariant tipValue = itemProperty(host, service, "ToolTip");
    ASSERT_TRUE(tipValue.canConvert<QDBusArgument>());
    const QDBusArgument tip = tipValue.value<QDBusArgument>();
    QString iconName, title, description;
    tip.beginStructure();
    tip >> iconName;
    pixmaps(tip);
    tip >> title >> description;
    tip.endStructure();
    EXPECT_TRUE(title == controller.title() || description == controller.title())
        << title.toStdString() << " / " << description.toStdString();

    // A left click through the host opens the panel; a second one closes it.
    EXPECT_EQ(itemCall(host, service, "Activate").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return controller.panelVisible(); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(controller.panel()->width(), StatusBarController::panelWidth);

    // The host asks for the menu: the panel gives way and the menu comes up.
    bool menuShown = false;
    QObject::connect(controller.contextMenu(), &QMenu::aboutToShow, [&] { menuShown = true; });
    EXPECT_EQ(itemCall(host, service, "ContextMenu").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return menuShown; }, zelvo::test::patienceMs(5000)));
    EXPECT_FALSE(controller.panelVisible());
    EXPECT_EQ(controller.lastHideReason(), QString::fromUtf8(StatusBarController::hideApi));
    controller.contextMenu()->hide();

    // The badge changes the icon the host reads.
    controller.setAlert(true);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QVariant badged = itemProperty(host, service, "IconPixmap");
            if (!badged.canConvert<QDBusArgument>())
                return false;
            const auto shown = pixmaps(badged.value<QDBusArgument>());
            return !shown.empty() && !icons.empty() && shown.front().argb != icons.front().argb;
        },
        5000));

    controller.removeStatusItem();
}

#include "TrayHostTest.moc"
