#pragma once

#include <curl/curl.h>

#include <string>

namespace zelvo::platform {

// libcurl's functions this program calls, taken from the library when the first transfer or URL
// check needs them: the library and the two dozen it loads stay out of a start that makes none.
// Named without the "curl_" prefix, as libcurl's headers make some of the full names macros.
#define ZELVO_CURL_FUNCTIONS(X)                                                                                         \
    X(global_init, curl_global_init)                                                                                    \
    X(easy_init, curl_easy_init)                                                                                        \
    X(easy_cleanup, curl_easy_cleanup)                                                                                  \
    X(easy_setopt, curl_easy_setopt)                                                                                    \
    X(easy_getinfo, curl_easy_getinfo)                                                                                  \
    X(easy_strerror, curl_easy_strerror)                                                                                \
    X(multi_init, curl_multi_init)                                                                                      \
    X(multi_cleanup, curl_multi_cleanup)                                                                                \
    X(multi_add_handle, curl_multi_add_handle)                                                                          \
    X(multi_remove_handle, curl_multi_remove_handle)                                                                    \
    X(multi_perform, curl_multi_perform)                                                                                \
    X(multi_poll, curl_multi_poll)                                                                                      \
    X(multi_info_read, curl_multi_info_read)                                                                            \
    X(multi_strerror, curl_multi_strerror)                                                                              \
    X(slist_append, curl_slist_append)                                                                                  \
    X(slist_free_all, curl_slist_free_all)                                                                              \
    X(url, curl_url)                                                                                                    \
    X(url_cleanup, curl_url_cleanup)                                                                                    \
    X(url_set, curl_url_set)                                                                                            \
    X(url_get, curl_url_get)                                                                                            \
    X(free, curl_free)

struct CurlLibrary {
#define ZELVO_CURL_SLOT(member, symbol) decltype(&::symbol) member = nullptr;
    ZELVO_CURL_FUNCTIONS(ZELVO_CURL_SLOT)
#undef ZELVO_CURL_SLOT

    // The loaded library, its global set-up done; nullptr when it cannot be loaded (loadError() says why).
    static const CurlLibrary* get();
    static const std::string& loadError();
};

} // namespace zelvo::platform
