// The desktop services behind the shell: the autostart login item, the URL opener, the single-instance
// guard and the application bundle, each against real files, sockets and child processes.
#include "platform/AppIcon.h"
#include "Patience.h"
#include "platform/LoginItem.h"
#include "platform/SingleInstance.h"
#include "platform/UrlOpener.h"

#include "support/Task.h"

#include "FreshProcess.h"
#include "MessyParent.h"
#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvo::app;

namespace {

// Writes a file, making its parent folders first. A failed ASSERT leaves just this helper, and the
// calling test runs on with the failure recorded. The file is closed on return, so other processes
// can read or run it straight away.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty. Polling callers depend on this, since
// they ask before the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// ---- login item ----

// The icon's pictures are decoded on another thread; whoever asks first waits for them.
TEST(AppIcon, EverySizeIsItsOwnPictureWhenFirstAsked)
{
    const QIcon icon = AppIcon::icon();
    QList<QSize> expected;
    // The expected sizes keep the order of AppIcon::sizes(), because the lists are compared
    // element by element.
    for (const int size : AppIcon::sizes())
        expected.append(QSize(size, size));
    EXPECT_EQ(icon.availableSizes(), expected);
    EXPECT_FALSE(icon.isNull());
    for (const int size : AppIcon::sizes()) {
        // Both pictures are brought to one pixel format before they are compared, since images in
        // different formats do not compare equal even when they look the same.
        const QImage shipped =
            QImageReader(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(AppIcon::name)).arg(size)).read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The ratio of 1.0 asks for exactly size by size pixels. A higher one would make the icon
        // pick or scale another picture.
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(shipped.isNull()) << size;
        EXPECT_EQ(shown, shipped) << "the " << size << " px picture";
    }
    // A copy changed by its holder leaves the application's icon as it was.
    QIcon more = AppIcon::icon();
    // An 8 by 8 picture is a size the icon does not ship, so its presence tells the changed copy
    // from the application's icon. QIcon shares its data between copies and separates them on the
    // first change.
    QPixmap dot(8, 8);
    dot.fill(Qt::red);
    more.addPixmap(dot);
    EXPECT_TRUE(more.availableSizes().contains(QSize(8, 8)));
    EXPECT_EQ(AppIcon::icon().availableSizes(), expected);
}

TEST(AutostartLoginItem, ExecLineRoundTripsEveryPath)
{
    // The paths cover a space, a plain path, the characters that need care in an Exec line (quote,
    // backtick, dollar, backslash, percent) and text outside ASCII.
    const QStringList paths = {
        "/home/user/Zelvo Rir Edarede-x86_64.AppImage",
        "/usr/lib/zelvo-riredarede/zelvo-riredarede",
        "/opt/we\"ird`$HOME\\back%slash/prog",
        "/home/ünïcödé/程序/app",
    };
    for (const QString& path : paths) {
        const auto text = AutostartLoginItem::entryText(path);
        ASSERT_TRUE(text) << path.toStdString();
        EXPECT_TRUE(text->contains("--login-item"));
        // entryText and programOf have to be exact inverses: enabled() can recognise its own entry
        // only if the path comes back unchanged.
        EXPECT_EQ(AutostartLoginItem::programOf(*text), path) << text->toStdString();
    }
    // Paths an Exec line cannot carry are refused, not mangled.
    EXPECT_FALSE(AutostartLoginItem::entryText("/opt/line\nbreak/app"));
    // Besides absolute paths, the program's own bare name is accepted. A relative path and some
    // other bare name are both turned down.
    EXPECT_FALSE(AutostartLoginItem::entryText("relative/app"));
    EXPECT_FALSE(AutostartLoginItem::entryText("other-program"));
    // The program's own name goes in bare, as a user types it.
    const auto bare = AutostartLoginItem::entryText("zelvo-riredarede");
    ASSERT_TRUE(bare);
    // The newlines on both sides pin the whole line, so quotes around the name or an extra
    // argument would fail.
    EXPECT_TRUE(bare->contains("\nExec=zelvo-riredarede --login-item\n")) << bare->toStdString();
    EXPECT_EQ(AutostartLoginItem::programOf(*bare), "zelvo-riredarede");
}

// The entry names the program as the session will find it next time: the AppImage file (never the
// folder it is mounted at while it runs), the bare name when the search path leads to this very
// program, else its own path.
TEST(AutostartLoginItem, NamesTheProgramAsAUserRunsIt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The real program lies under lib and is reached through a link in bin, as in an installed
    // tree. Recognising it by the bare name therefore means following the link.
    const QString program = tmp.filePath("prefix/lib/zelvo-riredarede/zelvo-riredarede");
    writeFile(program, "#!/bin/true\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QDir().mkpath(tmp.filePath("prefix/bin"));
    // The link's text is relative and is resolved from prefix/bin, the folder the link lies in.
    ASSERT_TRUE(QFile::link("../lib/zelvo-riredarede/zelvo-riredarede", tmp.filePath("prefix/bin/zelvo-riredarede")));
    const QString other = tmp.filePath("other/zelvo-riredarede");
    writeFile(other, "#!/bin/true\n");
    QFile::setPermissions(other, QFile::permissions(other) | QFileDevice::ExeOwner);
    // For the AppImage it is enough that the file exists; it is neither executable nor ever
    // started here.
    const QString appImage = tmp.filePath("Apps/Zelvo.AppImage");
    writeFile(appImage, "ELF");
    const QString mounted = tmp.filePath(".mount_Zelvo1/usr/bin/zelvo-riredarede");
    writeFile(mounted, "#!/bin/true\n");
    QFile::setPermissions(mounted, QFile::permissions(mounted) | QFileDevice::ExeOwner);

    struct Case {
        const char* name;
        QString executable, appImage, searchPath, expected;
    };
    // The lookup cases all build on this folder. With "other" ahead of it, the bare name would
    // start the other copy, so the full path is expected; with a missing folder ahead of it, the
    // lookup moves on and finds the link.
    const QString bin = tmp.filePath("prefix/bin");
    const Case cases[] = {
        {"found on the search path", program, {}, "/nowhere:" + bin, "zelvo-riredarede"},
        {"not on the search path", program, {}, "/nowhere", program},
        {"another copy comes first", program, {}, tmp.filePath("other") + ":" + bin, program},
        {"an AppImage", mounted, appImage, bin, appImage},
        {"an AppImage that is gone", program, tmp.filePath("Apps/gone.AppImage"), bin, "zelvo-riredarede"},
        {"an AppImage named relatively", program, "Apps/Zelvo.AppImage", "/nowhere", program},
    };
    // The program, the AppImage and the search path are all passed in, so these cases do not
    // depend on the environment of the test process.
    for (const auto& c : cases)
        EXPECT_EQ(AutostartLoginItem::launchProgram(c.executable, c.appImage, c.searchPath), c.expected) << c.name;

    // An entry with the bare name is on while the search path finds this program.
    zelvo::test::ScopedEnv env;
    // From here on the environment does matter: enabled() has to look a bare name up on PATH. The
    // scope object puts the old value back.
    env.set("PATH", bin.toStdString());
    AutostartLoginItem item(tmp.filePath("autostart"), "zelvo-riredarede");
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());
    // These are fresh objects over the same folder, so what they report comes from the entry on
    // disk and not from something the first object remembered.
    EXPECT_TRUE(AutostartLoginItem(tmp.filePath("autostart"), program).enabled()) << "the same program by its path";
    EXPECT_FALSE(AutostartLoginItem(tmp.filePath("autostart"), other).enabled());
    // The entry itself is unchanged. Just the search path moved, and with it the program that the
    // bare name leads to.
    env.set("PATH", tmp.filePath("other").toStdString());
    EXPECT_FALSE(AutostartLoginItem(tmp.filePath("autostart"), program).enabled()) << "the name now starts another program";
}

TEST(AutostartLoginItem, ProgramOfReadsOnlyTheDesktopEntryGroup)
{
    // The arguments after the program are dropped.
    EXPECT_EQ(AutostartLoginItem::programOf("[Desktop Entry]\nExec=/usr/bin/app --x\n"), "/usr/bin/app");
    // An Exec key in another group is passed over, spaces around the equals sign are allowed, and
    // a quoted path keeps its inner space.
    EXPECT_EQ(AutostartLoginItem::programOf("[Other]\nExec=/bad\n[Desktop Entry]\nExec = \"/a b/c\" -y\n"), "/a b/c");
    EXPECT_FALSE(AutostartLoginItem::programOf("[Desktop Entry]\nName=x\n"));
    // A quote that is not closed gives no program at all, rather than the rest of the line.
    EXPECT_FALSE(AutostartLoginItem::programOf("[Desktop Entry]\nExec=\"/unterminated\n"));
}

TEST(AutostartLoginItem, WritesAndRemovesTheEntryForThisProgram)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The folder name has a space, so the entry is right only if the path is quoted when written
    // and unquoted when read.
    const QString program = tmp.filePath("bin dir/Zelvo");
    writeFile(program, "#!/bin/true\n");
    const QString folder = tmp.filePath("config/autostart");
    AutostartLoginItem item(folder, program);
    // Neither the entry nor its folder exists yet, and that reads as off, not as an error.
    EXPECT_FALSE(item.enabled());

    // An empty optional means success, and a text would be the error. The call also has to make
    // both missing levels of the folder.
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(item.entryPath()));
    EXPECT_TRUE(item.entryPath().endsWith("/com.zelvo.riredarede.desktop"));
    EXPECT_TRUE(item.enabled());

    // Reached through a link, it is still this program.
    ASSERT_TRUE(QFile::link(program, tmp.filePath("link")));
    EXPECT_TRUE(AutostartLoginItem(folder, tmp.filePath("link")).enabled());
    // An entry that starts another program is not ours to count as on.
    EXPECT_FALSE(AutostartLoginItem(folder, tmp.filePath("other")).enabled());

    // The autostart specification's switches turn it off.
    const QByteArray text = readFile(item.entryPath());
    // The changed text is written over the entry while "text" keeps the original. The next step
    // therefore starts clean, and each switch is tested alone.
    writeFile(item.entryPath(), text + "Hidden=true\n");
    EXPECT_FALSE(item.enabled());
    // replace() works in place, so it is applied to a copy and the constant original is left
    // alone.
    writeFile(item.entryPath(), QByteArray(text).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
    EXPECT_FALSE(item.enabled());

    // The entry on disk is switched off at this point, yet turning the item off still has to
    // delete the file.
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    EXPECT_FALSE(item.enabled());
    // Turning it off a second time finds nothing to remove, and that counts as success.
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
}

TEST(AutostartLoginItem, ReplacesALinkInItsPlaceWithoutWritingThroughIt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString program = tmp.filePath("app");
    writeFile(program, "x");
    const QString target = tmp.filePath("elsewhere.txt");
    writeFile(target, "keep");
    AutostartLoginItem item(tmp.filePath("autostart"), program);
    QDir().mkpath(tmp.filePath("autostart"));
    // The entry's place is taken by a link to an unrelated file. Opening that path for writing
    // would follow the link and overwrite the file's "keep".
    ASSERT_TRUE(QFile::link(target, item.entryPath()));
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    // The link has to be gone, with a regular file in its place, and the file it pointed to must
    // still hold its old text.
    EXPECT_FALSE(QFileInfo(item.entryPath()).isSymLink());
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_TRUE(item.enabled());
}

TEST(AutostartLoginItem, ReportsAFolderItCannotMake)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A plain file stands where a parent folder is needed, so making the folder fails even for
    // root, whom missing permissions would not stop.
    writeFile(tmp.filePath("file"), "not a folder");
    AutostartLoginItem item(tmp.filePath("file/autostart"), tmp.filePath("app"));
    const auto error = item.setEnabled(true);
    ASSERT_TRUE(error);
    // The error names the folder that could not be made, so the user can tell where the trouble
    // lies.
    EXPECT_TRUE(error->contains(tmp.filePath("file/autostart"))) << error->toStdString();
    EXPECT_FALSE(item.enabled());
}

TEST(AutostartLoginItem, FolderFollowsXdgConfigHomeAndCaptureModeStaysInItsSandbox)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    zelvo::test::ScopedEnv env;
    env.set("HOME", tmp.filePath("home").toStdString());
    env.set("XDG_CONFIG_HOME", tmp.filePath("xdg").toStdString());
    // The variable may be inherited from whoever started the tests, and it would change where the
    // login item goes.
    env.unset("ZELVO_CAPTURE");
    EXPECT_EQ(AutostartLoginItem::userFolder(), tmp.filePath("xdg/autostart"));
    // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config under HOME.
    env.set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(AutostartLoginItem::userFolder(), tmp.filePath("home/.config/autostart"));

    // A usable folder is set again on purpose. The later check that nothing appeared there would
    // mean little if the value were still one that gets ignored.
    env.set("XDG_CONFIG_HOME", tmp.filePath("xdg").toStdString());
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DATA_DIR", tmp.filePath("sandbox").toStdString());
    // The environment has to be complete before this call, since the default item takes its folder
    // from it. In capture mode that is "autostart" under ZELVO_DATA_DIR.
    const auto item = LoginItem::makeDefault();
    EXPECT_EQ(item->setEnabled(true), std::nullopt);
    EXPECT_TRUE(item->enabled());
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("sandbox/autostart/com.zelvo.riredarede.desktop")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("xdg/autostart")));
    EXPECT_EQ(item->setEnabled(false), std::nullopt);
}

// ---- URL opener ----

TEST(DesktopUrlOpener, NormalisesOnlyWebAndFileTargets)
{
    // An empty result means the target is refused. Scheme and host come out in lower case, and an
    // absolute path becomes a file address with its space written as %20. A text such as "--help"
    // must be refused, or the opener would take it for an option.
    const std::vector<std::pair<QString, QString>> cases = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"HTTP://Example.org", "http://example.org"},
        {"/tmp/a b.txt", "file:///tmp/a%20b.txt"},
        {"file:///tmp/x", "file:///tmp/x"},
        {"https://", ""},
        {"ftp://example.org/x", ""},
        {"javascript:alert(1)", ""},
        {"--help", ""},
        {"relative/path", ""},
        {"", ""},
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(DesktopUrlOpener::normalized(target), expected) << target.toStdString();
}

TEST(DesktopUrlOpener, PassesTheUrlAsOneArgumentToTheOpener)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString record = tmp.filePath("args");
    // A stand-in opener that records its arguments one per line.
    const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.toUtf8() + "'; done\n";
    for (const char* name : {"xdg-open", "gio"}) {
        const QString program = tmp.filePath(name);
        writeFile(program, script);
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // gio needs the word "open" before the address, so it receives two arguments where xdg-open
    // gets one.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"xdg-open", "file:///tmp/a%20b;%20rm%20-rf%20x\n"},
        {"gio", "open\nfile:///tmp/a%20b;%20rm%20-rf%20x\n"},
    };
    for (const auto& [name, expected] : cases) {
        QFile::remove(record);
        // The first candidate does not exist, so the opener has to move on to the second.
        DesktopUrlOpener opener({tmp.filePath("missing"), tmp.filePath(name)});
        // Spaces and a semicolon would split the text or start a second command if a shell saw it.
        // The record must show it as one encoded argument.
        ASSERT_TRUE(opener.open("/tmp/a b; rm -rf x"));
        // The opener runs on after open() returns, so its record appears later. Waiting for the
        // right number of line ends, one for xdg-open and two for gio, avoids reading a record
        // that is half written.
        ASSERT_TRUE(waitUntil([&] { return readFile(record).count('\n') == expected.count('\n'); }, zelvo::test::patienceMs(10000)));
        EXPECT_EQ(readFile(record), expected) << name;
    }
    DesktopUrlOpener opener({tmp.filePath("xdg-open")});
    EXPECT_FALSE(opener.open("mailto:someone@example.org"));
    // No opener at its fixed place: nothing is started, not even one found on the search path.
    EXPECT_FALSE(DesktopUrlOpener({tmp.filePath("missing")}).open("https://example.org/"));
    EXPECT_FALSE(DesktopUrlOpener({QStringLiteral("xdg-open")}).open("https://example.org/"));
}

TEST(DesktopUrlOpener, TheOpenerGetsNoDescriptorOfOursAndNoBlockedSignal)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString record = tmp.filePath("seen");
    // This marker is created by the script's last command, so once it exists the two records
    // before it are finished.
    const QString done = tmp.filePath("done");
    // A stand-in opener that writes down its open descriptors and its signal masks.
    const QByteArray script = "#!/bin/sh\nls -1 /proc/$$/fd > '" + record.toUtf8() + "'\n"
        + QByteArray::fromStdString(zelvo::test::shellStatusInto("'" + record.toStdString() + ".status'")) + "\n: > '"
        + done.toUtf8() + "'\n";
    const QString program = tmp.filePath("xdg-open");
    writeFile(program, script);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The result is kept outside the block so that it can be checked after the parent's mess has
    // been cleared up.
    bool opened = false;
    {
        // Descriptors left open across exec and a signal blocked, as a desktop session or a
        // library may leave them.
        zelvo::test::MessyParent parent;
        opened = DesktopUrlOpener({program}).open("https://example.org/");
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(done); }, zelvo::test::patienceMs(10000)));

    const QStringList fds = QString::fromUtf8(readFile(record)).split(u'\n', Qt::SkipEmptyParts);
    // The planted descriptors are looked for by number. The script's own ones, such as standard
    // output, are expected in the list and are not checked.
    for (const int fd : zelvo::test::MessyParent::planted)
        EXPECT_FALSE(fds.contains(QString::number(fd))) << fds.join(u' ').toStdString();
    // The kernel gives the mask on a line such as "SigBlk:" followed by sixteen hex digits, one
    // bit for each of 64 signals. Sixteen zeros mean that nothing is blocked.
    const QStringList mask = QString::fromUtf8(readFile(record + QStringLiteral(".status")))
                                 .split(u'\n', Qt::SkipEmptyParts)
                                 .filter(QStringLiteral("SigBlk"));
    ASSERT_EQ(mask.size(), 1);
    EXPECT_EQ(mask.front().section(u':', 1).trimmed(), QStringLiteral("0000000000000000"));
}

// ---- single instance ----

namespace {

// Claims from a worker thread, as a second process would, while this thread keeps serving.
SingleInstance::Claim claimElsewhere(const QString& folder)
{
    // The folder is captured by value because the lambda runs on another thread. The claiming
    // object is created and destroyed there as well.
    auto future = QtConcurrent::run([folder] {
        SingleInstance other(folder);
        return other.claim();
    });
    // A plain blocking wait here would keep this thread from answering, and the worker's claim
    // depends on that answer.
    waitUntil([&] { return future.isFinished(); }, zelvo::test::patienceMs(20000));
    // If the wait above ran out, result() still blocks until the worker is done, so the value is
    // always a real one.
    return future.result();
}

} // namespace

TEST(SingleInstance, SecondClaimAsksTheFirstToShowItself)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Held by pointer so that the first copy can be ended in the middle of the test.
    auto first = std::make_unique<SingleInstance>(folder.path());
    QSignalSpy shown(first.get(), &SingleInstance::showRequested);
    ASSERT_EQ(first->claim(), SingleInstance::Claim::primary);
    EXPECT_TRUE(QFileInfo(first->socketPath()).exists());

    // The claim returns secondary because a primary already answers in this folder, and the
    // primary must have raised its signal exactly once for it.
    EXPECT_EQ(claimElsewhere(folder.path()), SingleInstance::Claim::secondary);
    EXPECT_EQ(shown.count(), 1);

    // Once the first copy is gone its socket file is stale and the next claim wins.
    first.reset();
    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
}

TEST(SingleInstance, IgnoresRequestsThatAreNotTheShowRequest)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);

    // The path is copied into the lambda, so the worker does not touch the SingleInstance object
    // that belongs to this thread.
    auto garbage = QtConcurrent::run([path = first.socketPath()] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(3000))
            return QByteArray("no connection");
        // One complete line that is not the request is followed by 200 bytes without a line end,
        // so both a wrong line and an unfinished one are covered.
        socket.write(QByteArray("hello\n") + QByteArray(200, 'x'));
        socket.waitForBytesWritten(3000);
        socket.waitForReadyRead(1000);
        return socket.readAll();
    });
    waitUntil([&] { return garbage.isFinished(); }, zelvo::test::patienceMs(10000));
    // Empty means that the worker connected and got no answer. A failed connection would return
    // the text "no connection" and fail here.
    EXPECT_EQ(garbage.result(), QByteArray());
    EXPECT_EQ(shown.count(), 0);
    // With no socket at that path the request has to report failure, not success.
    EXPECT_FALSE(SingleInstance::sendShowRequest(folder.filePath("nothing-listens"), 500));
}

TEST(SingleInstance, IgnoresAnotherUsersRequest)
{
    // The same test body runs in two processes. The child takes this branch and leaves it through
    // _exit, so it never reaches the checks meant for the parent.
    if (zelvo::test::childRole() == "other-user") {
        // A fresh process as "nobody": connect, ask, and report whether an answer came.
        const char* path = std::getenv("ZELVO_TEST_SOCKET");
        // The order matters: groups first, then the group id, and the user id last, because once
        // root is given up the other two calls are no longer allowed.
        if (!path || ::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the copied path stays terminated.
        std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(2);
        // The server may already have closed the connection: no SIGPIPE for that.
        [[maybe_unused]] const auto w = ::send(fd, "show\n", 5, MSG_NOSIGNAL);
        char reply[8] = {};
        // This blocks until the server answers or closes. A close gives 0 and a reset gives -1,
        // and both count as ignored, which is exit code 1.
        const ssize_t n = ::read(fd, reply, sizeof reply);
        ::_exit(n > 0 ? 0 : 1);
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to speak as another user";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
    // Open the way for this test only: normally the folder and socket keep other users out.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    ::chmod(QFile::encodeName(first.socketPath()).constData(), 0777);

    // Another user's process is a fresh copy of this test, never a fork of this threaded one.
    const pid_t child = zelvo::test::startThisTest(
        {"other-user", {{"ZELVO_TEST_SOCKET", QFile::encodeName(first.socketPath()).toStdString()}}});
    // A failed start must stop the test here, since waitpid with -1 would wait for any child at
    // all.
    ASSERT_GT(child, 0);
    int status = -1;
    // WNOHANG makes waitpid return 0 while the child still runs, so this thread stays free to
    // serve the socket. A blocking wait would stall both sides: the child waits for an answer or a
    // close that has to come from here.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, zelvo::test::patienceMs(60000)));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "1: connected and ignored; 0: answered; 2: could not connect; 3: not another user";
    EXPECT_EQ(shown.count(), 0);
}

// ---- installed layout ----

// `cmake --install` lays the program out in the GNU folders, with nothing that names the prefix: the
// tree moved elsewhere still starts, and every file it made is in the install manifest.
TEST(InstalledLayout, GnuFoldersRelocatableAndInTheManifest)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prefix = tmp.filePath("prefix");
    QProcess install;
    install.start(QStringLiteral(ZELVO_CMAKE), {"--install", ZELVO_BUILD_DIR, "--prefix", prefix});
    // The copy must be complete before anything under the prefix is examined, and the exit code
    // below means something only after that.
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString exe = prefix + "/lib/zelvo-riredarede/zelvo-riredarede";
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    // Qt resolves a link's target to an absolute path, so these two checks show where the link
    // leads but not how it is written.
    EXPECT_EQ(QFile::symLinkTarget(prefix + "/bin/zelvo-riredarede"), exe);
    EXPECT_EQ(QFileInfo(prefix + "/bin/zelvo-riredarede").symLinkTarget(), exe);
    // readlink gives the link's raw text, which must be relative for the tree to be movable. It
    // adds no terminator, so the buffer is zeroed and its last byte kept free.
    char target[256] = {};
    ASSERT_GT(::readlink(QFile::encodeName(prefix + "/bin/zelvo-riredarede").constData(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../lib/zelvo-riredarede/zelvo-riredarede");
    const QByteArray entry = readFile(prefix + "/share/applications/com.zelvo.riredarede.desktop");
    // The menu entry starts the program by its bare name, with no prefix and without the login
    // item's argument.
    EXPECT_TRUE(entry.contains("\nExec=zelvo-riredarede\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=com.zelvo.riredarede\n"));
    for (const char* file : {"share/icons/hicolor/scalable/apps/com.zelvo.riredarede.svg",
                             "share/icons/hicolor/16x16/apps/com.zelvo.riredarede.png",
                             "share/icons/hicolor/512x512/apps/com.zelvo.riredarede.png",
                             "share/metainfo/com.zelvo.riredarede.metainfo.xml", "share/man/man1/zelvo-riredarede.1.gz",
                             "share/licenses/zelvo-riredarede/LICENSE"})
        EXPECT_TRUE(QFileInfo::exists(prefix + "/" + file)) << file;
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/doc")) << "Debian's own files go into the .deb only";

    // Every file and link under the prefix is in the manifest, and nothing else is.
    QStringList made;
    // System brings in links whose target is missing and Hidden brings in dot files, so neither
    // can escape the comparison. Folders are left out of the list.
    QDirIterator it(prefix, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        made << it.next();
    // CMake writes this list into the build folder during the install above, with one absolute
    // path per line, in the same form as the iterator's.
    QStringList listed = QString::fromUtf8(readFile(QStringLiteral(ZELVO_BUILD_DIR "/install_manifest.txt")))
                             .split(u'\n', Qt::SkipEmptyParts);
    // The two lists come in different orders, so both are sorted before they are compared.
    made.sort();
    listed.sort();
    EXPECT_EQ(made, listed);
    const QByteArray metainfo = readFile(prefix + "/share/metainfo/com.zelvo.riredarede.metainfo.xml");
    EXPECT_TRUE(metainfo.contains("<release version=\"" ZELVO_VERSION "\"")) << "the release is the project version";
    // The search goes through the raw bytes of each file, so it also finds a prefix built into a
    // binary, such as a library search path.
    for (const QString& text : made)
        EXPECT_FALSE(readFile(text).contains(QFile::encodeName(prefix))) << text.toStdString() << " names the prefix";

    // Moved elsewhere, the tree still starts: the version without a display.
    const QString moved = tmp.filePath("moved");
    // After the rename the old prefix no longer exists, so a leftover path into it could not
    // resolve by luck.
    ASSERT_TRUE(QDir().rename(prefix, moved));
    QProcess version;
    // An empty environment takes away the display and any library path of the test process, so the
    // program has to find what it needs from its own place.
    version.setProcessEnvironment(QProcessEnvironment());
    version.start(moved + "/bin/zelvo-riredarede", {"--version"});
    ASSERT_TRUE(version.waitForFinished(60000));
    EXPECT_EQ(version.exitCode(), 0);
    // The whole output is compared, so a warning or any other extra line on standard output would
    // fail the test.
    EXPECT_EQ(version.readAllStandardOutput(), QByteArray("zelvo-riredarede " ZELVO_VERSION "\n"));
}
