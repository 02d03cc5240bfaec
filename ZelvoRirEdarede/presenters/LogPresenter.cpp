#include "presenters/LogPresenter.h"

#include "model/LanguageManager.h"
#include "support/Task.h"

#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace zelvo::app {

LogPresenter::LogPresenter(QObject* parent) : PresenterBase(parent)
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &LogPresenter::changed);
}

LogStore& LogPresenter::store()
{
    LogStore* own = model().services().logStore;
    return own ? *own : LogStore::shared();
}

void LogPresenter::connectModel(AppModel&)
{
    LogStore* log = &store(); // the shared store or a test's, both outliving the read
    runInBackground(this, [log] { return log->list(); },
                    [this, generation = m_generation](std::vector<CleanLogEntry> entries) {
                        if (generation == m_generation)
                            m_entries = std::move(entries);
                        m_loaded = true;
                        emit changed();
                    });
}

QVariantList LogPresenter::cards() const
{
    QVariantList out;
    for (const CleanLogEntry& e : entries()) {
        const LogCard c = logCard(e);
        QStringList details;
        for (const auto& line : e.details)
            details.append(QString::fromStdString(line));
        out.append(QVariantMap{{"id", QString::fromStdString(c.id)},
                               {"tag", QString::fromStdString(c.tag)},
                               {"tagTone", static_cast<int>(c.tagTone)},
                               {"stateTag", QString::fromStdString(c.stateTag)},
                               {"stateNote", QString::fromStdString(c.stateNote)},
                               {"summary", QString::fromStdString(c.summary)},
                               {"time", QString::fromStdString(c.time)},
                               {"released", QString::fromStdString(c.released)},
                               {"releasedTemplate", QString::fromStdString(c.releasedTemplate)},
                               {"hasFailures", c.hasFailures},
                               {"failed", QString::fromStdString(c.failed)},
                               {"failedTemplate", QString::fromStdString(c.failedTemplate)},
                               {"detailsLabel", QString::fromStdString(c.detailsLabel)},
                               {"details", details}});
    }
    return out;
}

void LogPresenter::close() { model().setLogsOpen(false); }

void LogPresenter::toggleDetails(const QString& id)
{
    if (!m_expanded.erase(id))
        m_expanded.insert(id);
    emit expandedChanged();
}

void LogPresenter::askClear()
{
    if (entries().empty())
        return;
    m_confirmClear = true;
    emit changed();
}

void LogPresenter::clear()
{
    store().clear();
    ++m_generation;
    m_entries.clear();
    m_confirmClear = false;
    emit changed();
}

void LogPresenter::cancelClear()
{
    m_confirmClear = false;
    emit changed();
}

} // namespace zelvo::app
