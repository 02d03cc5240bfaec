// Which messages count as QML or Qt Quick problems (each fails the test that caused it and the
// self-check), and that the tests' handler sees those of a running component.
#include "support/QmlMessages.h"

#include "QmlProblems.h"
#include "QmlTestEngine.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

#include <memory>

using namespace zelvo::app;

TEST(QmlProblems, TellsQmlAndQuickProblemsFromOtherMessages)
{
    struct Case {
        QtMsgType type;
        const char* category;
        const char* message;
        bool problem;
    };
    // The last field is the expected verdict. Category "default" appears with both verdicts at
    // warning level, so the category and level alone can't decide; the message text has to. The
    // qrc line at info level shows the opposite: a QML path doesn't count when the level is too
    // low.
    const Case cases[] = {
        {QtWarningMsg, "default", "qrc:/Zelvo/qml/modals/LogModal.qml:239:26: Cannot instantiate bound component outside its creation context", true},
        {QtWarningMsg, "default", "qrc:/Zelvo/qml/pages/DashboardView.qml:12: TypeError: Cannot read property 'x' of null", true},
        {QtWarningMsg, "default", "QML Item: Binding loop detected for property \"width\"", true},
        {QtWarningMsg, "qt.qml.binding", "anything the QML engine says", true},
        {QtCriticalMsg, "js", "a script's error", true},
        {QtWarningMsg, "default", "<Unknown File>: grabToImage: item's window is not visible", true},
        // Not QML's: the platform and the core speak for themselves.
        {QtWarningMsg, "default", "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
        {QtWarningMsg, "qt.qpa.fonts", "OpenType support missing for \"Noto Sans\", script 11", false},
        // Debug and info lines never count.
        {QtDebugMsg, "qml", "console.log from a view", false},
        {QtInfoMsg, "default", "qrc:/Zelvo/qml/Main.qml: loaded", false},
    };
    for (const Case& c : cases) {
        const QMessageLogContext context(nullptr, 0, nullptr, c.category);
        EXPECT_EQ(QmlMessages::isQmlProblem(c.type, context, QString::fromUtf8(c.message)), c.problem) << c.message;
    }
}

TEST(QmlProblems, EveryAcceptedMessageHasItsReason)
{
    // section() returns everything after the first ": ", so later colons stay part of the reason.
    // A line without that separator gives an empty reason and fails, and so does "x: too short",
    // whose reason has 9 characters where at least 11 are needed.
    for (const QString& line : QmlMessages::acceptedList())
        EXPECT_GT(line.section(QStringLiteral(": "), 1).size(), 10) << line.toStdString();
}

TEST(QmlProblems, AReferenceErrorInARunningComponentReachesTheHandler)
{
    // Has to exist before create(), since the provoked message would otherwise fail this very
    // test.
    zelvo::test::CollectQmlProblems collect;
    QQmlComponent component(&zelvo::test::qmlTestEngine());
    // The source comes from the string; the URL only gives the engine a location to name in its
    // messages.
    component.setData("import QtQuick\nItem { width: noSuchThing.width }", QUrl(QStringLiteral("qrc:/Zelvo/qml/Probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    // A binding that throws doesn't stop creation: the object still exists, and the error shows
    // only as a message.
    ASSERT_TRUE(object);
    ASSERT_FALSE(collect.messages().isEmpty());
    EXPECT_TRUE(collect.messages().constFirst().contains(QStringLiteral("noSuchThing"))) << collect.messages().constFirst().toStdString();
}
