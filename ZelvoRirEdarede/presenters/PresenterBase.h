#pragma once

#include "model/AppModel.h"
#include "support/Task.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace zelvo::app {

// What every cleaning-page presenter shares: the view-model it reads and the flows it started.
// The model is given, never looked up: a presenter made in C++ gets it from its owner (the
// constructor or `setModel` before first use), a part a presenter owns (a hint, a card) gets its
// owner's, and one QML makes takes the model of the engine that made it, the `AppModel` its views
// see there.
class PresenterBase : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Known to QML as the base of the page presenters, never created there.
    QML_ANONYMOUS

public:
    explicit PresenterBase(QObject* parent = nullptr);

    // Binds to a model and hands it to the parts this presenter owns; once, before first use.
    void setModel(AppModel* model);
    bool hasModel() const { return m_model != nullptr; }
    AppModel& model() { return checkedModel(); }
    const AppModel& model() const { return checkedModel(); }

    // Made by QML: binds to the engine's model before any binding reads the presenter.
    void classBegin() override;
    void componentComplete() override {}

    // Changes its model's page with the page container's transition.
    void navigateAnimated(Route route);

    // True while a flow the presenter started still runs (tests wait on it).
    bool flowsRunning() const;

protected:
    // Connects to the model's change signals; called once, when the model is bound.
    virtual void connectModel(AppModel& model) = 0;
    // Keeps a flow the presenter started; it runs on if the presenter goes first.
    void keep(Task<> flow);
    // The core's UTF-8 texts as the views show them.
    static QString q(const std::string& s) { return QString::fromStdString(s); }

private:
    AppModel& checkedModel() const;

    AppModel* m_model = nullptr;
    std::vector<Task<>> m_flows;
};

} // namespace zelvo::app
