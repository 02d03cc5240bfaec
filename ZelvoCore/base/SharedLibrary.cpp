#include "base/SharedLibrary.h"

#include <dlfcn.h>

namespace zelvo::platform {

SharedLibrary::SharedLibrary(const char* soname) : m_soname(soname)
{
    // Its symbols stay its own: nothing loaded later binds to them.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = m_soname + " could not be loaded" + (why ? std::string(": ") + why : std::string());
    }
}

void* SharedLibrary::lookup(const char* name)
{
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void* symbol = ::dlsym(m_handle, name);
    if (!symbol && m_error.empty())
        m_error = m_soname + " has no " + name;
    return symbol;
}

} // namespace zelvo::platform
