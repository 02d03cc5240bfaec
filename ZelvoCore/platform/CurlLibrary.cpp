/*
 * Loads libcurl on first use and hands out one process-wide table of its functions. Both accessors
 * go through loaded(), whose static local runs the set-up once, even with several threads calling;
 * a failure is kept and not retried.
 */
#include "platform/CurlLibrary.h"

#include "base/SharedLibrary.h"

#include <csignal>

namespace zelvo::platform {

namespace {

struct Loaded {
    CurlLibrary functions;
    std::string error;
    bool ok = false;
};

const Loaded& loaded()
{
    static const Loaded library = [] {
        Loaded out;
        SharedLibrary so(ZELVO_CURL_SONAME);
        bool ok = so.loaded();
// Once ok is false the && skips later lookups, and global_init is not called through an unresolved
// pointer.
#define ZELVO_CURL_RESOLVE(member, symbol) ok = ok && so.resolve(out.functions.member, #symbol);
        ZELVO_CURL_FUNCTIONS(ZELVO_CURL_RESOLVE)
#undef ZELVO_CURL_RESOLVE
        out.ok = ok && out.functions.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!out.ok)
            out.error = so.error().empty() ? std::string("libcurl could not be set up") : so.error();
        // Transfers run with CURLOPT_NOSIGNAL, so a peer closing its end must not kill the process.
        struct sigaction current {};
        // Only the default action is replaced, so a handler installed earlier stays.
        if (out.ok && sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
        return out;
    }();
    return library;
}

} // namespace

const CurlLibrary* CurlLibrary::get()
{
    return loaded().ok ? &loaded().functions : nullptr;
}

const std::string& CurlLibrary::loadError()
{
    return loaded().error;
}

} // namespace zelvo::platform
