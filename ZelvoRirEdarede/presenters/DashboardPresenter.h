/*
 * Hands the dashboard's prepared texts and commands to QML through two presenters, one for the
 * page with its summary cards and one for the status strip. Each card and the strip keep one
 * struct of ready-made texts, and the inline getters pass out its fields, with q() turning texts
 * into QString. Properties fed by the same struct share a notify signal, so the struct has to be
 * complete before that signal is raised. connectModel is where each presenter is tied to the
 * AppModel.
 */
#pragma once

#include "presenters/DashboardRules.h"
#include "presenters/PresenterBase.h"

#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// The dashboard: heading, footer and the two summary cards, and the refresh each showing starts.
class DashboardPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY hardwareChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString cleanValue READ cleanValue NOTIFY cleanScanChanged)
    Q_PROPERTY(QString cleanUnit READ cleanUnit NOTIFY cleanScanChanged)
    Q_PROPERTY(QString cleanTag READ cleanTag NOTIFY cleanScanChanged)
    Q_PROPERTY(zelvo::app::Kit::TagTone cleanTagTone READ cleanTagTone NOTIFY cleanScanChanged)
    Q_PROPERTY(QString cleanItems READ cleanItems NOTIFY cleanScanChanged)
    Q_PROPERTY(bool cleanNowEnabled READ cleanNowEnabled NOTIFY cleanScanChanged)
    Q_PROPERTY(QString leftovers READ leftovers NOTIFY uninstallScanChanged)
    Q_PROPERTY(QString idleApps READ idleApps NOTIFY uninstallScanChanged)
    Q_PROPERTY(QString installedApps READ installedApps NOTIFY uninstallScanChanged)
    Q_PROPERTY(QString uninstallTag READ uninstallTag NOTIFY uninstallScanChanged)
    Q_PROPERTY(zelvo::app::Kit::TagTone uninstallTagTone READ uninstallTagTone NOTIFY uninstallScanChanged)
    Q_PROPERTY(QString removeLeftoversText READ removeLeftoversText NOTIFY uninstallScanChanged)

public:
    explicit DashboardPresenter(QObject* parent = nullptr);

    QString title() const;
    // The wording is relative to the present time, so it can change without any new scan data. It
    // therefore has a signal of its own, apart from those of the cards.
    QString subtitle() const;
    QString footer() const;
    bool busy() const;
    // Before m_clean is filled this card reads as empty texts, a neutral tone and nothing to free,
    // which are the defaults of CleanCardTexts.
    QString cleanValue() const { return q(clean().value); }
    QString cleanUnit() const { return q(clean().unit); }
    QString cleanTag() const { return q(clean().tag); }
    Kit::TagTone cleanTagTone() const { return clean().tagTone; }
    QString cleanItems() const { return q(clean().itemsText); }
    // Something to free, and no scan or clean running.
    bool cleanNowEnabled() const { return clean().canClean && !busy(); }
    QString leftovers() const { return q(uninstall().leftovers); }
    QString idleApps() const { return q(uninstall().idle); }
    QString installedApps() const { return q(uninstall().apps); }
    QString uninstallTag() const { return q(uninstall().tag); }
    Kit::TagTone uninstallTagTone() const { return uninstall().tagTone; }
    QString removeLeftoversText() const { return q(uninstall().removeLeftovers); }

    // The refresh of each showing: a hardware snapshot, the missing scans.
    Q_INVOKABLE void start();
    // Not invokable from QML, which goes through start() instead. C++ callers get the Task itself.
    Task<> refreshFlow();
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void startCleanFromCard();
    // The route type is spelled with its full namespace because moc records type names as written,
    // and QML has to match them to the registered type.
    Q_INVOKABLE void navigate(zelvo::app::Ui::Route route);

signals:
    void subtitleChanged();
    void hardwareChanged();
    void busyChanged();
    // Covers all six clean-card properties, cleanNowEnabled included, so QML rereads them
    // together.
    void cleanScanChanged();
    // Covers the six uninstall-card properties, which are all fields of m_uninstall.
    void uninstallScanChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    // Binding the model fills the texts.
    const CleanCardTexts& clean() const { return m_clean; }
    const UninstallCardTexts& uninstall() const { return m_uninstall; }

    // The struct has field-by-field equality, so a newly built set can be compared with this one
    // before a signal is sent.
    CleanCardTexts m_clean;
    UninstallCardTexts m_uninstall;
    // "Just now" turns into minutes while the page stays open.
    QTimer m_clock;
};

// The status strip under the dashboard heading: disk, memory, CPU, battery and the quick scan.
class StatusStripPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double diskFraction READ diskFraction NOTIFY hardwareChanged)
    Q_PROPERTY(QString diskTitle READ diskTitle NOTIFY hardwareChanged)
    Q_PROPERTY(QString diskFree READ diskFree NOTIFY hardwareChanged)
    Q_PROPERTY(QString diskTotal READ diskTotal NOTIFY hardwareChanged)
    Q_PROPERTY(QString diskNote READ diskNote NOTIFY hardwareChanged)
    Q_PROPERTY(QString diskTooltip READ diskTooltip NOTIFY hardwareChanged)
    Q_PROPERTY(QString memoryPercent READ memoryPercent NOTIFY hardwareChanged)
    Q_PROPERTY(QString memoryUsed READ memoryUsed NOTIFY hardwareChanged)
    Q_PROPERTY(QString cpu READ cpu NOTIFY hardwareChanged)
    Q_PROPERTY(QString battery READ battery NOTIFY hardwareChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY wizardChanged)
    Q_PROPERTY(bool quickScanEnabled READ quickScanEnabled NOTIFY wizardChanged)

public:
    explicit StatusStripPresenter(QObject* parent = nullptr);

    // Lies between 0 and 1, since stripTexts clamps the percentage first. A bar can use it
    // directly as its fill, and it is 0 before the first snapshot.
    double diskFraction() const { return texts().diskFraction; }
    QString diskTitle() const { return q(texts().diskTitle); }
    QString diskFree() const { return q(texts().diskFree); }
    QString diskTotal() const { return q(texts().diskTotal); }
    QString diskNote() const { return q(texts().diskNote); }
    QString diskTooltip() const { return q(texts().diskTooltip); }
    QString memoryPercent() const { return q(texts().memoryPercent); }
    QString memoryUsed() const { return q(texts().memoryUsed); }
    QString cpu() const { return q(texts().cpu); }
    // Not necessarily a figure: it is a percentage with a battery present, and words without one
    // or before the first snapshot. Don't parse it as a number.
    QString battery() const { return q(texts().battery); }
    // The wizard scans: the button shows its spinner.
    bool scanning() const;
    // Disabled while the wizard scans or cleans.
    bool quickScanEnabled() const;

    Q_INVOKABLE void quickScan();

signals:
    // One signal for the ten properties read from m_texts, so disk, memory, CPU and battery change
    // together.
    void hardwareChanged();
    // Kept apart from hardwareChanged, so a change in the wizard makes QML reread only the two
    // button properties.
    void wizardChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    const StripTexts& texts() const { return m_texts; }
    StripTexts m_texts;
};

} // namespace zelvo::app
