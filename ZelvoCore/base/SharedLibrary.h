#pragma once

#include <string>

namespace zelvo::platform {

// A system library opened by its file name the first time a caller needs it, not with the program:
// a start that never transfers a file or unpacks an update never loads the library, nor the many
// it brings with it. Opened once and kept until the process ends.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    // What could not be opened or found; empty while all went well.
    const std::string& error() const { return m_error; }

    // Sets `slot` to the function called `name`; false, with error() naming it, when it is missing.
    template <class Function>
    bool resolve(Function*& slot, const char* name)
    {
        slot = reinterpret_cast<Function*>(lookup(name));
        return slot != nullptr;
    }

private:
    void* lookup(const char* name);

    std::string m_soname;
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace zelvo::platform
