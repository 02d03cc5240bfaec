// The file and uninstall pages in the real main window, in both themes: every tab with rows, the
// confirmation, the progress overlay and the result card, with no QML warning on the way. With
// ZELVO_PAGE_SHOTS=<folder> the pictures are kept there for a look.
#include "model/LanguageManager.h"
#include "Patience.h"
#include "kit/PaletteObject.h"
#include "kit/Translator.h"
#include "kit/ThemeManager.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "presenters/AppUninstallPresenter.h"
#include "presenters/FileCleanPresenter.h"
#include "kit/WindowRequests.h"
#include "support/Task.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtMath>

#include "FilesPagesFixture.h"
#include "QuickItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace zelvo;
using namespace zelvo::app;
using namespace std::chrono_literals;

namespace {

// How many items of that name the visual tree holds.
int countIn(QQuickItem* item, const QString& name)
{
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countIn(child, name);
    return n;
}

FoundFile::Date daysAgo(int days) { return std::chrono::system_clock::now() - std::chrono::hours(24 * days); }

std::string inHome(const std::string& relative) { return (QDir::homePath() + u'/').toStdString() + relative; }

UninstallScanResult demoScan()
{
    UninstallScanResult scan;
    struct Demo {
        const char* name;
        const char* id;
        const char* path;
        AppKind kind;
        const char* package;
    };
    const Demo apps[] = {
        {"Slack", "com.slack.Slack", ".local/share/flatpak/app/com.slack.Slack", AppKind::flatpakUser, ""},
        {"Visual Studio Code", "code", "Applications/VSCode-linux-x64", AppKind::appFolder, ""},
        {"Obsidian", "appimagekit_4f2a-Obsidian", "Applications/Obsidian-1.5.3.AppImage", AppKind::appImage, ""},
        {"Telegram", "org.telegram.desktop", "Applications/Telegram", AppKind::appFolder, ""},
        {"Spotify", "spotify", "/snap/spotify", AppKind::snap, "spotify"},
        {"Zoom", "us.zoom.Zoom", ".local/share/flatpak/app/us.zoom.Zoom", AppKind::flatpakUser, ""},
        {"Blender", "blender", "Applications/blender-4.1.0-linux-x64", AppKind::appFolder, ""},
        {"GIMP", "org.gimp.GIMP", "/var/lib/flatpak/app/org.gimp.GIMP", AppKind::flatpakSystem, "org.gimp.GIMP"},
        {"Inkscape", "org.inkscape.Inkscape", "/usr/share/applications/org.inkscape.Inkscape.desktop", AppKind::systemPackage, "inkscape"},
        {"LibreOffice Writer", "libreoffice-writer", "/usr/share/applications/libreoffice-writer.desktop", AppKind::systemPackage, "libreoffice-writer"},
        {"Thunderbird", "thunderbird", ".local/bin/thunderbird", AppKind::userProgram, ""},
        {"VLC", "vlc", "/usr/share/applications/vlc.desktop", AppKind::systemPackage, "vlc"},
    };
    int i = 0;
    for (const Demo& demo : apps) {
        const std::string path = demo.path[0] == '/' ? std::string(demo.path) : inHome(demo.path);
        auto app = test::installedApp(demo.name, path, std::string(demo.id), (i * 37 % 11 + 1) * 91'000'000LL, true,
            demo.kind, demo.package);
        app.version = std::to_string(1 + i % 4) + "." + std::to_string(i * 3 % 10) + ".2";
        app.lastUsedDays = i * 23 % 400;
        app.idle = *app.lastUsedDays > 180;
        scan.apps.push_back(std::move(app));
        ++i;
    }
    scan.apps.push_back(test::installedApp("Terminal", "/usr/share/applications/org.gnome.Terminal.desktop",
        "org.gnome.Terminal", 10'000'000, true, AppKind::systemPackage, "gnome-terminal"));
    scan.apps.push_back(test::installedApp("Nameless", inHome("Applications/Nameless"), std::nullopt, 0, false));
    const std::pair<const char*, LeftoverKind> orphans[] = {
        {".cache/com.old.tool", LeftoverKind::cache},
        {".local/share/applications/org.gone.Editor.desktop", LeftoverKind::desktopEntry},
        {".config/org.gone.Editor", LeftoverKind::preferences},
        {".var/app/org.retired.Sync", LeftoverKind::containers},
        {".config/autostart/org.retired.Sync.desktop", LeftoverKind::launchAgent},
    };
    i = 0;
    for (const auto& [relative, kind] : orphans) {
        const std::string path = inHome(relative);
        std::string id = path.substr(path.rfind('/') + 1);
        if (id.ends_with(".plist"))
            id.resize(id.size() - 6);
        auto item = test::orphanItem(id, path, (i + 1) * 3'300'000LL);
        item.kind = kind;
        scan.orphans.push_back(std::move(item));
        scan.orphanBytes += (i + 1) * 3'300'000LL;
        ++i;
    }
    scan.orphanLockedCount = 2;
    scan.orphanLockedBytes = 8'400'000;
    scan.orphanPermissionCount = 1;
    scan.orphanPermissionBytes = 120'000;
    for (const auto& app : scan.apps)
        scan.totalAppBytes += app.sizeBytes;
    return scan;
}

UninstallResult demoResult()
{
    UninstallResult result;
    AppUninstallOutcome done;
    done.appPath = inHome("Applications/Obsidian-1.5.3.AppImage");
    done.bundleId = "appimagekit_4f2a-Obsidian";
    done.appName = "Obsidian";
    done.bundleRemoved = true;
    done.removedPaths = {done.appPath, inHome(".config/obsidian")};
    done.status = AppUninstallStatus::complete;
    AppUninstallOutcome partial = done;
    partial.appPath = inHome(".local/share/flatpak/app/us.zoom.Zoom");
    partial.bundleId = "us.zoom.Zoom";
    partial.appName = "Zoom";
    partial.quitStatus = AppQuitStatus::graceful;
    partial.remainingPaths = {{inHome(".var/app/us.zoom.Zoom/data/zoom.db"), "权限不足"}};
    partial.status = AppUninstallStatus::partial;
    result.apps = {done, partial};
    result.removed = {done.appPath, inHome(".config/obsidian"), partial.appPath};
    result.failed = partial.remainingPaths;
    result.failedCount = 1;
    result.releasedBytes = 734'000'000;
    return result;
}

UninstallProgress demoProgress()
{
    UninstallProgress progress("正在删除关联残留", 62, inHome(".cache/obsidian"));
    progress.doneItems = 31;
    progress.totalItems = 50;
    progress.removedBytes = 412'000'000;
    progress.failedItems = 1;
    progress.recentPaths = std::vector<zelvo::RecentPath>{{inHome(".cache/obsidian"), true},
        {inHome(".config/obsidian/obsidian.json"), true}, {inHome(".local/share/obsidian/locked.db"), false},
        {inHome("Applications/Obsidian-1.5.3.AppImage"), true}};
    return progress;
}

std::vector<FoundFile> demoLarge()
{
    const std::tuple<const char*, int64_t, FileKind> files[] = {
        {"Movies/Travel Film 4K.mov", 8'400'000'000, FileKind::video},
        {"Downloads/Xcode_16.xip", 7'100'000'000, FileKind::archive},
        {"Downloads/ubuntu-24.04-desktop-amd64.iso", 5'900'000'000, FileKind::installer},
        {"Documents/Archive Backup.zip", 2'300'000'000, FileKind::archive},
        {"Music/Live Session.flac", 1'200'000'000, FileKind::audio},
        {"Pictures/Panorama Raw.tiff", 890'000'000, FileKind::image},
        {"Documents/Contracts/Annual Report with a very long name that goes on and on.pdf", 640'000'000, FileKind::document},
        {"Desktop/recording.mkv", 520'000'000, FileKind::video},
        {"Downloads/dataset.bin", 300'000'000, FileKind::other},
    };
    std::vector<FoundFile> list;
    int i = 0;
    for (const auto& [relative, bytes, kind] : files) {
        auto file = test::foundFile(inHome(relative), bytes, kind);
        file.modified = daysAgo(i * 17 + 2);
        list.push_back(std::move(file));
        ++i;
    }
    return list;
}

std::vector<DuplicateGroup> demoGroups()
{
    const std::vector<std::vector<std::string>> sets = {
        {"Documents/Contracts/Annual Report.pdf", "Desktop/Annual Report.pdf", "Downloads/Annual Report Copy.pdf"},
        {"Pictures/IMG_2041.HEIC", "Downloads/IMG_2041.HEIC"},
        {"Music/Theme.mp3", "Downloads/Theme (1).mp3"},
    };
    const int64_t sizes[] = {2'400'000, 3'100'000, 6'800'000};
    const FileKind kinds[] = {FileKind::document, FileKind::image, FileKind::audio};
    std::vector<DuplicateGroup> groups;
    for (size_t g = 0; g < sets.size(); ++g) {
        DuplicateGroup group;
        group.id = std::string(64, static_cast<char>('a' + g));
        int age = 400;
        for (const auto& relative : sets[g]) {
            auto file = test::foundFile(inHome(relative), sizes[g], kinds[g]);
            file.created = daysAgo(age);
            file.modified = daysAgo(age);
            age -= 90;
            group.files.push_back(std::move(file));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The text item that shows exactly that text.
QQuickItem* labelText(QQuickItem* item, const QString& text)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->property("text").toString() == text && child->metaObject()->indexOfProperty("elide") >= 0)
            return child;
        if (QQuickItem* found = labelText(child, text))
            return found;
    }
    return nullptr;
}

// The common buttons on screen: items of the kit's button type that show a text label.
void collectTextButtons(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("ZelvoButton_QMLTYPE"))
        && !item->property("text").toString().isEmpty())
        out << item;
    for (QQuickItem* child : item->childItems())
        collectTextButtons(child, out);
}

QQuickItem* buttonLabel(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("KitText_QMLTYPE")))
            return child;
        if (QQuickItem* found = buttonLabel(child))
            return found;
    }
    return nullptr;
}

// The vertical centre of the label's drawn glyphs in the picture, weighted by how strongly each
// pixel stands out from the button's face in the same row (read beside the label, where the face
// shows plain). Descenders and marks weigh little, so the centre is where the eye puts the text.
std::optional<double> inkCentreY(const QImage& shot, const QRectF& button, const QRectF& label, qreal dpr)
{
    const int left = qRound(label.left() * dpr), right = qRound(label.right() * dpr);
    const int faceX = qRound((label.right() + (button.right() - label.right()) / 2) * dpr);
    const int top = qCeil((button.top() + 2) * dpr), bottom = qFloor((button.bottom() - 2) * dpr);
    if (left < 0 || faceX >= shot.width() || top < 0 || bottom >= shot.height() || faceX <= right)
        return std::nullopt;
    double mass = 0, moment = 0;
    for (int y = top; y <= bottom; ++y) {
        const QColor face = shot.pixelColor(faceX, y);
        for (int x = left; x <= right; ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int diff = std::max({std::abs(c.red() - face.red()), std::abs(c.green() - face.green()),
                std::abs(c.blue() - face.blue())});
            const double weight = std::max(0, diff - 40);
            mass += weight;
            moment += weight * (y + 0.5);
        }
    }
    if (mass <= 0)
        return std::nullopt;
    return moment / mass / dpr;
}

class FilesPagesView : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The views' texts come from the tables as in the application.
        I18nTranslator::install();
        // The window's own handlers, put back after the test whatever it installs.
        windowRequests.emplace();
        PaletteObject::shared().setBlendMs(0);
        ThemeManager::shared().setMode(GetParam() ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::shared().apply();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = zelvo::test::showMainWindow(*engine);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        WindowRequests::shared().showExec(std::nullopt);
        UIState::shared().cancelConfirm();
        AppModel::shared().files().setFileTabDuplicates(false);
        AppModel::shared().navigate(Ui::Route::dashboard);
        // A toast of this test would still show in the next one's pictures.
        std::vector<int64_t> toasts;
        for (const Toast& t : AppModel::shared().toasts())
            toasts.push_back(t.id);
        for (const int64_t id : toasts)
            AppModel::shared().toastModel()->remove(id);
        engine.reset();
        ThemeManager::shared().setMode(ThemeMode::dark);
        ThemeManager::shared().apply();
        PaletteObject::shared().setBlendMs(250);
        windowRequests.reset();
    }

    QQuickItem* item(const QString& name) { return test::findItem(window, name); }

    // The page's own presenter, once the page is on screen.
    template <class P>
    P* openPage(Ui::Route route, const QString& pageName, QQuickItem** page)
    {
        AppModel::shared().navigate(route);
        EXPECT_TRUE(waitUntil([&] { return item(pageName) != nullptr; }, zelvo::test::patienceMs(5000)));
        *page = item(pageName);
        if (!*page)
            return nullptr;
        return qobject_cast<P*>((*page)->property("presenterObject").value<QObject*>());
    }

    // Lets the list build its rows and the window settle, then keeps the picture when asked to. The
    // pictures are for a look only; a page that keeps moving (a progress overlay) is taken as it is.
    QImage shot(const QString& name)
    {
        QImage image;
        zelvo::test::waitForSettledPicture(window, zelvo::test::patienceMs(3000), &image);
        if (const QString dir = qEnvironmentVariable("ZELVO_PAGE_SHOTS"); !dir.isEmpty())
            image.save(QDir(dir).filePath(name + (GetParam() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        return image;
    }

    // The list's head and foot exist and the head is in view. A tab's new list is brought to its
    // top once laid out, a moment after its rows change: that settled state is waited for.
    static void expectHeadInView(QQuickItem* list)
    {
        const auto head = [list] { return list->property("headerItem").value<QQuickItem*>(); };
        ASSERT_TRUE(head());
        EXPECT_TRUE(list->property("footerItem").value<QQuickItem*>());
        waitUntil([&] { return head() && head()->y() >= list->property("contentY").toDouble() - 1; },
            zelvo::test::patienceMs(5000));
        ASSERT_TRUE(head());
        EXPECT_GE(head()->y(), list->property("contentY").toDouble() - 1);
    }

    // The card behind the rows begins right above the first row, with only the column header
    // between, not around the page's heading and toolbar. Read with the list at its top.
    static void expectCardHugsRows(QQuickItem* list)
    {
        QQuickItem* card = test::findItemIn(list, QStringLiteral("listCard"));
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->isVisible());
        auto* head = list->property("headerItem").value<QQuickItem*>();
        ASSERT_TRUE(head);
        const double firstRow = head->y() + head->height();
        EXPECT_LT(card->y(), firstRow);
        EXPECT_GT(card->y(), firstRow - 80) << "card from " << card->y() << ", rows from " << firstRow;
    }

    static int rowsShown(QQuickItem* list)
    {
        int rows = 0;
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
            rows += child->property("index").isValid() ? 1 : 0;
        return rows;
    }

    std::optional<zelvo::test::ScopedWindowRequests> windowRequests;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_P(FilesPagesView, UninstallPageShowsEveryTabTheConfirmationTheOverlayAndTheResultCard)
{
    QQuickItem* page = nullptr;
    auto* presenter = openPage<AppUninstallPresenter>(Ui::Route::uninstall, QStringLiteral("page-AppUninstallView"), &page);
    ASSERT_TRUE(presenter);
    // The page's own first scan, if any, ends before the demo result takes its place.
    ASSERT_TRUE(waitUntil([&] { return !presenter->scanning() && !presenter->busy(); }, zelvo::test::patienceMs(60000)));
    const auto scan = std::make_shared<const UninstallScanResult>(demoScan());
    presenter->setTab(AppUninstallPresenter::Tab::Apps);
    presenter->presentScan(scan);
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == static_cast<int>(scan->apps.size()); },
        zelvo::test::patienceMs(5000))) << page->property("count").toInt();
    ASSERT_TRUE(waitUntil([&] { return rowsShown(page) > 3; }, zelvo::test::patienceMs(5000)));
    ASSERT_TRUE(zelvo::test::waitForSettledPicture(window, zelvo::test::patienceMs(10000))) << "the page never settled";
    expectHeadInView(page);
    EXPECT_EQ(countIn(window->contentItem(), QStringLiteral("page-AppUninstallView")), 1);
    EXPECT_EQ(countIn(window->contentItem(), QStringLiteral("uninstallHead")), 1);
    EXPECT_GT(rowsShown(page), 3);
    EXPECT_LT(rowsShown(page), static_cast<int>(scan->apps.size()) + 1);
    expectCardHugsRows(page);
    shot(QStringLiteral("uninstall-apps"));

    presenter->toggleApp(1);
    presenter->toggleApp(4);
    EXPECT_TRUE(presenter->actionEnabled());
    presenter->confirmRemoval();
    ASSERT_TRUE(UIState::shared().hasConfirm());
    shot(QStringLiteral("uninstall-confirm"));
    UIState::shared().cancelConfirm();

    presenter->setKeyword(QStringLiteral("  VISUAL "));
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == 1; }, zelvo::test::patienceMs(5000)))
        << page->property("count").toInt();
    presenter->setKeyword(QString());

    presenter->setTab(AppUninstallPresenter::Tab::Orphans);
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == static_cast<int>(scan->orphans.size()); },
        zelvo::test::patienceMs(5000))) << page->property("count").toInt();
    presenter->toggleAllOrphans();
    expectHeadInView(page);
    shot(QStringLiteral("uninstall-orphans"));
    presenter->toggleAllOrphans();

    // The startup items of every source: the user's own with their switches, the system services
    // with the note that they need an administrator.
    presenter->launch()->setBackend(test::demoLaunchd(QDir::homePath().toStdString()));
    presenter->setTab(AppUninstallPresenter::Tab::Launch);
    ASSERT_TRUE(waitUntil([&] { return !presenter->launch()->loading(); }, zelvo::test::patienceMs(20000)));
    ASSERT_EQ(presenter->launch()->count(), 7);
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == 7 && rowsShown(page) == 7; },
        zelvo::test::patienceMs(5000))) << page->property("count").toInt() << " " << rowsShown(page);
    expectHeadInView(page);
    // Every row shows its job's label on the list's card, at a readable width.
    const QRectF listRect = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    for (const LaunchItem& job : presenter->launch()->list()) {
        const QString label = QString::fromStdString(job.label);
        QQuickItem* text = labelText(page->property("contentItem").value<QQuickItem*>(), label);
        ASSERT_TRUE(text) << job.label;
        const QRectF textRect = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        EXPECT_GE(textRect.left(), listRect.left()) << job.label;
        EXPECT_LE(textRect.right(), listRect.right()) << job.label;
        EXPECT_GT(textRect.width(), 300) << job.label;
    }
    shot(QStringLiteral("uninstall-launch"));
    // A switch of the user's own job goes through and the list is read again.
    const auto switchedOff = [&] {
        const auto& list = presenter->launch()->list();
        return std::any_of(list.begin(), list.end(),
            [](const LaunchItem& i) { return i.label == "Example Sync" && i.disabled; });
    };
    const auto& listed = presenter->launch()->list();
    const auto dropbox = std::find_if(listed.begin(), listed.end(),
        [](const LaunchItem& i) { return i.label == "Example Sync"; });
    ASSERT_NE(dropbox, listed.end());
    presenter->launch()->toggle(static_cast<int>(dropbox - listed.begin()));
    EXPECT_TRUE(waitUntil([&] { return switchedOff() && !presenter->launch()->loading(); }, zelvo::test::patienceMs(5000)));
    shot(QStringLiteral("uninstall-launch-switched"));

    // The overlay over the whole window while a run reports.
    WindowRequests::shared().showExec(demoProgress());
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* layer = item(QStringLiteral("uninstallLayer"));
        return layer && layer->isVisible() && layer->opacity() >= 1;
    }, zelvo::test::patienceMs(5000)));
    shot(QStringLiteral("uninstall-overlay"));
    WindowRequests::shared().showExec(std::nullopt);

    // The result card follows the list's last row.
    presenter->setTab(AppUninstallPresenter::Tab::Apps);
    presenter->result()->setResult(demoResult());
    ASSERT_TRUE(waitUntil([&] { return page->property("footerItem").value<QQuickItem*>() != nullptr; }, zelvo::test::patienceMs(5000)));
    zelvo::test::waitForSettledPicture(window, zelvo::test::patienceMs(3000));
    QMetaObject::invokeMethod(page, "positionViewAtEnd");
    const QImage result = shot(QStringLiteral("uninstall-result"));
    EXPECT_FALSE(result.isNull());
}

TEST_P(FilesPagesView, UninstallToolbarKeepsItsButtonsClearOfTheFiguresInEveryLanguage)
{
    test::DefaultLanguageOnExit language;
    test::NarrowestWindow narrow(window);
    QQuickItem* page = nullptr;
    auto* presenter = openPage<AppUninstallPresenter>(Ui::Route::uninstall, QStringLiteral("page-AppUninstallView"), &page);
    ASSERT_TRUE(presenter);
    ASSERT_TRUE(waitUntil([&] { return !presenter->scanning() && !presenter->busy(); }, zelvo::test::patienceMs(60000)));
    presenter->setTab(AppUninstallPresenter::Tab::Apps);
    presenter->presentScan(std::make_shared<const UninstallScanResult>(demoScan()));
    presenter->toggleApp(1);
    for (const AppLanguage language : concreteAppLanguages()) {
        SCOPED_TRACE(std::string(toString(language)));
        LanguageManager::shared().set(language, true);
        QQuickItem* head = item(QStringLiteral("uninstallHead"));
        // Laid out again in the new language: the picture of the head no longer changes.
        ASSERT_TRUE(head);
        ASSERT_TRUE(zelvo::test::waitForSettledPicture(window, zelvo::test::patienceMs(10000), nullptr, {test::regionOf(head)}))
            << "the page never settled";
        QQuickItem* rescan = item(QStringLiteral("rescanAppsButton"));
        QQuickItem* remove = item(QStringLiteral("uninstallSelectedButton"));
        ASSERT_TRUE(head && rescan && remove);
        const QRectF headRect = test::sceneRect(head);
        EXPECT_LE(test::sceneRect(remove).right(), headRect.right());
        // The figures' row ends before the buttons begin, or the buttons sit below it.
        QQuickItem* figures = rescan->parentItem()->parentItem()->childItems().constFirst();
        const QRectF figuresRect = test::sceneRect(figures);
        const QRectF rescanRect = test::sceneRect(rescan);
        EXPECT_TRUE(figuresRect.right() <= rescanRect.left() || figuresRect.bottom() <= rescanRect.top())
            << "figures end at " << figuresRect.right() << ", the buttons begin at " << rescanRect.left();
    }
}

TEST_P(FilesPagesView, ButtonLabelsSitInTheMiddleOfTheirButtonsInEveryLanguage)
{
    test::DefaultLanguageOnExit language;
    test::NarrowestWindow narrow(window);
    const std::pair<Ui::Route, const char*> pages[] = {{Ui::Route::dashboard, "page-dashboard"},
        {Ui::Route::clean, "page-SystemCleanView"}, {Ui::Route::uninstall, "page-AppUninstallView"}};
    for (const AppLanguage language : concreteAppLanguages()) {
        LanguageManager::shared().set(language, true);
        int measured = 0;
        for (const auto& [route, pageName] : pages) {
            SCOPED_TRACE(std::string(toString(language)) + " on " + pageName);
            AppModel::shared().navigate(route);
            ASSERT_TRUE(waitUntil([&] { return item(QString::fromLatin1(pageName)) != nullptr; }, zelvo::test::patienceMs(5000)));
            // A toast (the note of the scan the clean page starts, say) lies over the buttons it
            // would measure: the scan is let finish, then its toast is taken away.
            if (route == Ui::Route::clean) {
                ASSERT_TRUE(waitUntil([] {
                    return AppModel::shared().cleaning().cleanScan().has_value() && AppModel::shared().cleaning().wizardStage() == WizardStage::idle;
                }, zelvo::test::patienceMs(60000)));
            }
            // The uninstall page's own scan ends first: its rescan button shows it running.
            if (route == Ui::Route::uninstall) {
                ASSERT_TRUE(waitUntil([] { return !AppModel::shared().uninstaller().uninstallScanning(); }, zelvo::test::patienceMs(60000)));
            }
            std::vector<int64_t> toasts;
            for (const Toast& toast : AppModel::shared().toasts())
                toasts.push_back(toast.id);
            for (const int64_t id : toasts)
                AppModel::shared().toastModel()->remove(id);
            // Measured once the buttons look the same three times in a row: the toast fading away
            // over them (250 ms), a button fading to its enabled state (180 ms) and the labels laid
            // out in the new language have all ended. A fixed 150 ms caught some of them half-way.
            // The page left behind is gone before its buttons could be taken for this one's.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QList<QQuickItem*> buttons;
            collectTextButtons(window->contentItem(), buttons);
            QList<QRect> regions;
            for (QQuickItem* button : buttons)
                if (const QRect region = test::regionOf(button); !region.isEmpty())
                    regions << region;
            QImage picture;
            ASSERT_TRUE(zelvo::test::waitForSettledPicture(window, zelvo::test::patienceMs(10000), &picture, regions))
                << "the buttons never settled";
            const qreal dpr = picture.width() / qreal(window->width());
            buttons.clear();
            collectTextButtons(window->contentItem(), buttons);
            for (QQuickItem* button : buttons) {
                QQuickItem* label = buttonLabel(button);
                ASSERT_TRUE(label) << button->property("text").toString().toStdString();
                const QRectF box = test::sceneRect(button);
                const auto centre = inkCentreY(picture, box, test::sceneRect(label), dpr);
                if (!centre)
                    continue; // out of the window or scrolled out of sight
                ++measured;
                // Latin labels sit up to a pixel and a half low (their weight is in the lower
                // case) and Han labels within a pixel; none rides above the middle by more than a
                // pixel, as Devanagari labels did in their own face's line box.
                const double below = *centre - box.center().y();
                const std::string text = button->property("text").toString().toStdString();
                EXPECT_GE(below, -1.0) << "\"" << text << "\" rides high in its button";
                EXPECT_LE(below, 2.0) << "\"" << text << "\" sinks in its button";
            }
        }
        EXPECT_GE(measured, 3) << toString(language);
    }
}

TEST_P(FilesPagesView, FilePageShowsLargeFilesKindsAndDuplicateGroups)
{
    QQuickItem* page = nullptr;
    auto* presenter = openPage<FileCleanPresenter>(Ui::Route::files, QStringLiteral("page-FileCleanView"), &page);
    ASSERT_TRUE(presenter);
    ASSERT_TRUE(waitUntil([&] { return !presenter->scanning(); }, zelvo::test::patienceMs(60000)));
    presenter->setDuplicatesTab(false);
    const auto large = std::make_shared<const std::vector<FoundFile>>(demoLarge());
    presenter->presentLarge(large);
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == static_cast<int>(large->size()) && rowsShown(page) > 0; },
        zelvo::test::patienceMs(5000))) << page->property("count").toInt();
    ASSERT_TRUE(zelvo::test::waitForSettledPicture(window, zelvo::test::patienceMs(10000))) << "the page never settled";
    expectHeadInView(page);
    presenter->toggleLarge(0);
    presenter->toggleLarge(2);
    expectCardHugsRows(page);
    shot(QStringLiteral("files-large"));

    presenter->setKindFilter(static_cast<int>(FileKind::archive));
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == 2; }, zelvo::test::patienceMs(5000)))
        << page->property("count").toInt();
    presenter->toggleSelectAllLarge();
    shot(QStringLiteral("files-large-archives"));
    presenter->setKindFilter(-1);

    presenter->setDuplicatesTab(true);
    const auto groups = std::make_shared<const std::vector<DuplicateGroup>>(demoGroups());
    presenter->presentGroups(groups);
    EXPECT_TRUE(waitUntil([&] { return page->property("count").toInt() == static_cast<int>(groups->size()) && rowsShown(page) > 0; },
        zelvo::test::patienceMs(5000))) << page->property("count").toInt();
    expectHeadInView(page);
    presenter->toggleDuplicate(0, QString::fromStdString(groups->front().files[1].path));
    presenter->toggleDuplicate(0, QString::fromStdString(groups->front().files[2].path));
    EXPECT_TRUE(presenter->moveEnabled());
    shot(QStringLiteral("files-duplicates"));
    presenter->confirmMove();
    ASSERT_TRUE(UIState::shared().hasConfirm());
    shot(QStringLiteral("files-confirm"));
    UIState::shared().cancelConfirm();
}

INSTANTIATE_TEST_SUITE_P(Themes, FilesPagesView, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "dark" : "light"; });
