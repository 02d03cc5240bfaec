// The widget kit drawn offscreen in both themes: every effect the software renderer cannot draw
// by itself (glows, diagonal gradients, the backdrop) must reach the picture. With
// ZELVO_KIT_SHOTS=<folder> the pictures are kept there for a look.
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "support/Task.h"

#include <QColor>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "QmlTestEngine.h"
#include "Patience.h"
#include "QuickItems.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

constexpr const char* kGallery = R"qml(
import QtQuick
import Zelvo

Window {
    width: 900
    height: 640
    color: P.bgBottom

    Column {
        x: 30; y: 30
        spacing: 26

        Row {
            spacing: 24
            ZelvoButton { objectName: "primary"; text: "Primary"; symbol: "sparkles" }
            ZelvoButton { objectName: "green"; kind: Kit.ButtonKind.green; text: "Green" }
            ZelvoButton { objectName: "ghost"; kind: Kit.ButtonKind.ghost; text: "Ghost"; symbol: "arrow.clockwise" }
            ZelvoButton { objectName: "danger"; kind: Kit.ButtonKind.danger; text: "Danger"; symbol: "trash" }
            ZelvoButton { objectName: "disabled"; text: "Disabled"; enabled: false }
            ZelvoButton { text: "Busy"; busy: true }
        }
        Row {
            spacing: 18
            IconButton { symbol: "gearshape"; size: 15 }
            Tag { text: "Neutral" }
            Tag { text: "Green"; tone: Kit.TagTone.green; symbol: "checkmark" }
            Tag { text: "Amber"; tone: Kit.TagTone.amber; symbol: "clock" }
            Tag { text: "Rose"; tone: Kit.TagTone.rose }
            KitCheckBox { objectName: "checkOn"; state: Kit.CheckState.on }
            KitCheckBox { state: Kit.CheckState.partial }
            KitCheckBox { state: Kit.CheckState.off }
            KitCheckBox { state: Kit.CheckState.on; enabled: false }
            ToggleSwitch { on: true }
            ToggleSwitch { on: false }
            Spinner { size: 18; color: P.lavender }
            IconBadge { symbol: "checkmark.shield"; tint: P.coral; fill: P.alpha(P.rose, 0.16); border: P.alpha(P.rose, 0.4) }
        }
        Column {
            spacing: 8
            KitProgressBar { objectName: "barNone"; width: 300; fraction: -0.5; tone: Kit.BarTone.rose }
            KitProgressBar { objectName: "barHalf"; width: 300; fraction: 0.5; tone: Kit.BarTone.amber }
            KitProgressBar { objectName: "barFull"; width: 300; fraction: 1.7; tone: Kit.BarTone.green }
            KitProgressBar { width: 300; fraction: 0.3; tone: Kit.BarTone.purple }
            KitProgressBar { width: 300; fraction: 0.8; tone: Kit.BarTone.scan }
        }
        Row {
            spacing: 24
            GlassCard {
                objectName: "card"
                width: 260; height: 120
                hoverable: true
                padding: 16
                KitText { text: "已发现 2.31 GB 的应用缓存"; size: 14.5; weight: Font.Bold; localizedBold: true }
            }
            Column {
                width: 360
                spacing: 10
                ModalHeader { symbol: "gearshape"; title: "设置"; IconButton { symbol: "xmark"; size: 15 } }
                KitText {
                    width: parent.width
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    text: Tr.styled("将删除 {0} 项，共 {1}。<b>不是粗体</b>", [Tr.bold("3"), Tr.colored("1.2 GB", P.mint)])
                    size: 12.5
                    lineSpacing: 6
                    color: P.textDim
                }
            }
        }
        PageHead { width: 820; title: "系统清理"; subtitle: "扫描应用缓存、日志与废纸篓，选择后一键清理。" }
    }
}
)qml";

class KitGallery : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        PaletteObject::shared().setBlendMs(0);
        ThemeManager::shared().setMode(GetParam() ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::shared().apply();
        component = std::make_unique<QQmlComponent>(&test::qmlTestEngine());
        component->setData(kGallery, QUrl(QStringLiteral("qrc:/kit-gallery.qml")));
        ASSERT_TRUE(component->isReady()) << component->errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component->create()));
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The parts the tests read, once drawn and at rest (the spinner beside them never rests).
        QList<QRect> read;
        for (const char* name : {"primary", "disabled", "checkOn", "barNone", "barHalf", "barFull", "card"})
            if (QQuickItem* part = item(name))
                read << test::regionOf(part);
        ASSERT_TRUE(test::waitForSettledPicture(window.get(), zelvo::test::patienceMs(10000), &image, read));
        if (const QString dir = qEnvironmentVariable("ZELVO_KIT_SHOTS"); !dir.isEmpty())
            image.save(QDir(dir).filePath(GetParam() ? QStringLiteral("kit-dark.png") : QStringLiteral("kit-light.png")));
    }
    void TearDown() override
    {
        window.reset();
        ThemeManager::shared().setMode(ThemeMode::dark);
        ThemeManager::shared().apply();
        PaletteObject::shared().setBlendMs(250);
    }

    QQuickItem* item(const char* name) { return test::findItem(window.get(), QString::fromLatin1(name)); }
    QColor at(QPointF scene) { return image.pixelColor((scene * image.devicePixelRatio()).toPoint()); }
    QColor at(QQuickItem* i, qreal x, qreal y) { return at(i->mapToScene(QPointF(x, y))); }

    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickWindow> window;
    QImage image;
};

} // namespace

TEST_P(KitGallery, GlowsAndGradientsReachThePicture)
{
    const QColor background = PaletteObject::shared().bgBottom();
    // The primary button glows: just outside its edge the picture is no longer the background.
    QQuickItem* primary = item("primary");
    ASSERT_TRUE(primary);
    const QColor halo = at(primary, primary->width() / 2, primary->height() + 3);
    EXPECT_NE(halo.rgb(), background.rgb());
    // Its fill runs diagonally from primary to primaryDeep.
    const QColor topLeft = at(primary, 10, 10);
    const QColor bottomRight = at(primary, primary->width() - 10, primary->height() - 10);
    EXPECT_GT(topLeft.blue(), bottomRight.blue());
    // A disabled button has no glow.
    QQuickItem* disabled = item("disabled");
    ASSERT_TRUE(disabled);
    EXPECT_EQ(at(disabled, disabled->width() / 2, disabled->height() + 4).rgb(), background.rgb());
}

TEST_P(KitGallery, ProgressBarsClampTheirFraction)
{
    QQuickItem* none = item("barNone");
    QQuickItem* half = item("barHalf");
    QQuickItem* full = item("barFull");
    ASSERT_TRUE(none && half && full);
    const QColor amber = PaletteObject::shared().amber();
    // Half: filled at a quarter of the width, track at three quarters.
    const QColor quarter = at(half, 75, 3);
    const QColor threeQuarters = at(half, 225, 3);
    EXPECT_LT(std::abs(quarter.red() - amber.red()) + std::abs(quarter.green() - amber.green()), 60);
    EXPECT_NE(quarter.rgb(), threeQuarters.rgb());
    // Below 0 nothing is filled; above 1 the whole bar is.
    EXPECT_EQ(at(none, 150, 3).rgb(), at(none, 290, 3).rgb());
    EXPECT_NE(at(full, 290, 3).rgb(), at(none, 290, 3).rgb());
}

INSTANTIATE_TEST_SUITE_P(Themes, KitGallery, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

namespace {

// A 300 by 200 window of the kit holding `content`, shown.
std::unique_ptr<QQuickWindow> showKitWindow(const QByteArray& content, const QString& url)
{
    QQmlComponent component(&test::qmlTestEngine());
    component.setData("import QtQuick\nimport Zelvo\n\nWindow {\n    width: 300\n    height: 200\n" + content + "}\n",
                      QUrl(url));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (window) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    return window;
}

} // namespace

// A control's hover help that waits for its delay while the control leaves the window (a page or
// a row going away under the pointer) stays shut, without a complaint from Qt Quick; back in a
// window, it opens as before.
TEST(KitToolTip, HelpOfAControlThatLeftItsWindowStaysShut)
{
    std::unique_ptr<QQuickWindow> window = showKitWindow(R"qml(
    Item {
        objectName: "host"
        width: 100
        height: 40
        property bool hovered: false
        KitToolTip {
            objectName: "tip"
            text: "help"
            shown: parent.hovered
        }
    }
)qml", QStringLiteral("qrc:/kit-tooltip.qml"));
    ASSERT_TRUE(window);
    QQuickItem* host = test::findItem(window.get(), QStringLiteral("host"));
    ASSERT_TRUE(host);
    QObject* tip = host->findChild<QObject*>(QStringLiteral("tip"));
    ASSERT_TRUE(tip);

    host->setProperty("hovered", true);
    host->setParentItem(nullptr);
    QTest::qWait(1000); // past the help's delay: the global handler fails the test on the complaint
    EXPECT_FALSE(tip->property("opened").toBool());

    host->setParentItem(window->contentItem());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, zelvo::test::patienceMs(5000)));
}

// Swallows the deferred deletion of what a loader let go, as a busy event loop delays it.
class HoldDeletion : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::DeferredDelete; }
};

// A loader that lets its view go stops the view's bindings before it takes the view out of the
// window, and deletes it later: a help whose delay ran out meanwhile stays shut, without a
// complaint from Qt Quick.
TEST(KitToolTip, HelpOfAViewALoaderLetGoStaysShut)
{
    std::unique_ptr<QQuickWindow> window = showKitWindow(R"qml(
    Loader {
        objectName: "loader"
        sourceComponent: Item {
            objectName: "host"
            width: 100
            height: 40
            property bool hovered: true
            KitToolTip {
                objectName: "tip"
                text: "help"
                shown: parent.hovered
            }
        }
    }
)qml", QStringLiteral("qrc:/kit-tooltip-loader.qml"));
    ASSERT_TRUE(window);
    QObject* loader = window->findChild<QObject*>(QStringLiteral("loader"));
    ASSERT_TRUE(loader);
    QPointer<QQuickItem> host = test::findItem(window.get(), QStringLiteral("host"));
    ASSERT_TRUE(host);
    QPointer<QObject> tip = host->findChild<QObject*>(QStringLiteral("tip"));
    ASSERT_TRUE(tip);

    HoldDeletion hold;
    host->installEventFilter(&hold);
    loader->setProperty("active", false);
    QTest::qWait(1000); // past the help's delay: the global handler fails the test on the complaint
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->property("opened").toBool());
    host->removeEventFilter(&hold);
    delete host.data();
}
