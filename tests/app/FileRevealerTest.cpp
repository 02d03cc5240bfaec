// Showing a file in the file manager: the FileManager1 call over a private session bus, and the
// containing folder when no file manager answers.
#include "platform/FileRevealer.h"

#include "PrivateSessionBus.h"
#include "TestEnv.h"
#include "support/Task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>


using namespace zelvo;
using namespace zelvo::app;

namespace {

// Stands in for a file manager on the bus and records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    QString startupId;

public slots:
    // ExportAllSlots offers this slot on the bus under its own name, so the name and the two
    // parameter types are part of the interface and must stay as they are. The list is appended
    // to, so a second call would show up in the comparison.
    void ShowItems(const QStringList& uris, const QString& startup)
    {
        shown += uris;
        startupId = startup;
    }
};

using PrivateBus = test::PrivateSessionBus;

} // namespace

TEST(FileRevealer, AsksTheFileManagerToShowTheFile)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = bus.connect("fm");
    ASSERT_TRUE(service.isConnected());
    FakeFileManager fm;
    // The object is registered before the service name is claimed, so a caller who finds the name
    // also finds the object.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    int folderOpens = 0;
    DesktopFileRevealer revealer(bus.connect("client"), [&](const QUrl&) {
        ++folderOpens;
        return true;
    });
    // The spy has to be connected before reveal(), or a signal sent early would be missed.
    QSignalSpy done(&revealer, &DesktopFileRevealer::revealed);
    revealer.reveal("/tmp/some folder/Annual Report #1.pdf");
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(done.at(0).at(1).toBool(), true) << "shown by the file manager";
    // The path arrives as a file URI: a space becomes %20 and "#" becomes %23, since a bare "#"
    // would start a fragment and cut the name short.
    EXPECT_EQ(fm.shown, QStringList{"file:///tmp/some%20folder/Annual%20Report%20%231.pdf"});
    EXPECT_EQ(fm.startupId, "");
    EXPECT_EQ(folderOpens, 0);
}

TEST(FileRevealer, OpensTheContainingFolderWhenNoFileManagerAnswers)
{
    // The bus runs but nobody owns the file manager's name on it, so the call fails and the folder
    // is opened instead.
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QList<QUrl> opened;
    DesktopFileRevealer revealer(bus.connect("client"), [&](const QUrl& folder) {
        opened << folder;
        return true;
    });
    QSignalSpy done(&revealer, &DesktopFileRevealer::revealed);
    revealer.reveal("/tmp/some folder/a.txt");
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(done.at(0).at(1).toBool(), false);
    // Argument 1 says whether the file manager showed the file, argument 2 passes on what the
    // folder opener returned.
    EXPECT_EQ(done.at(0).at(2).toBool(), true);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/some folder")});

    // Without any bus the folder opens at once.
    DesktopFileRevealer offline(QDBusConnection(QStringLiteral("no-such-connection")), [&](const QUrl& folder) {
        opened << folder;
        return false;
    });
    QSignalSpy offlineDone(&offline, &DesktopFileRevealer::revealed);
    offline.reveal("/srv/x/y.bin");
    // There is no wait here: with no connection the signal must be sent before reveal() returns.
    ASSERT_EQ(offlineDone.count(), 1);
    EXPECT_EQ(offlineDone.at(0).at(2).toBool(), false);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile("/srv/x"));
}

#include "FileRevealerTest.moc"
