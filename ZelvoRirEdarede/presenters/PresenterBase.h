#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace zelvo::app {

// What every cleaning-page presenter shares: the view-model it reads (the shared one unless a
// test hands in its own before first use) and the flows it started.
class PresenterBase : public QObject {
    Q_OBJECT
    // Known to QML as the base of the page presenters, never created there.
    QML_ANONYMOUS

public:
    explicit PresenterBase(QObject* parent = nullptr);

    // Binds to a model; only before first use.
    void setModel(AppModel* model);
    AppModel& model();
    const AppModel& model() const { return const_cast<PresenterBase*>(this)->model(); }

    // Changes the page with the page container's transition (the window's own model) or at once
    // (a model of a test's own).
    void navigateAnimated(Route route);

    // The model of presenters that QML creates with no page above them: the shared one unless a
    // test puts a view over a demo home of its own. Null restores the shared one.
    static void setDefaultModel(AppModel* model);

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
    AppModel* m_model = nullptr;
    std::vector<Task<>> m_flows;
};

} // namespace zelvo::app
