/*
 * Binds a presenter to its model and keeps the flows it has started. The first model given stays
 * for good: it is passed on to the direct child presenters, and then the subclass connects to it.
 * Using the model before that ends the program.
 */
#include "presenters/PresenterBase.h"


#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <algorithm>

namespace zelvo::app {

PresenterBase::PresenterBase(QObject* parent) : QObject(parent) {}

void PresenterBase::setModel(AppModel* model)
{
    if (m_model || !model)
        return;
    m_model = model;
    // The parts first: the owner's own connection may already read them.
    for (PresenterBase* part : findChildren<PresenterBase*>(Qt::FindDirectChildrenOnly))
        part->setModel(model);
    connectModel(*m_model);
}

AppModel& PresenterBase::checkedModel() const
{
    if (!m_model)
        qFatal("%s is used before it was given a model", metaObject()->className());
    return *m_model;
}

void PresenterBase::classBegin()
{
    // A presenter that already has its model needs no engine, so the fatal check below is skipped
    // for it.
    if (m_model)
        return;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        qFatal("%s was made by QML outside an engine", metaObject()->className());
    static const int appModelType = qmlTypeId("Zelvo", 1, 0, "AppModel");
    setModel(engine->singletonInstance<AppModel*>(appModelType));
}

void PresenterBase::navigateAnimated(Route route)
{
    model().navigateAnimated(route);
}

bool PresenterBase::flowsRunning() const
{
    return std::any_of(m_flows.begin(), m_flows.end(), [](const Task<>& t) { return !t.isDone(); });
}

void PresenterBase::keep(Task<> flow)
{
    // Finished flows are dropped whenever a new one is kept, so the list doesn't grow with each
    // flow started.
    std::erase_if(m_flows, [](const Task<>& t) { return t.isDone(); });
    if (!flow.isDone())
        m_flows.push_back(std::move(flow));
}

} // namespace zelvo::app
