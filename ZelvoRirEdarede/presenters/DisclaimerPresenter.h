#pragma once

#include "presenters/PresenterBase.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <utility>
#include <vector>

namespace zelvo::app {

// The terms of use, numbered, in the interface language: (title, body) pairs.
std::vector<std::pair<std::string, std::string>> disclaimerSections();

// The disclaimer modal: the terms, the legal pages and the two answers.
class DisclaimerPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    // {title, body} per section.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)

public:
    explicit DisclaimerPresenter(QObject* parent = nullptr);

    QVariantList sections() const;
    // "terms" or "privacy" in the interface language's version; false when it did not open.
    Q_INVOKABLE bool openLegalPage(const QString& page);
    // Declining ends the application through the normal quit path; nothing is stored.
    Q_INVOKABLE void decline();
    Q_INVOKABLE void accept();

    // The site the legal pages live on (tests set their own).
    void setSiteRoot(std::string root) { m_siteRoot = std::move(root); }

signals:
    void changed();

protected:
    void connectModel(AppModel&) override {}

private:
    std::string m_siteRoot;
};

} // namespace zelvo::app
