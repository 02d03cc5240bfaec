#pragma once

#include "model/GadgetListModel.h"
#include "presenters/PresenterBase.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <utility>
#include <vector>

namespace zelvo::app {

// The terms of use, numbered, in the interface language: (title, body) pairs.
std::vector<std::pair<std::string, std::string>> disclaimerSections();

// One numbered section of the terms.
class DisclaimerSection {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString body MEMBER body)

public:
    QString title;
    QString body;
    bool operator==(const DisclaimerSection&) const = default;
};

// The disclaimer modal: the terms, the legal pages and the two answers.
class DisclaimerPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    // A language change rewrites the sections in place.
    Q_PROPERTY(zelvo::app::GadgetListBase* sections READ sectionList CONSTANT)

public:
    explicit DisclaimerPresenter(QObject* parent = nullptr);

    const GadgetListModel<DisclaimerSection>& sections() const { return m_sections; }
    GadgetListBase* sectionList() { return &m_sections; }
    // "terms" or "privacy" in the interface language's version; false when it did not open.
    Q_INVOKABLE bool openLegalPage(const QString& page);
    // Declining ends the application through the normal quit path; nothing is stored.
    Q_INVOKABLE void decline();
    Q_INVOKABLE void accept();

    // The site the legal pages live on (tests set their own).
    void setSiteRoot(std::string root) { m_siteRoot = std::move(root); }

protected:
    void connectModel(AppModel&) override {}

private:
    void showSections();

    std::string m_siteRoot;
    GadgetListModel<DisclaimerSection> m_sections;
};

} // namespace zelvo::app
