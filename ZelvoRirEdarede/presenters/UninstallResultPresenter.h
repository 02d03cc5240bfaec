#pragma once

#include "model/GadgetListModel.h"
#include "presenters/UninstallRunTexts.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo::app {

// One application's line of the result card.
class UninstallAppLine {
    Q_GADGET
    Q_PROPERTY(QString appPath MEMBER appPath)
    Q_PROPERTY(int status MEMBER status) // a Pages.AppOutcome
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString explanation MEMBER explanation)

public:
    QString appPath;
    int status = 0;
    QString badge;
    QString name;
    QString explanation;
    bool operator==(const UninstallAppLine&) const = default;
};

// One path the run could not remove.
class UninstallFailureLine {
    Q_GADGET
    Q_PROPERTY(QString shortPath MEMBER shortPath)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString reason MEMBER reason)

public:
    QString shortPath;
    QString path;
    QString reason;
    bool operator==(const UninstallFailureLine&) const = default;
};

// One of the overlay's latest paths.
class UninstallRecentLine {
    Q_GADGET
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QString path MEMBER path)

public:
    bool ok = false;
    QString path;
    bool operator==(const UninstallRecentLine&) const = default;
};

// The result card of the last uninstall run: a summary line, one line per application and at most
// ten failures. The summary and the failures' heading each have their own signal, emitted when a
// new result changed them; the lines are list models that change only the rows that moved.
class UninstallResultPresenter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UninstallResultPresenter)
    QML_UNCREATABLE("The uninstall page's presenter owns its result card.")
    Q_PROPERTY(bool present READ present NOTIFY summaryChanged)
    Q_PROPERTY(bool allDone READ allDone NOTIFY summaryChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString failedTail READ failedTail NOTIFY summaryChanged)
    Q_PROPERTY(zelvo::app::GadgetListBase* apps READ appList CONSTANT)
    Q_PROPERTY(QString failureHeading READ failureHeading NOTIFY failuresChanged)
    Q_PROPERTY(QString failureNote READ failureNote NOTIFY failuresChanged)
    Q_PROPERTY(zelvo::app::GadgetListBase* failures READ failureList CONSTANT)
    Q_PROPERTY(QString keptHeading READ keptHeading NOTIFY failuresChanged)
    Q_PROPERTY(zelvo::app::GadgetListBase* kept READ keptList CONSTANT)
    Q_PROPERTY(QString rescanHint READ rescanHint NOTIFY failuresChanged)

public:
    explicit UninstallResultPresenter(QObject* parent = nullptr) : QObject(parent) {}

    void setResult(const std::optional<UninstallResult>& result);

    bool present() const { return m_present; }
    bool allDone() const { return m_texts.allDone; }
    QString summary() const { return qs(m_texts.summary); }
    QString failedTail() const { return qs(m_texts.failedTail); }
    const GadgetListModel<UninstallAppLine>& apps() const { return m_apps; }
    GadgetListBase* appList() { return &m_apps; }
    QString failureHeading() const { return qs(m_texts.failureHeading); }
    QString failureNote() const { return qs(m_texts.failureNote); }
    const GadgetListModel<UninstallFailureLine>& failures() const { return m_failures; }
    GadgetListBase* failureList() { return &m_failures; }
    QString keptHeading() const { return qs(m_texts.keptHeading); }
    const GadgetListModel<UninstallFailureLine>& kept() const { return m_kept; }
    GadgetListBase* keptList() { return &m_kept; }
    QString rescanHint() const { return qs(m_texts.rescanHint); }
    const ResultCardTexts& texts() const { return m_texts; }

signals:
    void summaryChanged();
    void failuresChanged();

private:
    bool m_present = false;
    ResultCardTexts m_texts;
    GadgetListModel<UninstallAppLine> m_apps;
    GadgetListModel<UninstallFailureLine> m_failures;
    GadgetListModel<UninstallFailureLine> m_kept;
};

// What the progress overlay shows for the window's running uninstall. Whether it shows, the step
// (phase, detail, bar) and the tally (processed, freed, failed) each have their own signal, emitted
// when a progress report changed them.
class UninstallOverlayPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY stepChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY stepChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY stepChanged)
    // One sentence as styled runs ([{text, bold, color, opacity}]) that the view joins into one
    // rich text; built once per change of its runs.
    Q_PROPERTY(QVariantList processed READ processed NOTIFY tallyChanged)
    Q_PROPERTY(QString freed READ freed NOTIFY tallyChanged)
    Q_PROPERTY(QString failed READ failed NOTIFY tallyChanged)
    // Rows change in place as the run moves on.
    Q_PROPERTY(zelvo::app::GadgetListBase* recent READ recentList CONSTANT)

public:
    explicit UninstallOverlayPresenter(QObject* parent = nullptr);

    void setProgress(const std::optional<UninstallProgress>& progress);

    bool active() const { return m_active; }
    QString phase() const { return qs(m_texts.phase); }
    QString detail() const { return qs(m_texts.detail); }
    double fraction() const { return m_texts.fraction; }
    QVariantList processed() const { return m_processed; }
    QString freed() const { return qs(m_texts.freed); }
    QString failed() const { return qs(m_texts.failed); }
    const GadgetListModel<UninstallRecentLine>& recent() const { return m_recent; }
    GadgetListBase* recentList() { return &m_recent; }

signals:
    void activeChanged();
    void stepChanged();
    void tallyChanged();

private:
    bool m_active = false;
    OverlayTexts m_texts;
    QVariantList m_processed;
    GadgetListModel<UninstallRecentLine> m_recent;
};

} // namespace zelvo::app
