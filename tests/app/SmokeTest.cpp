// Starts the real application headless and checks the screenshot it saves of its main window.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "AppProcess.h"

#include <gtest/gtest.h>

// The child process inherits the real environment with a few values replaced, so its home, data
// and config folders all lie under the temporary directory and go away with it. The picture is
// looked for in that directory's "shots" folder, which the capture folders have to match.
TEST(AppSmoke, SavesAScreenshotOfTheMainWindow)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString shots = tmp.filePath("shots");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    zelvo::test::useOwnCaptureFolders(env, tmp.path());
    env.insert("HOME", tmp.filePath("home"));
    env.insert("XDG_DATA_HOME", tmp.filePath("home/.local/share"));
    env.insert("XDG_CONFIG_HOME", tmp.filePath("home/.config"));
    env.insert("ZELVO_CAPTURE", "1");

    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(ZELVO_APP_BINARY), {});
    // waitForFinished also returns true after a crash, and the exit code means something only
    // after a normal exit, so the status is checked as well.
    ASSERT_TRUE(proc.waitForStarted(10000));
    ASSERT_TRUE(proc.waitForFinished(120000)) << "the application did not quit";
    const QString out = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0) << out.toStdString() << proc.readAllStandardError().toStdString();

    const QImage image(QDir(shots).filePath("main-disclaimer-dark.png"));
    ASSERT_FALSE(image.isNull()) << "no picture saved";
    EXPECT_EQ(image.width(), 1220);
    EXPECT_EQ(image.height(), 840);

    // A real rendering has more than one colour.
    const QRgb first = image.pixel(0, 0);
    // Sampling every 7th pixel both ways reads at most 175 x 120 = 21000 of the 1024800 pixels,
    // and stops at the first that differs.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << "the picture is one flat colour";
}
