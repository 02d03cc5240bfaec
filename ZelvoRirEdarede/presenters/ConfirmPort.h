#pragma once

// How a presenter asks the user to confirm a destructive step. The window answers with its
// confirmation dialog; tests answer with a recorder that can confirm or cancel.

#include "presenters/StyledText.h"

#include <functional>
#include <string>

namespace zelvo::app {

struct ConfirmSpec {
    std::string title;
    StyledText message;
    std::string confirmText;
    bool danger = false;
    // Runs when the user confirms; it dismisses the dialog first (the dialog never closes itself).
    std::function<void()> onConfirm;
};

class ConfirmPort {
public:
    virtual ~ConfirmPort() = default;
    // Shows the request, replacing a pending one (whose action then never runs).
    virtual void ask(ConfirmSpec spec) = 0;
    // Closes the pending request without running it.
    virtual void dismiss() = 0;
};

// The main window's confirmation dialog.
ConfirmPort& windowConfirmPort();

} // namespace zelvo::app
