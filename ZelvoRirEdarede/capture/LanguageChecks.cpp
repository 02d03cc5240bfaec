// Group "lang" of the self-check: each interface language walked through the main screens, the
// modals and the popup with a screenshot of each and no text left untranslated; then the live
// switch of the report, the stored choice, the window title and the main menu.
#include "capture/CaptureRunner.h"
#include "capture/Tours.h"
#include "model/AppModel.h"
#include "model/LanguageManager.h"
#include "presenters/RichTemplate.h"
#include "shell/AppDelegate.h"
#include "shell/StatusBarController.h"

#include "store/Settings.h"
#include "text/I18n.h"

#include <QAction>
#include <QMenu>
#include <QQuickWindow>
#include <QRegularExpression>

namespace zelvo::app {

namespace {

// Stores a language choice, republishes the settings and applies it, as the settings modal does.
void chooseLanguage(AppModel& model, AppLanguage language)
{
    model.updateSettings([language](AppSettings& s) { s.language = language; });
    LanguageManager::shared().set(language, true);
}

// The title of the main menu's submenu (its edit items).
QString mainMenuSubmenuTitle()
{
    // Actions without a submenu return null from menu() and are passed over, so the first submenu
    // in menu order is the one read. With no menu or no submenu the title is empty, and the
    // comparison with "Edit" fails.
    QMenu* root = AppDelegate::shared().mainMenu();
    if (!root)
        return {};
    for (QAction* action : root->actions())
        if (QMenu* sub = action->menu())
            return sub->title();
    return {};
}

// Applies one language, opens the screens one after another and photographs them, then fails the
// check if any text lookup found no translation on the way. The record of missing keys covers just
// the span between its reset and its reading, so a screen added to the walk has to be opened
// between the two.
Task<> walkLanguage(CaptureRunner& runner, AppModel& model, AppLanguage language)
{
    const QString prefix = QStringLiteral("lang-") + qs(std::string(toString(language)));
    LanguageManager::shared().set(language, true);
    // Drops the keys recorded under the previous language, so a gap there is not counted against
    // this one.
    I18n::resetMissing();
    co_await pauseOnMain(0.5);

    model.navigate(Ui::Route::dashboard);
    co_await pauseOnMain(0.6);
    runner.snapshot(prefix + QStringLiteral("-dashboard"));

    // Without a hardware snapshot no report is published; the assistant's screenshot is then left
    // out and nothing fails for it.
    if (publishFreshReport(model)) {
        model.health().setAssistantBubble(true);
        co_await pauseOnMain(0.5);
        runner.snapshot(prefix + QStringLiteral("-assistant"));
        model.health().setAssistantBubble(false);
    }
    if (const auto scan = model.cleaning().cleanScan()) {
        model.cleaning().openWizard(*scan);
        co_await pauseOnMain(0.5);
        runner.snapshot(prefix + QStringLiteral("-summary"));
        model.cleaning().closeWizard();
    }
    const std::pair<Ui::Route, const char*> pages[] = {
        {Ui::Route::clean, "clean"}, {Ui::Route::files, "files"}, {Ui::Route::uninstall, "uninstall"},
        {Ui::Route::about, "about"}};
    for (const auto& [route, suffix] : pages) {
        model.navigate(route);
        co_await pauseOnMain(0.6);
        runner.snapshot(prefix + u'-' + QLatin1String(suffix));
    }

    // The page loop ends on the about page; the dashboard is put back so that the modals open over
    // it.
    model.navigate(Ui::Route::dashboard);
    model.setSettingsOpen(true);
    co_await pauseOnMain(0.5);
    runner.snapshot(prefix + QStringLiteral("-settings"));
    if (scrollOverflowingFlickable(runner.mainWindow())) {
        co_await pauseOnMain(0.3);
        runner.snapshot(prefix + QStringLiteral("-settings-bottom"));
    }
    model.setSettingsOpen(false);
    model.setLogsOpen(true);
    co_await pauseOnMain(0.4);
    runner.snapshot(prefix + QStringLiteral("-logs"));
    model.setLogsOpen(false);

    StatusBarController& bar = StatusBarController::shared();
    bar.showPanel();
    co_await pauseOnMain(1.0);
    // The popup is a window of its own, so its content item is handed over for the shot instead of
    // the main window's.
    runner.snapshot(prefix + QStringLiteral("-tray"), bar.panel() ? bar.panel()->contentItem() : nullptr);
    bar.hidePanel(QString::fromLatin1(StatusBarController::hideApi));

    const std::set<std::string> missing = I18n::missingKeys();
    QStringList shown;
    // The set is sorted, so the message names the first three keys in key order. With five missing
    // keys the check fails and three are listed.
    for (const std::string& key : missing) {
        if (shown.size() == 3)
            break;
        shown << qs(key);
    }
    runner.check(QStringLiteral("多语言：") + qs(nativeName(language)) + QStringLiteral(" 界面文案均有译文"),
                 missing.empty(), shown.join(QStringLiteral(" | ")));
}

} // namespace

// No variable means no filter and every language runs. A set variable that yields no pieces, such
// as ",", gives an empty set, which lets no language through. Pieces are compared exactly and not
// trimmed: "en, ja" yields "en" and " ja", and the second matches no code.
std::optional<std::set<QString>> languageFilter(const CaptureRunner& runner)
{
    const auto value = runner.envValue(QStringLiteral("ZELVO_LANG_ONLY"));
    if (!value)
        return std::nullopt;
    std::set<QString> codes;
    for (const QString& piece : value->split(u',', Qt::SkipEmptyParts))
        codes.insert(piece);
    return codes;
}

// Walks the chosen languages, then switches to Japanese, to the system's choice and to English,
// checking after each switch what should have followed it. The language in use is remembered first
// and applied again at the end. The later checks run even when the filter excludes every language,
// and they read whatever report the model holds by then.
Task<> runLanguageChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    const AppLanguage saved = I18n::language();
    model.setTheme(ThemeMode::dark);
    co_await pauseOnMain(0.6);

    const auto filter = languageFilter(runner);
    for (const AppLanguage language : concreteAppLanguages()) {
        if (filter && !filter->contains(qs(std::string(toString(language)))))
            continue;
        co_await walkLanguage(runner, model, language);
    }

    chooseLanguage(model, AppLanguage::ja);
    co_await pauseOnMain(0.4);
    // Read after the pause, so the report has had time to follow the switch. With no report the
    // check fails and says so.
    const auto& report = model.health().report();
    runner.check(QStringLiteral("切换语言后已生成的体检报告随之改为新语言"),
                 report && QString::fromStdString(report->headline).startsWith(QStringLiteral("本機の状態")),
                 report ? qs(report->headline) : QStringLiteral("无报告"));
    // The stored choice and the running language are compared separately: a choice that was saved
    // but not applied, or applied but not saved, fails.
    const AppSettings stored = SettingsStore::shared().current();
    runner.check(QStringLiteral("设置里选择语言：写入设置并立即切换"),
                 stored.language == AppLanguage::ja && I18n::language() == AppLanguage::ja,
                 qs(std::string(toString(stored.language))) + QStringLiteral(" / ") +
                     qs(std::string(toString(I18n::language()))));

    chooseLanguage(model, AppLanguage::system);
    // The settings keep "system" itself, while the running language is the concrete one it
    // resolves to. The expected value is resolved again here, so the check holds whatever language
    // the machine prefers.
    runner.check(QStringLiteral("选「跟随系统」按系统首选语言解析"),
                 SettingsStore::shared().current().language == AppLanguage::system &&
                     I18n::language() == I18n::resolveSystem(I18n::systemPreferredLanguages()));

    LanguageManager::shared().set(AppLanguage::en, true);
    co_await pauseOnMain(0.4);
    QStringList texts;
    if (const auto& english = model.health().report()) {
        for (const std::string* text : {&english->headline, &english->summary})
            if (!text->empty())
                texts << qs(*text);
        for (const HealthFinding& finding : english->findings) {
            if (!finding.title.empty())
                texts << qs(finding.title);
            if (!finding.detail.empty())
                texts << qs(finding.detail);
        }
    }
    // Covers the CJK ideographs of the basic block and Extension A; kana and punctuation do not
    // match.
    static const QRegularExpression chinese(QStringLiteral("[\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}]"));
    QStringList leftover;
    for (const QString& text : texts)
        if (text.contains(chinese))
            leftover << text;
    // An empty list would have no leftovers and pass without proving anything, so at least one
    // text is required.
    runner.check(QStringLiteral("切到英文后体检报告里没有残留中文"), !texts.isEmpty() && leftover.isEmpty(),
                 leftover.join(QStringLiteral(" | ")));

    QQuickWindow* window = runner.mainWindow();
    const QString title = window ? window->title() : QString();
    runner.check(QStringLiteral("切换语言即时生效：窗口标题"), title == QStringLiteral("Zelvo Rir Edarede"), title);
    const QString menuTitle = mainMenuSubmenuTitle();
    runner.check(QStringLiteral("切换语言即时生效：主菜单"), menuTitle == QStringLiteral("Edit"), menuTitle);

    // Comes after the title and menu checks, which expect the English set above.
    LanguageManager::shared().set(saved, true);
    co_await pauseOnMain(0.3);
}

} // namespace zelvo::app
