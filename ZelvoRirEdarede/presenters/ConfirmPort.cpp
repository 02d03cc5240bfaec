#include "presenters/ConfirmPort.h"

#include <optional>

namespace zelvo::app {

namespace {

// Holds the pending request for the window's dialog.
class WindowConfirmPort final : public ConfirmPort {
public:
    void ask(ConfirmSpec spec) override { m_pending = std::move(spec); }
    void dismiss() override { m_pending.reset(); }

private:
    std::optional<ConfirmSpec> m_pending;
};

} // namespace

ConfirmPort& windowConfirmPort()
{
    static WindowConfirmPort port;
    return port;
}

} // namespace zelvo::app
