/*
 * Carries out HTTP requests on libcurl, with size and time limits, cancelling and a refusal of
 * redirects from https to http. perform() fills an easy handle, attaches it to a multi handle and
 * runs the loop itself, while the callbacks parse heads, pass on the body and note progress in one
 * Transfer on its stack. A callback that ends the transfer first stores its reason there and then
 * returns the value that makes libcurl abort; errorFromCode() turns libcurl's generic code back
 * into that reason. The handles live for one call, so no connection is kept for the next.
 */
#include "platform/HttpClient.h"

#include "platform/CurlLibrary.h"

#include "base/FileIO.h"
#include "text/Unicode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

namespace zelvo::platform {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Line ends are stripped at the back only, which is where libcurl leaves them on a header line;
// the blank line that closes a head becomes empty this way.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && unicode::asciiLower(text.substr(0, prefix.size())) == prefix;
}

// Other 3xx answers, such as 304, are final responses and reach the caller.
bool isFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The library, for code that runs only once perform() found it loaded.
const CurlLibrary& curl()
{
    return *CurlLibrary::get();
}

// State of one transfer shared with libcurl's callbacks.
struct Transfer {
    // References to the caller's objects, which must stay alive until perform() returns.
    const HttpRequest& request;
    const HttpHandlers& handlers;
    CURL* easy = nullptr;
    HttpResponse response{};
    Clock::time_point start = Clock::now();
    // Moved on by header lines, body data and changed byte counts in either direction; the idle
    // timeout is measured from here.
    Clock::time_point lastActivity = Clock::now();

    // Head being received (redirects and interim answers are reset at their status line).
    long pendingStatus = 0;
    // Names are stored in lower case, which the "location" comparisons and HttpResponse::header()
    // rely on.
    std::vector<std::pair<std::string, std::string>> pendingHeaders{};
    // Set once the head of the answer meant for the caller is complete. Until then body data
    // belongs to a redirect and is dropped; afterwards header lines are trailers and are ignored.
    bool headFinal = false;
    std::optional<HttpError> stopReason{};
    std::string stopText{};
    // The byte counts of the previous progress call, kept to tell real movement from a mere repeat
    // of the call.
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    // The first reason wins, so a later consequence of the abort cannot replace its cause.
    void stop(HttpError error, std::string text = {})
    {
        if (!stopReason) {
            stopReason = error;
            stopText = std::move(text);
        }
    }
};

// Catches a step down in the middle of a chain too: from http to https and back to http, where the
// protocol list set in perform() still allows both. A relative location such as "/next" has no
// scheme and keeps the current one, so it passes.
bool redirectLeavesHttps(Transfer& t)
{
    std::string location;
    for (const auto& [name, value] : t.pendingHeaders)
        if (name == "location")
            location = value;
    if (location.empty())
        return false;
    char* current = nullptr;
    // During a redirect chain this is the address of the current hop, not of the original request.
    curl().easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
    return current && startsWithNoCase(current, "https:") && startsWithNoCase(location, "http:");
}

// libcurl hands over one complete header line per call, without a terminating NUL. Returning
// anything but the full length aborts the transfer with CURLE_WRITE_ERROR.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    t.lastActivity = Clock::now();
    if (t.headFinal)
        return length; // trailers after a chunked body

    // A status line starts a new head, so what an earlier redirect or interim answer left behind
    // is cleared. After a 301 and then a 200, the caller sees the headers of the 200 alone.
    if (line.starts_with("HTTP/")) {
        t.pendingHeaders.clear();
        t.pendingStatus = 0;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            long code = 0;
            // A status code has three digits; more never reach a valid response, and are not
            // allowed to overflow the number either.
            for (size_t i = space + 1, digits = 0; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && digits < 4; ++i, ++digits)
                code = code * 10 + (line[i] - '0');
            t.pendingStatus = code;
        }
        return length;
    }
    const std::string_view content = trim(line);
    if (!content.empty()) {
        const auto colon = content.find(':');
        if (colon != std::string_view::npos)
            t.pendingHeaders.emplace_back(unicode::asciiLower(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1))));
        return length;
    }

    // End of one head.
    const long status = t.pendingStatus;
    // An interim answer such as 100 is followed by another head, so headFinal stays false and the
    // next status line starts over.
    if (status >= 100 && status < 200)
        return length;
    const bool hasLocation = std::any_of(t.pendingHeaders.begin(), t.pendingHeaders.end(),
                                         [](const auto& h) { return h.first == "location"; });
    // libcurl follows this answer itself, so it is not shown to the caller. With maxRedirects at
    // 0, or without a Location header, a 302 falls through and becomes the final response.
    if (t.request.maxRedirects > 0 && isFollowedRedirect(status) && hasLocation) {
        if (redirectLeavesHttps(t)) {
            t.stop(HttpError::redirect, "redirect from https to http refused");
            return 0;
        }
        return length;
    }
    // From here on onBody() delivers data, so the status and headers are in place before onHead
    // runs and before the first byte of the body arrives.
    t.headFinal = true;
    t.response.status = status;
    t.response.headers = t.pendingHeaders;
    t.response.secondsToHead = secondsSince(t.start);
    if (t.handlers.onHead && !t.handlers.onHead(t.response)) {
        t.stop(HttpError::stopped);
        return 0;
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.lastActivity = Clock::now();
    if (!t.headFinal)
        return length; // body of a redirect being followed
    const auto& limit = t.request.maxBodyBytes;
    // Checked before the chunk is counted or passed on. With a limit of 10 and 8 bytes received, a
    // chunk of 4 is refused whole and the count stays at 8; a body of exactly 10 passes.
    if (limit && t.response.bytesReceived + std::int64_t(length) > *limit) {
        t.stop(HttpError::tooLarge, "response body larger than " + std::to_string(*limit) + " bytes");
        return 0;
    }
    t.response.bytesReceived += std::int64_t(length);
    const std::string_view chunk(data, length);
    // There is one destination per transfer: onData if set, else the file descriptor, else the
    // body string in memory.
    if (t.handlers.onData) {
        if (!t.handlers.onData(chunk)) {
            t.stop(HttpError::stopped);
            return 0;
        }
    } else if (t.handlers.fd >= 0) {
        if (!fileio::writeAll(t.handlers.fd, chunk)) {
            t.stop(HttpError::writeFailed, std::string("writing the body failed: ") + std::strerror(errno));
            return 0;
        }
    } else {
        t.response.body.append(chunk);
    }
    return length;
}

// A return value other than 0 makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
int onTransferInfo(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow)
{
    auto& t = *static_cast<Transfer*>(user);
    // libcurl calls this even when nothing moved, so a call by itself is no activity. Counting
    // sent bytes keeps a long upload from looking idle while the server is silent.
    if (downNow != t.lastDown || upNow != t.lastUp) {
        t.lastDown = downNow;
        t.lastUp = upNow;
        t.lastActivity = Clock::now();
    }
    if (isCancelled(t.request.cancel)) {
        t.stop(HttpError::cancelled, "cancelled");
        return 1;
    }
    if (t.handlers.onProgress) {
        // libcurl reports an unknown total as 0; for downloads it is passed on as -1.
        HttpProgress progress{downNow, downTotal > 0 ? std::int64_t(downTotal) : -1, upNow, upTotal};
        // A refusal here counts as cancelled, whereas one from onHead or onData counts as stopped.
        if (!t.handlers.onProgress(progress)) {
            t.stop(HttpError::cancelled, "cancelled");
            return 1;
        }
    }
    return 0;
}

// Accepts the whole IPv4 range whose first byte is 127, the IPv6 loopback address, and IPv4
// loopback addresses mapped into IPv6, whose four bytes start at index 12. Other address families
// are refused.
bool isLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            return in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// Judges the address libcurl is about to connect to, after any name lookup. CURL_SOCKET_BAD makes
// that attempt fail before a socket exists.
curl_socket_t openLoopbackSocket(void*, curlsocktype, curl_sockaddr* address)
{
    if (!isLoopback(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

HttpError errorFromCode(CURLcode code, const Transfer& t)
{
    switch (code) {
    case CURLE_OK:
        return HttpError::none;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        // Both codes say merely that a callback broke off, so the reason it stored is used.
        return t.stopReason.value_or(HttpError::other);
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::timedOut;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpError::redirect;
    // Separates a request whose own address has an unsupported scheme, reported as other, from a
    // redirect to one. The second case shows by a redirect already followed or one still pending.
    case CURLE_UNSUPPORTED_PROTOCOL: {
        long redirects = 0;
        curl().easy_getinfo(t.easy, CURLINFO_REDIRECT_COUNT, &redirects);
        char* next = nullptr;
        curl().easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &next);
        return (redirects > 0 || next) ? HttpError::redirect : HttpError::other;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return HttpError::tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::resolve;
    case CURLE_COULDNT_CONNECT:
        return HttpError::connect;
    default:
        return HttpError::other;
    }
}

// The connection map is built once in the constructor, and perform() just reads the members; what
// changes during a transfer lives in locals of that call.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(Options options)
        : m_options(std::move(options))
    {
        // libcurl takes the first entry that matches. The caller's own mappings therefore come
        // before the loopback ones, and the entry with an empty host, which matches everything,
        // must stay last.
        for (const auto& [from, to] : m_options.connectTo)
            m_connectTo.push_back(from + ":" + to);
        if (m_options.loopbackOnly) {
            m_connectTo.push_back("127.0.0.1::127.0.0.1:");
            m_connectTo.push_back("localhost::127.0.0.1:");
            // Everything else goes to a closed local port: no name lookup, no traffic off the machine.
            m_connectTo.push_back("::127.0.0.1:1");
        }
    }

    HttpResponse perform(const HttpRequest& request, const HttpHandlers& handlers) override;

private:
    Options m_options;
    std::vector<std::string> m_connectTo;
};

// Owns what one transfer takes from libcurl. The initialisers call into the library, so an object
// may be made only after it was found loaded.
struct EasyHandles {
    CURL* easy = curl().easy_init();
    CURLM* multi = curl().multi_init();
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    ~EasyHandles()
    {
        // The easy handle is detached before either handle is cleaned up. The lists go last, since
        // libcurl keeps pointers to them and does not copy them.
        if (multi && easy)
            curl().multi_remove_handle(multi, easy);
        if (easy)
            curl().easy_cleanup(easy);
        if (multi)
            curl().multi_cleanup(multi);
        curl().slist_free_all(headers);
        curl().slist_free_all(connectTo);
    }
};

// 0 has a special meaning for libcurl: no limit for the whole transfer, its built-in default for
// connecting. A tiny positive time must not round down to it, so 0.0004 s becomes 1 ms.
long millis(double seconds)
{
    return seconds > 0 ? std::max(1L, long(seconds * 1000)) : 0L;
}

HttpResponse CurlHttpClient::perform(const HttpRequest& request, const HttpHandlers& handlers)
{
    Transfer t{request, handlers};
    // Must come before EasyHandles and any use of curl(), which dereferences the library pointer.
    if (!CurlLibrary::get()) {
        t.response.error = HttpError::other;
        t.response.errorText = CurlLibrary::loadError();
        return t.response;
    }
    EasyHandles h;
    if (!h.easy || !h.multi) {
        t.response.error = HttpError::other;
        t.response.errorText = "libcurl could not start a transfer";
        return t.response;
    }
    t.easy = h.easy;
    // Starts out empty, so that an empty buffer at the end means libcurl left no message of its
    // own.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* e = h.easy;

    curl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool secureOrigin = startsWithNoCase(request.url, "https:");
    // A request that starts on https may be redirected to https alone. One that starts on http may
    // move up, and redirectLeavesHttps() then stops it from coming back down.
    curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secureOrigin ? "https" : "http,https");
    curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    // A negative count is raised to 0, because -1 means unlimited to libcurl.
    curl().easy_setopt(e, CURLOPT_MAXREDIRS, long(std::max(request.maxRedirects, 0)));
    // Keeps libcurl from using signals for timeouts, which would disturb other threads of the
    // process.
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Setting CAINFO replaces the default bundle. The system's certificate folder is therefore
    // named explicitly, so that public servers still verify next to the extra authority.
    if (!m_options.extraCaFile.empty()) {
        char* systemPath = nullptr;
        curl().easy_getinfo(e, CURLINFO_CAPATH, &systemPath);
        const std::string caPath = systemPath ? systemPath : "/etc/ssl/certs";
        curl().easy_setopt(e, CURLOPT_CAINFO, m_options.extraCaFile.c_str());
        curl().easy_setopt(e, CURLOPT_CAPATH, caPath.c_str());
    }
    if (!m_connectTo.empty()) {
        for (const auto& entry : m_connectTo)
            h.connectTo = curl().slist_append(h.connectTo, entry.c_str());
        curl().easy_setopt(e, CURLOPT_CONNECT_TO, h.connectTo);
    }
    if (m_options.loopbackOnly)
        curl().easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openLoopbackSocket);
    // An empty string switches proxies off, including one named in environment variables. With a
    // connection map this is forced, or requests could go to the proxy instead of the mapped
    // target.
    if (!request.useProxy || !m_connectTo.empty())
        curl().easy_setopt(e, CURLOPT_PROXY, "");

    curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millis(request.connectTimeoutSeconds));
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, millis(request.totalTimeoutSeconds));

    // Headers: the caller's, and no "Expect: 100-continue" round trip for large bodies.
    for (const auto& [name, value] : request.headers)
        h.headers = curl().slist_append(h.headers, (name + ": " + value).c_str());
    // A header name with nothing after the colon tells libcurl to leave out the header it would
    // add itself.
    h.headers = curl().slist_append(h.headers, "Expect:");
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);

    // NOBODY tells libcurl not to wait for a body. Setting HEAD as a mere custom method would
    // leave it waiting for the announced length.
    if (request.method == "HEAD") {
        curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        // libcurl reads the body from the caller's memory without copying it. The explicit size
        // lets it contain NUL bytes.
        curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl().easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
        // POSTFIELDS makes the request a POST; for a PUT or PATCH with a body the method name is
        // then replaced.
        if (request.method != "POST")
            curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // Progress is off by default in libcurl, and onTransferInfo would not be called without this.
    curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl().easy_setopt(e, CURLOPT_XFERINFODATA, &t);

    curl().multi_add_handle(h.multi, e);
    // Restarted here so that preparing the handle does not count towards the measured times or the
    // idle limit.
    t.start = t.lastActivity = Clock::now();

    // Drive the transfer ourselves so a cancel or an idle peer is noticed within a few
    // tens of milliseconds instead of libcurl's once-a-second progress call.
    std::optional<CURLcode> result;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl().multi_perform(h.multi, &running);
        if (mc != CURLM_OK) {
            t.stop(HttpError::other, curl().multi_strerror(mc));
            break;
        }
        int queued = 0;
        // The transfer's outcome arrives as a message, not as the return value of multi_perform(),
        // which reports trouble with the multi handle itself.
        while (CURLMsg* message = curl().multi_info_read(h.multi, &queued))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        // Tested before the cancel flag and the idle limit, so a transfer that has just finished
        // keeps its own result.
        if (result || running == 0)
            break;
        if (isCancelled(request.cancel)) {
            t.stop(HttpError::cancelled, "cancelled");
            break;
        }
        // Zero or less turns the idle limit off. The message shows whole seconds: a limit of 2.5
        // reads "no data for 2 s".
        if (request.idleTimeoutSeconds > 0 && secondsSince(t.lastActivity) > request.idleTimeoutSeconds) {
            t.stop(HttpError::timedOut, "no data for " + std::to_string(int(request.idleTimeoutSeconds)) + " s");
            break;
        }
        // Returns as soon as a socket is ready, and after 50 ms at the latest, which bounds how
        // long a cancel or an idle peer goes unnoticed.
        curl().multi_poll(h.multi, nullptr, 0, 50, nullptr);
    }

    HttpResponse& r = t.response;
    r.totalSeconds = secondsSince(t.start);
    curl_off_t sent = 0;
    curl().easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &sent);
    r.bytesSent = sent;
    // The string belongs to the easy handle, so it is copied into the response before the handle
    // is cleaned up.
    if (char* effective = nullptr; curl().easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        r.effectiveUrl = effective;
    if (!t.headFinal) {
        // No final head: report the status of what did arrive (say, a refused redirect).
        r.status = t.pendingStatus;
    }

    // Without a result the loop itself broke off, and the stored reason is all there is. Otherwise
    // libcurl's code decides, and even CURLE_OK counts as a failure when no final head came.
    if (!result) {
        r.error = t.stopReason.value_or(HttpError::other);
        r.errorText = t.stopText.empty() ? "transfer ended early" : t.stopText;
    } else if (*result != CURLE_OK) {
        r.error = errorFromCode(*result, t);
        // The stored text applies only when a callback caused the abort. If it is empty, as for
        // stopped, libcurl's own message is used below.
        if (t.stopReason && (*result == CURLE_WRITE_ERROR || *result == CURLE_ABORTED_BY_CALLBACK))
            r.errorText = t.stopText;
        if (r.errorText.empty())
            r.errorText = errorBuffer[0] ? errorBuffer : curl().easy_strerror(*result);
    } else if (!t.headFinal) {
        // An exchange that ended without a final head did not really succeed.
        r.error = HttpError::other;
        r.errorText = "no response";
    }
    return r;
}

} // namespace

std::string_view toString(HttpError error)
{
    switch (error) {
    case HttpError::none: return "none";
    case HttpError::cancelled: return "cancelled";
    case HttpError::stopped: return "stopped";
    case HttpError::timedOut: return "timed-out";
    case HttpError::tooLarge: return "too-large";
    case HttpError::redirect: return "redirect";
    case HttpError::tls: return "tls";
    case HttpError::resolve: return "resolve";
    case HttpError::connect: return "connect";
    case HttpError::writeFailed: return "write-failed";
    case HttpError::other: return "other";
    }
    // Reached for a value outside the enumeration, so there is a name to return in that case too.
    return "other";
}

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    // Stored names are in lower case, so "Content-Type" finds "content-type". Of a repeated header
    // the first value is returned.
    const std::string wanted = unicode::asciiLower(name);
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return std::nullopt;
}

std::shared_ptr<HttpClient> HttpClient::makeDefault()
{
    return makeCurl({});
}

// Creating a client does not touch libcurl; a library that cannot be loaded shows up in perform()
// as HttpError::other with the load error as its text.
std::shared_ptr<HttpClient> HttpClient::makeCurl(Options options)
{
    return std::make_shared<CurlHttpClient>(std::move(options));
}

} // namespace zelvo::platform
