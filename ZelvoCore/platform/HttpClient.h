#pragma once

#include "base/CancelToken.h"
#include "base/Service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::platform {

// One HTTP(S) request. Certificates are always verified; there are no cookies and no cache.
struct HttpRequest {
    std::string method = "GET";
    std::string url; // "https://..." ("http://" is accepted for plain local servers)
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body; // sent as the request body when set (POST and the like)

    double connectTimeoutSeconds = 30;
    // Longest time without any bytes moving in either direction (0: no limit).
    double idleTimeoutSeconds = 60;
    // Longest time for the whole exchange (0: no limit).
    double totalTimeoutSeconds = 0;

    int maxRedirects = 5; // 0 follows none; a redirect from https to http is always refused
    bool useProxy = true; // false ignores any proxy from the environment
    // Largest body accepted; a longer one ends the transfer with tooLarge.
    std::optional<std::int64_t> maxBodyBytes;
    CancelTokenPtr cancel;
};

enum class HttpError {
    none,
    cancelled, // the token or the progress callback cancelled
    stopped,   // onHead or onData asked to stop
    timedOut,
    tooLarge,
    redirect, // too many redirects or a refused one
    tls,      // handshake or certificate verification failed
    resolve,
    connect,
    writeFailed, // the body could not be written to the file descriptor
    other,
};

std::string_view toString(HttpError error);

struct HttpResponse {
    HttpError error = HttpError::none;
    std::string errorText; // empty when error is none
    long status = 0;       // status of the final response, 0 when none arrived
    // Headers of the final response, names lower-cased, in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // filled only when the request has no fd and no onData sink
    std::int64_t bytesReceived = 0; // body bytes of the final response
    std::int64_t bytesSent = 0;
    double secondsToHead = 0; // from the start to the end of the final response's head
    double totalSeconds = 0;
    std::string effectiveUrl;

    bool ok() const { return error == HttpError::none; }
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpProgress {
    std::int64_t received = 0;
    std::int64_t expected = -1; // -1 when the length is unknown
    std::int64_t sent = 0;
    std::int64_t toSend = 0;
};

// Where the body goes and how the caller follows the transfer. Every callback runs on the
// calling thread while perform() blocks.
struct HttpHandlers {
    // Called once the final response head is in (redirects and interim answers skipped).
    std::function<bool(const HttpResponse& head)> onHead;
    // Body chunks; returning false stops the transfer (error stopped).
    std::function<bool(std::string_view chunk)> onData;
    // Body written here when >= 0 (and onData is unset).
    int fd = -1;
    // Returning false cancels the transfer.
    std::function<bool(const HttpProgress&)> onProgress;
};

class HttpClient : public Service<HttpClient> {
public:
    // Fixed by code and tests only, never from outside input.
    struct Options {
        // "host:port" -> "host:port" to connect to instead (the name still checks the certificate).
        std::map<std::string, std::string> connectTo{};
        // A PEM file of extra trusted certificate authorities, added to the system's.
        std::string extraCaFile{};
        // Connect to loopback only: names missing from connectTo are sent to a closed local port.
        bool loopbackOnly = false;
    };

    // Blocks until the exchange ends; never throws.
    virtual HttpResponse perform(const HttpRequest& request, const HttpHandlers& handlers = {}) = 0;

    static std::shared_ptr<HttpClient> makeDefault();
    static std::shared_ptr<HttpClient> makeCurl(Options options);
};

} // namespace zelvo::platform
