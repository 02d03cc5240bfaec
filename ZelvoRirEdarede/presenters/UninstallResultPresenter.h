#pragma once

#include "presenters/UninstallRunTexts.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo::app {

// The result card of the last uninstall run: a summary line, one line per application and at most
// ten failures.
class UninstallResultPresenter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UninstallResultPresenter)
    QML_UNCREATABLE("The uninstall page's presenter owns its result card.")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(bool allDone READ allDone NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString failedTail READ failedTail NOTIFY changed)
    // {appPath, status (a Pages.AppOutcome), badge, name, explanation}
    Q_PROPERTY(QVariantList apps READ apps NOTIFY changed)
    Q_PROPERTY(QString failureHeading READ failureHeading NOTIFY changed)
    Q_PROPERTY(QString failureNote READ failureNote NOTIFY changed)
    // {shortPath, path, reason}
    Q_PROPERTY(QVariantList failures READ failures NOTIFY changed)

public:
    explicit UninstallResultPresenter(QObject* parent = nullptr) : QObject(parent) {}

    void setResult(const std::optional<UninstallResult>& result);

    bool present() const { return m_present; }
    bool allDone() const { return m_texts.allDone; }
    QString summary() const { return qs(m_texts.summary); }
    QString failedTail() const { return qs(m_texts.failedTail); }
    QVariantList apps() const;
    QString failureHeading() const { return qs(m_texts.failureHeading); }
    QString failureNote() const { return qs(m_texts.failureNote); }
    QVariantList failures() const;
    const ResultCardTexts& texts() const { return m_texts; }

signals:
    void changed();

private:
    bool m_present = false;
    ResultCardTexts m_texts;
};

// What the progress overlay shows for the window's running uninstall.
class UninstallOverlayPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QVariantList processed READ processed NOTIFY changed)
    Q_PROPERTY(QString freed READ freed NOTIFY changed)
    Q_PROPERTY(QString failed READ failed NOTIFY changed)
    // {ok, path}
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)

public:
    explicit UninstallOverlayPresenter(QObject* parent = nullptr);

    void setProgress(const std::optional<UninstallProgress>& progress);

    bool active() const { return m_active; }
    QString phase() const { return qs(m_texts.phase); }
    QString detail() const { return qs(m_texts.detail); }
    double fraction() const { return m_texts.fraction; }
    QVariantList processed() const { return toVariantList(m_texts.processed); }
    QString freed() const { return qs(m_texts.freed); }
    QString failed() const { return qs(m_texts.failed); }
    QVariantList recent() const;

signals:
    void changed();

private:
    bool m_active = false;
    OverlayTexts m_texts;
};

} // namespace zelvo::app
