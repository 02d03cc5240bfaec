// The judge of the self-check's "fit" walk: which texts it finds cut, clipped, drawn over each
// other, missing glyphs or too faint, on a small scene of its own.
#include "capture/TextAudit.h"

#include "QmlTestEngine.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using namespace zelvo::app;

namespace {

// Each Text is one case, told apart by its objectName. Some are counterparts that must pass:
// "meant" and "fading" declare their exception in a property, "scrolled" is cut only by the view
// it can be scrolled in (from y 20 in a height of 30), and "disabled" is pale inside a disabled
// item. "upper" lies 10 px right of and 3 px below "lower", so their words cross.
const char* kScene = R"qml(
import QtQuick
Window {
    width: 420; height: 300; visible: true; color: "#ffffff"
    Text { objectName: "whole"; x: 10; y: 10; text: "Readable"; color: "#222222"; font.pixelSize: 13 }
    Text { objectName: "elided"; x: 10; y: 40; width: 40; elide: Text.ElideRight; font.pixelSize: 13
           text: "A long sentence that is cut"; color: "#222222" }
    Text { objectName: "meant"; x: 10; y: 70; width: 40; elide: Text.ElideMiddle; font.pixelSize: 13
           property bool elideMeant: true; text: "/a/long/path/name.txt"; color: "#222222" }
    Item {
        x: 10; y: 100; width: 50; height: 20; clip: true
        Text { objectName: "clipped"; text: "Clipped by its box here"; color: "#222222"; font.pixelSize: 13 }
    }
    Text { objectName: "faint"; x: 10; y: 130; text: "Faint words"; color: "#bbbbbb"; font.pixelSize: 13 }
    Text { objectName: "fading"; x: 10; y: 160; text: "Fading"; color: "#dddddd"; font.pixelSize: 13
           property string contrastExempt: "fades with age" }
    Text { objectName: "lower"; x: 220; y: 10; text: "Overlapping"; color: "#222222"; font.pixelSize: 13 }
    Text { objectName: "upper"; x: 230; y: 13; text: "Overlapping"; color: "#222222"; font.pixelSize: 13 }
    Flickable {
        x: 220; y: 200; width: 150; height: 30; clip: true; contentHeight: 100
        Text { objectName: "scrolled"; y: 20; text: "Scrolled half out"; color: "#222222"; font.pixelSize: 13 }
    }
    Text { objectName: "noGlyph"; x: 220; y: 100; text: "Greek \u0378 gap"; color: "#222222"; font.pixelSize: 13 }
    Item {
        x: 220; y: 140; width: 120; height: 24; enabled: false
        Rectangle { anchors.fill: parent; color: "#eeeeee" }
        Text { objectName: "disabled"; anchors.centerIn: parent; text: "Disabled"; color: "#858585"; font.pixelSize: 13 }
    }
}
)qml";

using Found = std::set<std::pair<TextProblem::Kind, QString>>;

// Takes the name between the first # and the next space. In "Text#faint x" the hash is at 4 and
// the space at 10, which leaves 5 characters, "faint". With no space the rest is taken, with no
// hash the whole text.
QString nameIn(const QString& where)
{
    const int hash = where.indexOf(u'#');
    if (hash < 0)
        return where;
    const int end = where.indexOf(u' ', hash);
    return where.mid(hash + 1, end < 0 ? -1 : end - hash - 1);
}

} // namespace

TEST(TextAudit, FindsCutClippedOverlappingMissingAndFaintTextAndSparesWhatIsMeant)
{
    QQmlComponent component(&zelvo::test::qmlTestEngine());
    component.setData(kScene, QUrl(QStringLiteral("qrc:/TextAuditScene.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);

    // The audit gets the item tree and the picture drawn from it; the picture has to be taken
    // while the scene is in the state being judged.
    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    Found found;
    for (const TextProblem& problem : auditTexts(window->contentItem(), image))
        found.insert({problem.kind, nameIn(problem.where)});

    using K = TextProblem::Kind;
    // The sets must be equal, so this also proves that the texts not named here raise no problem.
    // An overlapping pair is reported under the upper text only.
    EXPECT_EQ(found, (Found{{K::elided, "elided"}, {K::clipped, "clipped"}, {K::lowContrast, "faint"},
                            {K::overlapping, "upper"}, {K::missingGlyph, "noGlyph"}}));
}

TEST(TextAudit, ContrastFollowsTheWcagFormulaAndBlendsTranslucentText)
{
    // By the formula (1 + 0.05) / (0 + 0.05) = 21 is the widest ratio there is, and equal colours
    // give 1.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
    // White text at 40 % on black is the grey it is drawn as.
    QColor white = Qt::white;
    // Alpha and opacity multiply: 0.8 * 0.5 = 0.4, and 0.4 * 255 = 102 over black.
    white.setAlphaF(0.8f);
    EXPECT_EQ(blend(white, 0.5, Qt::black), QColor(102, 102, 102));

    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(30, 20, 60));
    for (int x = 0; x < 6; ++x)
        image.setPixelColor(x, 4, Qt::white);
    // 6 of the 200 pixels are white. An average would raise red from 30 to about 37 and blue from
    // 60 to about 66, both outside the tolerance of 4, so only the prevailing colour passes.
    const QColor background = dominantColor(image, image.rect());
    EXPECT_LE(std::abs(background.red() - 30), 4);
    EXPECT_LE(std::abs(background.blue() - 60), 4);
}
