/*
 * Holds the clean log's entries and turns them into card rows for the view. Binding the model
 * starts one background read of the store; when it returns, the entries are kept and the cards
 * built from them. The cards carry finished texts, so a language change rebuilds them from the
 * same entries without another read. Clearing takes two steps, a request that raises the
 * confirmation flag and the clear itself.
 */
#include "presenters/LogPresenter.h"

#include "model/LanguageManager.h"
#include "support/Task.h"

#include <QStringList>

#include <algorithm>

#include <utility>

namespace zelvo::app {

LogPresenter::LogPresenter(QObject* parent) : PresenterBase(parent)
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        showCards();
        emit changed();
    });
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
                        // A read started at generation 0 is discarded if a clear has moved it to
                        // 1, so the old entries don't come back. The log still counts as loaded,
                        // since the emptied list is the right one to show.
                        if (generation == m_generation)
                            m_entries = std::move(entries);
                        m_loaded = true;
                        showCards();
                        emit changed();
                    });
}

std::vector<LogCardRow> LogPresenter::cardRows() const
{
    const auto q = [](const std::string& text) { return QString::fromStdString(text); };
    std::vector<LogCardRow> rows;
    rows.reserve(m_entries.size());
    for (const CleanLogEntry& e : m_entries) {
        const LogCard c = logCard(e);
        QStringList details;
        for (const auto& line : e.details)
            details.append(q(line));
        rows.push_back({q(c.id), q(c.tag), static_cast<int>(c.tagTone), q(c.stateTag), q(c.stateNote), q(c.summary), q(c.time),
                        q(c.released), q(c.releasedTemplate), c.hasFailures, q(c.failed), q(c.failedTemplate),
                        q(c.detailsLabel), details, m_expanded.contains(q(c.id))});
    }
    return rows;
}

void LogPresenter::close() { model().setLogsOpen(false); }

void LogPresenter::toggleDetails(const QString& id)
{
    // The erase returns 0 when the card was closed, and then the id is added; otherwise removing
    // it was the whole change.
    if (!m_expanded.erase(id))
        m_expanded.insert(id);
    const auto& rows = m_cards.rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const LogCardRow& r) { return r.cardId == id; });
    if (row != rows.end()) {
        // The rows are read-only here, so a changed copy is put back at the same position, leaving
        // the other cards alone.
        LogCardRow card = *row;
        card.expanded = m_expanded.contains(id);
        m_cards.set(static_cast<int>(row - rows.begin()), std::move(card));
    }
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
    showCards();
    m_confirmClear = false;
    emit changed();
}

void LogPresenter::cancelClear()
{
    m_confirmClear = false;
    emit changed();
}

} // namespace zelvo::app
