#include "model/SettingsWriter.h"

#include "support/Task.h"

#include "store/Settings.h"

#include <mutex>

namespace zelvo::app {

// What a queued write reaches: the store until the writer is gone. A write still waiting in the
// pool then finds nothing to do, the destructor having written everything itself.
struct SettingsWriter::Shared {
    std::mutex lock;
    SettingsStore* store = nullptr;

    void write()
    {
        std::lock_guard hold(lock);
        if (store)
            store->flush();
    }
};

SettingsWriter::SettingsWriter(SettingsStore& store, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->store = &store;
    m_timer.setSingleShot(true);
    m_timer.setInterval(kCoalesceMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        runInBackground(this, [shared = m_shared] { shared->write(); }, [] {});
    });
}

SettingsWriter::~SettingsWriter()
{
    m_timer.stop();
    std::lock_guard hold(m_shared->lock);
    if (m_shared->store)
        m_shared->store->flush();
    m_shared->store = nullptr;
}

void SettingsWriter::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void SettingsWriter::flush()
{
    m_timer.stop();
    m_shared->write();
}

} // namespace zelvo::app
