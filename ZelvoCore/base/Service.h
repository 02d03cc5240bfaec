#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace zelvo::platform {

// A replaceable operating-system service. Each interface derives from Service<Itself> and defines
// `static std::shared_ptr<Itself> makeDefault()` (its Linux backend). Tests put a fake in with Scoped.
template <class Interface>
class Service {
public:
    virtual ~Service() = default;

    static std::shared_ptr<Interface> current()
    {
        std::lock_guard lock(slotLock());
        auto& s = slot();
        if (!s)
            s = Interface::makeDefault();
        return s;
    }

    // Installs a backend; nullptr restores the default on next use.
    static void install(std::shared_ptr<Interface> backend)
    {
        std::lock_guard lock(slotLock());
        slot() = std::move(backend);
    }

    // Installs a backend for one scope and puts the previous one back after it.
    class Scoped {
    public:
        explicit Scoped(std::shared_ptr<Interface> backend)
        {
            std::lock_guard lock(slotLock());
            m_previous = std::exchange(slot(), std::move(backend));
        }
        ~Scoped() { install(std::move(m_previous)); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        std::shared_ptr<Interface> m_previous;
    };

private:
    static std::shared_ptr<Interface>& slot()
    {
        static std::shared_ptr<Interface> s;
        return s;
    }
    static std::mutex& slotLock()
    {
        static std::mutex m;
        return m;
    }
};

} // namespace zelvo::platform
