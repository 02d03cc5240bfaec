#pragma once

#include <csignal>

#include <sys/resource.h>

namespace zelvo::test {

// A disk that is full past `bytes` of any file, for one scope: writes that reach that size are cut
// short and the next one fails with EFBIG, as write(2) behaves when the space runs out in the middle
// of a file. It is the file-size limit of this process (SIGXFSZ ignored, so no write ends the
// process); files already larger are not touched. The limit and the signal's disposition are put
// back at the end of the scope.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        m_active = m_active && ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace zelvo::test
