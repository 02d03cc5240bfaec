#pragma once

// Hands values from engine threads to the view-model on the main thread.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <utility>

namespace zelvo::app {

// Copyable and callable from any thread. Each call posts one job to the main thread's event queue,
// the same queue a flow resumes through, so every job posted while an engine runs is handled before
// the flow's result step. A job posted after the model is gone does nothing.
template <class Model>
class ModelPoster {
public:
    explicit ModelPoster(Model* model) : m_model(model) {}

    template <class Job>
    void operator()(Job job) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model = m_model, job = std::move(job)]() mutable {
                if (model)
                    job(*model);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<Model> m_model;
};

} // namespace zelvo::app
