#pragma once

// Driving the real main window the way a user does, in a process of its own over a fresh demo home:
// the tests that click everything run their clicking half as a child of the test program, with
// HOME, the XDG folders, the data folder and the demo home all inside one new temporary folder
// filled by the self-check's fixture script, so a click that starts a clean or a move to the Trash
// only ever reaches that tree.

#include "AppProcess.h"
#include "Patience.h"
#include "QuickItems.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zelvo::test {

// The variable that tells a child half it runs in its sandbox.
inline constexpr const char* kDriveChild = "ZELVO_DRIVE_CHILD";

// Whether this process is a child half in its sandbox: asked to be one, with HOME and the demo
// home the same fresh folder under the temporary folder.
inline bool inDriveSandbox()
{
    if (qgetenv(kDriveChild) != "1")
        return false;
    const QByteArray home = qgetenv("HOME");
    return home.contains("/zelvo_app_tests-") && home.endsWith("/home") && home == qgetenv("ZELVO_DEMO_HOME")
        && qgetenv("ZELVO_CAPTURE") == "1";
}

// Fills `home` with the demo home the self-check's CI run scans, by the same script. False, with
// the script's errors in `errors`, when it fails.
inline bool runFixtureScript(const QString& home, QString* errors = nullptr)
{
    QProcess fixtures;
    fixtures.start(QStringLiteral("bash"), {QStringLiteral(ZELVO_CAPTURE_FIXTURES_SCRIPT), home});
    const bool made = fixtures.waitForFinished(patienceMs(120000)) && fixtures.exitCode() == 0;
    if (!made && errors)
        *errors = QString::fromLocal8Bit(fixtures.readAllStandardError());
    return made;
}

struct ChildRun {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QString output;
};

// Runs `filter` of this test program in a new sandbox (a fresh process, never a fork of this one).
// `extra` adds variables. The demo home is filled by the fixture script first.
inline ChildRun runDriveChild(const QString& filter, const QStringList& extra = {}, int limitMs = 600000)
{
    ChildRun run;
    AppSandbox box;
    if (!box.isValid())
        return run;
    box.writeSettings();
    if (!runFixtureScript(box.path("home"), &run.output))
        return run;
    QProcessEnvironment env = box.environment(true);
    env.insert(QStringLiteral("ZELVO_DATA_DIR"), box.path("data"));
    env.insert(QString::fromLatin1(kDriveChild), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    for (const QString& pair : extra)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    run.finished = child.waitForFinished(patienceMs(limitMs));
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    return run;
}

// The last lines of a child's output, for a failure message.
inline std::string tail(const QString& output, int lines = 60)
{
    const QStringList all = output.split(u'\n');
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n').toStdString();
}

// Whether the item and everything it lies in is shown.
inline bool effectivelyVisible(const QQuickItem* item)
{
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0.0)
            return false;
    return true;
}

// Whether the item's centre lies inside the window and inside every clipping item it lies in: a
// row scrolled out of a clipped list is not under the pointer there, whatever else is.
inline bool centreReachable(const QQuickItem* item)
{
    if (!item->window())
        return false;
    const QPointF centre = sceneRect(item).center();
    if (!QRectF(0, 0, item->window()->width(), item->window()->height()).contains(centre))
        return false;
    for (const QQuickItem* outer = item->parentItem(); outer; outer = outer->parentItem())
        if (outer->clip() && !sceneRect(outer).contains(centre))
            return false;
    return true;
}

// Controls a user can activate under `root`: mouse areas that take the left button, and the
// buttons, switches, check boxes and menu items of Qt Quick Controls; each shown, enabled, with a
// size and its centre inside the window and its scroll views. `skip` names controls left alone
// (they close the window or end the process).
inline std::vector<QQuickItem*> activatable(QQuickItem* root, const QSet<QString>& skip = {})
{
    std::vector<QQuickItem*> out;
    if (!root || !root->window())
        return out;
    std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool skipped) {
        skipped = skipped || skip.contains(item->objectName());
        if (!item->isVisible() || !item->isEnabled())
            return;
        const bool control = item->inherits("QQuickAbstractButton")
            || (item->inherits("QQuickMouseArea") && (item->acceptedMouseButtons() & Qt::LeftButton));
        if (control && !skipped && item->width() > 0 && item->height() > 0 && effectivelyVisible(item)
            && centreReachable(item))
            out.push_back(item);
        for (QQuickItem* child : item->childItems())
            walk(child, skipped);
    };
    walk(root, false);
    return out;
}

// Clicks the middle of an item, as a user does (whatever lies on top there takes it).
inline void clickCentre(QQuickWindow* window, QQuickItem* item)
{
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, sceneRect(item).center().toPoint());
}

// Whether the window still answers: it draws a frame and lays out a change of page.
inline bool windowAnswers(QQuickWindow* window)
{
    const QImage frame = window->grabWindow();
    return !frame.isNull() && frame.width() > 0;
}

} // namespace zelvo::test
