#pragma once

#include "UninstallRecords.h"

#include <QObject>

#include <optional>

namespace zelvo::app {

// Where a running uninstall shows its progress: the overlay that covers the whole window while a
// value is set. The run sets the first value, replaces it with every report and clears it at the end.
class UninstallExecPort : public QObject {
    Q_OBJECT

public:
    explicit UninstallExecPort(QObject* parent = nullptr) : QObject(parent) {}

    // The main window's.
    static UninstallExecPort& window();

    const std::optional<UninstallProgress>& progress() const { return m_progress; }
    void show(const std::optional<UninstallProgress>& progress)
    {
        m_progress = progress;
        emit changed();
    }

signals:
    void changed();

private:
    std::optional<UninstallProgress> m_progress;
};

} // namespace zelvo::app
