#pragma once

// The window-level requests of the file and uninstall pages: a confirmation to ask and the progress
// of a running uninstall to show over the window. The window installs where they go; until it does
// they go nowhere (tests install their own).

#include "records/UninstallRecords.h"

#include <QString>

#include <functional>
#include <optional>

namespace zelvo::app {

struct ConfirmSpec {
    QString title;
    QString message; // rich text
    QString confirmText;
    bool danger = true;
    std::function<void()> onConfirm;
};

struct WindowRequests {
    std::function<void(ConfirmSpec)> confirm;
    std::function<void()> dismissConfirm;
    std::function<void(const std::optional<UninstallProgress>&)> uninstallExec;

    static WindowRequests& shared();

    void ask(ConfirmSpec spec) const
    {
        if (confirm)
            confirm(std::move(spec));
    }
    void dismiss() const
    {
        if (dismissConfirm)
            dismissConfirm();
    }
    void showExec(const std::optional<UninstallProgress>& progress) const
    {
        if (uninstallExec)
            uninstallExec(progress);
    }
};

} // namespace zelvo::app
