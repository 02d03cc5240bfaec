/*
 * Turns the cleaning model's state into texts, flags and list rows that the wizard's QML binds to,
 * and takes the user's commands back. The stage is read from the model on request, while recent
 * paths, chips, cards and the clock are held here between updates. Properties that change together
 * share a NOTIFY signal, and a binding re-reads its value only when that signal fires. The list
 * models and the hint are members handed out by address, so they live exactly as long as the
 * presenter.
 */
#pragma once

#include "presenters/CleanupWizardRules.h"
#include "presenters/InUseAppsHintPresenter.h"
#include "presenters/PresentedListModel.h"
#include "presenters/PresenterBase.h"

#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace zelvo::app {

// The cleanup wizard overlay: scan and clean progress with recent paths, chips and a time
// estimate, the summary of a scan with its clean actions, and the outcome. Made when the wizard
// opens and gone when it closes.
class CleanupWizardPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::app::Ui::WizardStage stage READ stage NOTIFY stageChanged)
    // Progress stages.
    Q_PROPERTY(QString title READ title NOTIFY stageChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QVariantList statusLine READ statusLine NOTIFY progressChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY progressChanged)
    Q_PROPERTY(zelvo::app::PresentedListModel* recent READ recent CONSTANT)
    Q_PROPERTY(zelvo::app::PresentedListModel* chips READ chips CONSTANT)
    Q_PROPERTY(bool cleaning READ cleaning NOTIFY stageChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY stoppingChanged)
    Q_PROPERTY(QString stopText READ stopText NOTIFY stoppingChanged)
    // Done stage.
    Q_PROPERTY(zelvo::app::Pages::OrbTone tone READ tone NOTIFY resultChanged)
    Q_PROPERTY(QString doneTitle READ doneTitleText NOTIFY resultChanged)
    Q_PROPERTY(QString releasedText READ releasedTextValue NOTIFY resultChanged)
    Q_PROPERTY(QVariantList removedLine READ removedLineText NOTIFY resultChanged)
    Q_PROPERTY(QVariantList failedLine READ failedLineText NOTIFY resultChanged)
    Q_PROPERTY(QString durationLine READ durationLineText NOTIFY resultChanged)
    // Summary stage.
    Q_PROPERTY(QVariantList headline READ headline NOTIFY scanChanged)
    Q_PROPERTY(QString statsLine READ statsLine NOTIFY scanChanged)
    Q_PROPERTY(QString cleanNowText READ cleanNowText NOTIFY scanChanged)
    Q_PROPERTY(bool cleanNowEnabled READ cleanNowEnabled NOTIFY scanChanged)
    Q_PROPERTY(QString errorPill READ errorPill NOTIFY errorChanged)
    Q_PROPERTY(QString warningPill READ warningPill NOTIFY scanChanged)
    Q_PROPERTY(bool fullDiskAccessPill READ fullDiskAccessPill NOTIFY permissionsChanged)
    Q_PROPERTY(QString inUseNote READ inUseNote NOTIFY scanChanged)
    Q_PROPERTY(QString keptNote READ keptNote NOTIFY scanChanged)
    Q_PROPERTY(zelvo::app::PresentedListModel* cards READ cards CONSTANT)
    Q_PROPERTY(zelvo::app::InUseAppsHintPresenter* inUseHint READ inUseHint CONSTANT)

public:
    using Clock = std::chrono::system_clock;
    // Custom roles start above Qt::UserRole to stay clear of Qt's built-in ones. Each of the three
    // enums starts again at the same number, so RecentPathRole, ChipIdRole and CardIdRole are
    // equal and a role means something only together with its own model. The enums are unscoped,
    // so their names share the class scope and must differ.
    enum RecentRole { RecentPathRole = Qt::UserRole + 1, RecentShortPathRole, OkRole, RowOpacityRole };
    enum ChipRole { ChipIdRole = Qt::UserRole + 1, ChipSymbolRole, ChipNameRole, BytesRole, CountRole, FailedRole, StatusRole };
    enum CardRole { CardIdRole = Qt::UserRole + 1, CardSymbolRole, TitleRole, DescriptionRole, FractionRole, CountTextRole, EmptyRole };

    explicit CleanupWizardPresenter(QObject* parent = nullptr);

    // Asks the model on every call and does not consult m_stage, so the two can differ for a
    // moment.
    WizardStage stage() const { return model().cleaning().wizardStage(); }
    QString title() const;
    QString subtitle() const;
    int percent() const;
    QVariantList statusLine() const;
    QString detail() const;
    // Points to a member and stays the same for the presenter's life, which is what lets the
    // property be CONSTANT. Callers must not delete it.
    PresentedListModel* recent() { return &m_recentModel; }
    PresentedListModel* chips() { return &m_chips; }
    bool cleaning() const { return stage() == WizardStage::cleaning; }
    bool stopping() const { return m_stopping; }
    QString stopText() const;
    OrbTone tone() const;
    QString doneTitleText() const;
    QString releasedTextValue() const;
    QVariantList removedLineText() const;
    QVariantList failedLineText() const;
    QString durationLineText() const;
    QVariantList headline() const;
    QString statsLine() const;
    QString cleanNowText() const;
    bool cleanNowEnabled() const;
    QString errorPill() const;
    QString warningPill() const;
    bool fullDiskAccessPill() const;
    QString inUseNote() const;
    QString keptNote() const;
    PresentedListModel* cards() { return &m_cards; }
    InUseAppsHintPresenter* inUseHint() { return &m_hint; }

    // The remaining time while cleaning; empty in other stages.
    std::string eta() const;
    // A reference to the live list: copy it to keep the entries past the next record() or reset().
    const RecentPaths& recentPaths() const { return m_recent; }
    // Tests move the clock.
    void setClock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }
    // Public, so a test that has moved the clock with setClock can call it directly instead of
    // waiting for a timer.
    void tick();

    // Progress stages.
    Q_INVOKABLE void requestStop();
    // Done stage.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void openLogs();
    // Summary stage.
    Q_INVOKABLE void summaryShown();
    Q_INVOKABLE void close();
    Q_INVOKABLE void viewAll();
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void cleanAll();
    Q_INVOKABLE void cleanCategory(const QString& id);

signals:
    // Covers title and cleaning, but not subtitle, percent or the status line, which listen to
    // progressChanged. A stage change that alters those as well has to emit both.
    void stageChanged();
    void progressChanged();
    void stoppingChanged();
    void resultChanged();
    // The clean button's text and enabled state hang on this signal too, so whatever changes them
    // must emit it even when the scan itself is the same.
    void scanChanged();
    void errorChanged();
    void permissionsChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    void onStageChanged();
    void onProgress();
    // Cleans exactly `items`: at once when every one is safe and needs no warning, else after a
    // confirmation that lists them.
    void cleanItems(std::vector<CleanItem> items, bool reportToast);
    // Takes the paths by value because a coroutine copies its parameters into its frame; a
    // reference could dangle after the first suspension.
    Task<> cleanFlow(std::vector<std::string> paths, bool reportToast);
    std::optional<std::string> currentDetail() const;
    void updateChips();
    void showRecent();
    QVariant recentData(int row, int role) const;
    QVariant chipData(int row, int role) const;
    void showCards();

    WizardStage m_stage = WizardStage::idle;
    RecentPaths m_recent;
    // None means no detail has been seen, which is distinct from an empty string.
    std::optional<std::string> m_lastSeenDetail;
    bool m_stopping = false;
    // Must hold a callable: calling an empty std::function throws std::bad_function_call.
    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    Clock::time_point m_cleanStarted;
    Clock::time_point m_now;
    QTimer m_ticker;
    PresentedListModel m_recentModel;
    // Held apart from m_recent, so recording a path does not by itself change these rows.
    std::vector<RecentPath> m_shownRecent;
    PresentedListModel m_chips;
    // ChipTexts carries no id, so the ids stand in a vector of their own; both must keep the same
    // order and length.
    std::vector<std::string> m_chipIds;
    std::vector<ChipTexts> m_chipTexts;
    PresentedListModel m_cards;
    std::vector<CleanCategory> m_cardCategories;
    // The start value 0 is a total for which barFraction gives an empty bar.
    int64_t m_cardTotal = 0;
    InUseAppsHintPresenter m_hint;
};

} // namespace zelvo::app
