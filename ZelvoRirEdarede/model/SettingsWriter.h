#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

namespace zelvo {
class SettingsStore;
}

namespace zelvo::app {

// Writes the settings away from the main thread. A change is current in the store at once (the
// view-model publishes it); the disk write follows on the worker pool, one write for all changes
// made within a short while, and always with the newest value. Whatever is still unwritten is
// written when the writer goes or is told to flush (at quit).
class SettingsWriter : public QObject {
    Q_OBJECT

public:
    // Changes made within this many milliseconds of the first share its write.
    static constexpr int kCoalesceMs = 150;

    explicit SettingsWriter(SettingsStore& store, QObject* parent = nullptr);
    ~SettingsWriter() override;

    // A change was staged in the store: write it soon.
    void schedule();
    // Writes what is unwritten now, on this thread, after a write under way. For quitting.
    void flush();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QTimer m_timer;
};

} // namespace zelvo::app
