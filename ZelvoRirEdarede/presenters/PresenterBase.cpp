#include "presenters/PresenterBase.h"

#include "presenters/UIState.h"

#include <algorithm>

namespace zelvo::app {

namespace {
AppModel* g_defaultModel = nullptr;
}

PresenterBase::PresenterBase(QObject* parent) : QObject(parent) {}

void PresenterBase::setDefaultModel(AppModel* model) { g_defaultModel = model; }

void PresenterBase::setModel(AppModel* model)
{
    if (m_model || !model)
        return;
    m_model = model;
    connectModel(*m_model);
}

AppModel& PresenterBase::model()
{
    if (!m_model) {
        // A part of a page (a hint, a card) reads the model of the page that owns it.
        auto* host = qobject_cast<PresenterBase*>(parent());
        setModel(host ? &host->model() : g_defaultModel ? g_defaultModel : &AppModel::shared());
    }
    return *m_model;
}

void PresenterBase::navigateAnimated(Route route)
{
    if (&model() == &AppModel::shared())
        UIState::shared().navigateAnimated(static_cast<int>(route));
    else
        model().navigate(route);
}

bool PresenterBase::flowsRunning() const
{
    return std::any_of(m_flows.begin(), m_flows.end(), [](const Task<>& t) { return !t.isDone(); });
}

void PresenterBase::keep(Task<> flow)
{
    std::erase_if(m_flows, [](const Task<>& t) { return t.isDone(); });
    if (!flow.isDone())
        m_flows.push_back(std::move(flow));
}

} // namespace zelvo::app
