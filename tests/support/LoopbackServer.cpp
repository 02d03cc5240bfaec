#include "LoopbackServer.h"
#include "Patience.h"

#include "TestEnv.h"
#include "platform/HttpClient.h"
#include "text/Unicode.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace zelvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Tests never reach past loopback: unless a test installs its own client, every HTTP
// request of the test program goes to 127.0.0.1 or fails there.
[[maybe_unused]] const bool kLoopbackOnlyClient = [] {
    // The work sits in the initialiser of a namespace-scope constant, so no test has to call it;
    // the returned true merely gives the constant a value.
    platform::HttpClient::install(platform::HttpClient::makeCurl({.loopbackOnly = true}));
    return true;
}();

using unicode::lower; // header names and tokens are ASCII

// The result is a view into the argument and must not outlive that text.
std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    // For blank text first is npos, and substr() would throw on it.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Codes outside the table get a neutral phrase, so a test can still reply with an unusual status.
std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Never returns; callers use what they checked right after the call without an else branch.
void fail(const char* what)
{
    throw std::runtime_error(std::string("test certificates: ") + what);
}

// Sole owner of one OpenSSL object, freed by the function given as template argument. Copying is
// deleted because two owners would free the same object twice.
template <class T, void (*Free)(T*)>
struct Owned {
    // Open to direct assignment so an empty owner can be filled later, as the authority's
    // constructor does. Overwriting a non-null pointer would leak the old object.
    T* p = nullptr;
    explicit Owned(T* value = nullptr) : p(value) {}
    ~Owned() { if (p) Free(p); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return p; }
    T* release() { return std::exchange(p, nullptr); }
};
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;
using Bio = Owned<BIO, BIO_free_all>;

// Builds one extension from OpenSSL's textual syntax and appends it to cert. The issuer matters
// for values taken from it, such as the authority key identifier; a self-signed certificate passes
// itself twice.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // ctx starts as uninitialised stack memory; this marks it as having no configuration database
    // behind it.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail("extension");
    // X509_add_ext stores its own copy, so the local extension still has to be freed. Position -1
    // means append.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate that the caller owns. The caller must still set the issuer, add
// the extensions and sign, with signing last because the signature covers the rest.
X509* newCertificate(EVP_PKEY* key, const std::string& commonName)
{
    X509* cert = X509_new();
    // The field counts from zero: 2 stands for X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial fits in 16 bytes; otherwise DER would need a leading zero
    // byte to keep it positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Validity starts an hour in the past, so a slightly slow clock does not see a certificate
    // from the future, and ends two days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

std::string toPem(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    // data points into the BIO's own buffer, so the string must be copied out before bio is
    // destroyed on return.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(n));
}

std::string toPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and loads again without a passphrase.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(n));
}

bool isIpAddress(const std::string& name)
{
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

// Waits until fd is ready for events; false when the server stops or 30 s pass.
bool waitFor(int fd, short events, const std::atomic<bool>& stopping)
{
    const auto deadline = Clock::now() + patience(std::chrono::seconds(30));
    while (!stopping.load()) {
        pollfd p{fd, events, 0};
        // Polls in 50 ms slices because stop() has no other way to wake this wait; each slice ends
        // with a fresh look at the flag.
        const int n = ::poll(&p, 1, 50);
        // Also true when poll reports only an error or hang-up; the caller's next read or write
        // then meets the actual failure.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (Clock::now() > deadline)
            return false;
    }
    return false;
}

// One accepted connection, plain or TLS, on a non-blocking socket.
class Connection {
public:
    // Takes over fd, which the destructor closes. The stop flag is held by reference and must
    // outlive the connection.
    Connection(int fd, SSL_CTX* tls, const std::atomic<bool>& stopping)
        : m_fd(fd), m_stopping(stopping)
    {
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, fd);
        }
    }
    ~Connection()
    {
        if (m_ssl) {
            // Sends the TLS closing alert only on a session that was established and has not
            // failed. It is a single call that does not wait for the peer's answer.
            if (m_open)
                SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }

    // Must succeed before any read or write on a TLS connection; on a plain one there is nothing
    // to do.
    bool handshake()
    {
        if (!m_ssl)
            return true;
        for (;;) {
            // SSL_get_error also looks at this thread's error queue, so a stale entry would make a
            // simple "wait for more data" look like a fatal error.
            ERR_clear_error();
            const int r = SSL_accept(m_ssl);
            if (r == 1) {
                m_open = true;
                return true;
            }
            if (!waitSsl(r))
                return false;
        }
    }

    // Bytes read (> 0), or 0 at the end of the stream or on failure.
    std::size_t readSome(char* buffer, std::size_t size)
    {
        for (;;) {
            if (m_ssl) {
                ERR_clear_error();
                const int r = SSL_read(m_ssl, buffer, int(size));
                if (r > 0)
                    return std::size_t(r);
                if (!waitSsl(r))
                    return 0;
            } else {
                const ssize_t r = ::recv(m_fd, buffer, size, 0);
                if (r > 0)
                    return std::size_t(r);
                // The order matters: 0 means the peer closed and leaves errno meaningless, so
                // errno is looked at only for negative results. waitFor runs only when the error
                // is worth a retry.
                if (r == 0 || (errno != EAGAIN && errno != EINTR) || !waitFor(m_fd, POLLIN, m_stopping))
                    return 0;
            }
        }
    }

    // Loops over partial writes until all data is out; false means an unknown part of it may
    // already have been sent.
    bool writeAll(std::string_view data)
    {
        while (!data.empty()) {
            if (m_ssl) {
                ERR_clear_error();
                const int r = SSL_write(m_ssl, data.data(), int(data.size()));
                if (r > 0) {
                    data.remove_prefix(std::size_t(r));
                    continue;
                }
                // After a wait the loop repeats the call with the same pointer and length, as
                // OpenSSL requires for an unfinished SSL_write.
                if (!waitSsl(r))
                    return false;
            } else {
                // MSG_NOSIGNAL covers plain sockets only; TLS writes go through OpenSSL and depend
                // on start() ignoring SIGPIPE.
                const ssize_t r = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (r > 0) {
                    data.remove_prefix(std::size_t(r));
                    continue;
                }
                if ((errno != EAGAIN && errno != EINTR) || !waitFor(m_fd, POLLOUT, m_stopping))
                    return false;
            }
        }
        return true;
    }

    // Unread bytes already taken off the socket while looking for the end of the head.
    std::string pending;

private:
    // Turns a failed TLS call into "retry" (true) or "give up" (false). OpenSSL names the
    // direction to wait for, since a TLS read may need to write first and the other way round.
    bool waitSsl(int result)
    {
        switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return waitFor(m_fd, POLLIN, m_stopping);
        case SSL_ERROR_WANT_WRITE:
            return waitFor(m_fd, POLLOUT, m_stopping);
        default:
            // Covers an orderly close by the peer as well as errors; the destructor then skips
            // SSL_shutdown, which must not follow a fatal error.
            m_open = false;
            return false;
        }
    }

    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_open = false;
    const std::atomic<bool>& m_stopping;
};

// Tested before each read, so the data held can pass this limit by up to one 8192-byte buffer.
constexpr std::size_t kMaxHead = 64 * 1024;
// Limit on the stored body only. A 3 MiB upload leaves 1 MiB in body while bodyBytes still counts
// 3145728.
constexpr std::size_t kKeptBody = 1024 * 1024;

// Reads up to the blank line, then splits the head into request line and headers. Gives none when
// the peer stops early, the head grows too large or the request line lacks two spaces.
std::optional<LoopbackServer::Request> readHead(Connection& c)
{
    std::string data;
    char buffer[8192];
    std::size_t end;
    // Searches the whole buffer after each read, so a terminator split between two reads is still
    // found.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead)
            return std::nullopt;
        const std::size_t n = c.readSome(buffer, sizeof buffer);
        if (n == 0)
            return std::nullopt;
        data.append(buffer, n);
    }
    // One read may already contain the start of the body; take() hands these bytes out first.
    c.pending = data.substr(end + 4);
    std::string_view head(data.data(), end);

    LoopbackServer::Request request;
    const auto firstLineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, firstLineEnd);
    const auto s1 = line.find(' ');
    // When s1 is npos, s1 + 1 wraps to 0, which is harmless: the search again finds no space and
    // the check below rejects the line.
    const auto s2 = line.find(' ', s1 + 1);
    if (s1 == std::string_view::npos || s2 == std::string_view::npos)
        return std::nullopt;
    request.method = std::string(line.substr(0, s1));
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
    // "/a?x=1", later split into path "/a" and query "x=1".
    request.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
    const auto q = request.target.find('?');
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? "" : request.target.substr(q + 1);

    std::string_view rest = firstLineEnd == std::string_view::npos ? std::string_view{} : head.substr(firstLineEnd + 2);
    while (!rest.empty()) {
        const auto e = rest.find("\r\n");
        const std::string_view h = rest.substr(0, e);
        const auto colon = h.find(':');
        // Names are stored in lower case, which Request::header() relies on. Repeated headers stay
        // as separate entries in arrival order, and lines without a colon are ignored.
        if (colon != std::string_view::npos)
            request.headers.emplace_back(lower(trim(h.substr(0, colon))), std::string(trim(h.substr(colon + 1))));
        rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e + 2);
    }
    return request;
}

// Takes up to `size` bytes, first from what readHead left over.
std::size_t take(Connection& c, char* buffer, std::size_t size)
{
    // Leftover bytes are returned on their own, without topping up from the socket, so a result
    // shorter than size does not mean the stream ended.
    if (!c.pending.empty()) {
        const std::size_t n = std::min(size, c.pending.size());
        std::copy_n(c.pending.data(), n, buffer);
        c.pending.erase(0, n);
        return n;
    }
    return c.readSome(buffer, size);
}

void keep(LoopbackServer::Request& request, const char* data, std::size_t n)
{
    request.bodyBytes += std::int64_t(n);
    if (request.body.size() < kKeptBody)
        request.body.append(data, std::min(n, kKeptBody - request.body.size()));
}

// Takes one byte at a time so that nothing after the newline is consumed; in a chunked body the
// chunk's data follows directly. False means the stream ended or the line was too long.
bool readLine(Connection& c, std::string& line)
{
    line.clear();
    char ch;
    while (take(c, &ch, 1) == 1) {
        if (ch == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (line.size() > 1024)
            return false;
        line.push_back(ch);
    }
    return false;
}

// Reads `count` body bytes; false when the peer stopped early.
bool readExactly(Connection& c, LoopbackServer::Request& request, std::int64_t count)
{
    char buffer[65536];
    while (count > 0) {
        // Never asks for more than is left, so bytes behind the body stay unread.
        const std::size_t n = take(c, buffer, std::size_t(std::min<std::int64_t>(count, sizeof buffer)));
        if (n == 0)
            return false;
        keep(request, buffer, n);
        count -= std::int64_t(n);
    }
    return true;
}

// Content-Length takes precedence over chunked encoding. With neither header no body is read and
// bodyComplete is left as it was.
void readBody(Connection& c, LoopbackServer::Request& request)
{
    if (auto length = request.header("content-length")) {
        request.bodyComplete = readExactly(c, request, std::strtoll(length->c_str(), nullptr, 10));
    } else if (lower(request.header("transfer-encoding").value_or("")) == "chunked") {
        std::string line;
        for (;;) {
            if (!readLine(c, line)) {
                request.bodyComplete = false;
                return;
            }
            // Sizes are hexadecimal, and strtoll stops at the first other character, so a chunk
            // extension is ignored: "1a;x=1" gives 26.
            const std::int64_t size = std::strtoll(line.c_str(), nullptr, 16);
            if (size == 0) {
                // After the zero-size chunk, trailer lines are read and dropped up to the blank
                // line.
                while (readLine(c, line) && !line.empty()) {
                }
                return;
            }
            if (!readExactly(c, request, size)) {
                request.bodyComplete = false;
                return;
            }
            // Consumes the line break after the chunk data. Left in place, it would be read as the
            // next size line, parse as 0 and end the body early.
            readLine(c, line);
        }
    }
}

// "bytes=a-b" or "bytes=a-" against a body of total bytes; none when it does not apply.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(const std::string& value, std::int64_t total)
{
    if (!value.starts_with("bytes=") || total <= 0)
        return std::nullopt;
    const std::string spec = value.substr(6);
    const auto dash = spec.find('-');
    // A suffix range such as "bytes=-500" has its dash at 0 and is not applied, so serve() sends
    // its normal reply.
    if (dash == std::string::npos || dash == 0)
        return std::nullopt;
    const std::int64_t first = std::strtoll(spec.c_str(), nullptr, 10);
    std::int64_t last = dash + 1 < spec.size() ? std::strtoll(spec.c_str() + dash + 1, nullptr, 10) : total - 1;
    // With total 100, "bytes=90-200" is cut to 90-99, while "bytes=100-" gives first 100 above
    // last 99 and so none.
    last = std::min(last, total - 1);
    if (first > last)
        return std::nullopt;
    return std::make_pair(first, last);
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct TestCertificateAuthority::Keys {
    Key key;
    Cert cert;
};

// Creates a P-256 key and a certificate signed with that same key, then keeps the PEM text both in
// memory and in a file.
TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
    : m_keys(std::make_unique<Keys>())
    , m_dir(std::make_unique<TempDir>())
{
    m_keys->key.p = EVP_EC_gen("P-256");
    if (!m_keys->key.p)
        fail("key");
    X509* cert = newCertificate(m_keys->key.get(), commonName);
    // Ownership passes to m_keys at once, so the certificate is freed if a later step throws.
    m_keys->cert.p = cert;
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue() needs this identifier: its "keyid" extension copies it from the authority's
    // certificate.
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    if (!X509_sign(cert, m_keys->key.get(), EVP_sha256()))
        fail("sign");
    m_certPem = toPem(cert);

    if (m_dir->path().empty())
        fail("temporary folder");
    m_caFile = *m_dir / "ca.pem";
    writeText(m_caFile, m_certPem);
}

// Defaulted here because Keys is complete only in this file, and deleting it through its pointer
// needs the full type.
TestCertificateAuthority::~TestCertificateAuthority() = default;

// Makes a server certificate with a fresh key on each call. The first name becomes the common
// name, and all names go into the subject alternative names.
TestCertificateAuthority::Identity TestCertificateAuthority::issue(const std::vector<std::string>& names) const
{
    Key key(EVP_EC_gen("P-256"));
    if (!key.get())
        fail("key");
    Cert cert(newCertificate(key.get(), names.empty() ? "localhost" : names.front()));
    X509_set_issuer_name(cert.get(), X509_get_subject_name(m_keys->cert.get()));
    std::string altNames;
    for (const auto& name : names)
        altNames += (altNames.empty() ? "" : ",") + std::string(isIpAddress(name) ? "IP:" : "DNS:") + name;
    addExtension(cert.get(), m_keys->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), m_keys->cert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), m_keys->cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), m_keys->cert.get(), NID_authority_key_identifier, "keyid");
    if (!altNames.empty())
        addExtension(cert.get(), m_keys->cert.get(), NID_subject_alt_name, altNames.c_str());
    // Signed with the authority's key, not the certificate's own, so a client trusting the
    // authority accepts it.
    if (!X509_sign(cert.get(), m_keys->key.get(), EVP_sha256()))
        fail("sign");
    return {toPem(cert.get()), toPem(key.get())};
}

// ---------------------------------------------------------------------------------------------

std::optional<std::string> LoopbackServer::Request::header(std::string_view name) const
{
    // Stored names are already lower case, so only the wanted name is converted. With duplicates
    // the first one wins.
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return std::nullopt;
}

LoopbackServer::LoopbackServer()
{
    start();
}

LoopbackServer::LoopbackServer(const TestCertificateAuthority& authority, const std::vector<std::string>& extraNames)
    : m_secure(true)
{
    // The loopback names are always included because url() addresses the server as 127.0.0.1.
    std::vector<std::string> names{"127.0.0.1", "localhost"};
    names.insert(names.end(), extraNames.begin(), extraNames.end());
    const auto identity = authority.issue(names);

    m_tls = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION);
    Bio certBio(BIO_new_mem_buf(identity.certificatePem.data(), int(identity.certificatePem.size())));
    Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    Bio keyBio(BIO_new_mem_buf(identity.keyPem.data(), int(identity.keyPem.size())));
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // The context takes its own references to certificate and key, so the local owners may release
    // theirs at the end of the constructor.
    if (!cert.get() || !key.get() || SSL_CTX_use_certificate(m_tls, cert.get()) != 1
        || SSL_CTX_use_PrivateKey(m_tls, key.get()) != 1) {
        // A constructor that throws never gets its destructor run, so the context is freed by
        // hand.
        SSL_CTX_free(m_tls);
        fail("server identity");
    }
    // Comes last because the acceptor starts here and its connections use m_tls straight away.
    start();
}

LoopbackServer::~LoopbackServer()
{
    // The connection threads must be gone before the context they create sessions from is
    // released.
    stop();
    if (m_tls)
        SSL_CTX_free(m_tls);
}

void LoopbackServer::start()
{
    // A client hanging up mid-body must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind lets the system pick a free one; getsockname then writes it
    // back into address.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    m_port = ntohs(address.sin_port);
    // Started only once the sockets, the wake pipe and the port are set, since the new thread
    // reads them without a lock.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// Later calls return at once. The flag is never cleared, so a stopped server cannot be started
// again.
void LoopbackServer::stop()
{
    {
        std::lock_guard lock(m_lock);
        // Set under m_lock so that a thread in sleepFor() cannot check the flag, miss the
        // notification and then sleep out its full delay.
        if (m_stopping.exchange(true))
            return;
    }
    m_wakeup.notify_all();
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    // With the acceptor gone, nothing can add to m_connections any more, so the swap below catches
    // every thread.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::list<std::thread> connections;
    {
        std::lock_guard lock(m_lock);
        // Moved out so the joins run without the lock; connection threads need m_lock to finish,
        // and holding it here would deadlock.
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
    // Closed only after the joins, so no thread can poll a descriptor number the system has
    // already reused.
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
    m_listen = m_wake[0] = m_wake[1] = -1;
}

void LoopbackServer::acceptLoop()
{
    while (!m_stopping.load()) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, 200) <= 0)
            continue;
        if (fds[1].revents)
            break;
        // On Linux an accepted socket does not inherit the non-blocking mode of the listener, so
        // it is requested again.
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_lock);
        // Finished threads stay in the list until stop() joins them.
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

// True when the full delay passed, false when the server is stopping and the caller should give
// up.
bool LoopbackServer::sleepFor(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        return !m_stopping.load();
    std::unique_lock lock(m_lock);
    return !m_wakeup.wait_for(lock, delay, [this] { return m_stopping.load(); });
}

void LoopbackServer::route(const std::string& method, const std::string& path, Response response)
{
    // Wraps the fixed response in a handler that returns a fresh copy for each request.
    route(method, path, Handler([response = std::move(response)](const Request&) { return response; }));
}

void LoopbackServer::route(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_lock);
    // Replaces an earlier handler for the same method and path; this also works while the server
    // is running.
    m_routes[{method, path}] = std::move(handler);
}

LoopbackServer::Response LoopbackServer::respond(const Request& request)
{
    // The handler is copied out and run without the lock, so it may call route() or requests()
    // itself, and a slow one does not hold up other connections.
    Handler handler;
    {
        std::lock_guard lock(m_lock);
        auto it = m_routes.find({request.method, request.path});
        // An exact method wins over the "*" entry. The path is matched without its query.
        if (it == m_routes.end())
            it = m_routes.find({"*", request.path});
        if (it != m_routes.end())
            handler = it->second;
    }
    if (!handler)
        return Response{.status = 404, .body = "not found"};
    return handler(request);
}

// Handles a single request on its own thread; each return closes the connection through c's
// destructor.
void LoopbackServer::serve(int fd)
{
    Connection c(fd, m_tls, m_stopping);
    if (!c.handshake())
        return;
    auto parsed = readHead(c);
    if (!parsed)
        return;
    Request request = std::move(*parsed);
    // Must go out before the body is read, since such a client may hold its body back until it
    // sees this reply.
    if (lower(request.header("expect").value_or("")) == "100-continue")
        c.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
    readBody(c, request);
    {
        // Logged before the reply, so a test that has its answer also finds the request, and
        // uploads broken off midway are recorded too.
        std::lock_guard lock(m_lock);
        m_log.push_back(request);
    }
    if (!request.bodyComplete)
        return;

    Response response = respond(request);
    if (!sleepFor(response.headDelay))
        return;

    // The body: given text, or generated bytes from an offset (for ranges).
    std::int64_t total = response.generatedBytes ? *response.generatedBytes : std::int64_t(response.body.size());
    std::int64_t first = 0;
    int status = response.status;
    std::string extra;
    if (response.honourRange) {
        if (auto range = parseRange(request.header("range").value_or(""), total)) {
            status = 206;
            extra = "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(range->second) + "/"
                + std::to_string(total) + "\r\n";
            // From here first is the starting offset and total the number of bytes to send. For
            // "bytes=10-19" of 100 they become 10 and 10; the header above had to use the full 100
            // first.
            first = range->first;
            total = range->second - range->first + 1;
        }
    }
    const bool headOnly = request.method == "HEAD";

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += extra;
    // Exactly one way of marking the end applies: chunks, a length, or, with neither header, the
    // closing of the connection.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!response.closeDelimited)
        head += "Content-Length: " + std::to_string(total) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!c.writeAll(head) || headOnly)
        return;

    std::int64_t sent = 0;
    std::string piece;
    while (sent < total) {
        // The delay falls between pieces, never before the first, which headDelay covers.
        if (sent > 0 && !sleepFor(response.chunkDelay))
            return;
        // At least one byte per round, so a chunkSize of 0 cannot loop forever.
        const std::int64_t n = std::min<std::int64_t>(std::int64_t(std::max<std::size_t>(response.chunkSize, 1)), total - sent);
        std::int64_t allowed = n;
        // With a drop after 10 bytes and chunks of 4, the pieces are 4, 4 and 2, then the
        // connection closes although the head promised more. A drop after 8 ends at the check
        // below.
        if (response.dropAfterBytes)
            allowed = std::min(n, std::max<std::int64_t>(*response.dropAfterBytes - sent, 0));
        if (allowed <= 0)
            return;
        if (response.generatedBytes) {
            piece.resize(std::size_t(allowed));
            // Each letter depends on its absolute offset, so a range matches the same slice of the
            // full body: offset 27 is 'b' in both.
            for (std::int64_t i = 0; i < allowed; ++i)
                piece[std::size_t(i)] = char('a' + (first + sent + i) % 26);
        } else {
            piece = response.body.substr(std::size_t(first + sent), std::size_t(allowed));
        }
        if (response.chunked) {
            char size[32];
            // The size line is hexadecimal: a piece of 26 bytes is announced as "1a".
            std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(piece.size()));
            piece = size + piece + "\r\n";
        }
        if (!c.writeAll(piece))
            return;
        sent += allowed;
        if (allowed < n)
            return; // dropped mid-body
    }
    // Reached only after a full body; a dropped reply lacks this end marker, which lets the client
    // notice the cut.
    if (response.chunked)
        c.writeAll("0\r\n\r\n");
}

std::string LoopbackServer::address() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

// target is appended unchanged, so it needs its leading slash.
std::string LoopbackServer::url(std::string_view target) const
{
    return std::string(m_secure ? "https://" : "http://") + address() + std::string(target);
}

// Returns a copy taken under the lock, so later requests do not alter it.
std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    std::lock_guard lock(m_lock);
    return m_log;
}

std::size_t LoopbackServer::requestCount(std::string_view path) const
{
    std::lock_guard lock(m_lock);
    // Compares the path without its query and counts every method, including requests whose body
    // broke off.
    return std::size_t(std::count_if(m_log.begin(), m_log.end(), [&](const Request& r) { return r.path == path; }));
}

} // namespace zelvo::test
