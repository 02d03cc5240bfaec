/*
 * Runs the curl-backed HttpClient against a server on the loopback address and checks what a
 * caller gets back: status, headers, body, byte counts and error kinds. loopbackClient() builds a
 * client that is confined to this machine, get() gives a request with time limits, and pattern()
 * reproduces the server's generated bodies for comparison. The tests cover body limits, streaming,
 * cancelling, timeouts, uploads, redirects and certificate checks. Several also read the server's
 * own request counts or log, to prove that a refused request never arrived.
 */
#include "LoopbackServer.h"
#include "TestEnv.h"
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace zelvo;
using namespace zelvo::platform;
using zelvo::test::LoopbackServer;
using zelvo::test::TestCertificateAuthority;
using namespace std::chrono_literals;

namespace {

// The flag is set after the caller's options are taken, so no test can switch it off by accident.
std::shared_ptr<HttpClient> loopbackClient(HttpClient::Options options = {})
{
    options.loopbackOnly = true;
    return HttpClient::makeCurl(std::move(options));
}

// The limits of 20 and 60 seconds keep a stuck transfer from hanging the run; tests about timing
// override them.
HttpRequest get(const std::string& url)
{
    HttpRequest r;
    r.url = url;
    r.idleTimeoutSeconds = 20;
    r.totalTimeoutSeconds = 60;
    return r;
}

// The byte at offset n is 'a' + n % 26, so content depends on position: pattern(25, 3) is "zab".
// Comparing with it catches lost or reordered pieces that a size check alone would miss.
std::string pattern(std::int64_t from, std::int64_t count)
{
    std::string s;
    for (std::int64_t i = 0; i < count; ++i)
        s.push_back(char('a' + (from + i) % 26));
    return s;
}

} // namespace

TEST(HttpClient, StatusCodesBodiesAndHeaders)
{
    LoopbackServer server;
    struct Case {
        int status;
        std::string body;
    };
    const std::vector<Case> cases{{200, "hello"}, {204, ""}, {404, "missing"}, {500, "boom"}};
    // Each status gets its own path, for example /s404, so all routes can exist before the first
    // request.
    for (const auto& c : cases)
        server.route("GET", "/s" + std::to_string(c.status),
                     LoopbackServer::Response{.status = c.status, .headers = {{"X-Test", "yes"}}, .body = c.body});
    auto client = loopbackClient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const auto r = client->perform(get(server.url("/s" + std::to_string(c.status))));
        EXPECT_TRUE(r.ok()) << r.errorText; // an error status is still an answer
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        // The server sends X-Test and the lookup asks for x-test, so header names must match
        // regardless of case.
        EXPECT_EQ(r.header("x-test"), "yes");
        // Only body bytes are counted, not headers: the 204 answer gives 0.
        EXPECT_EQ(r.bytesReceived, std::int64_t(c.body.size()));
    }
}

TEST(HttpClient, ChunkedAndCloseDelimitedBodiesArriveWhole)
{
    LoopbackServer server;
    // 100000 bytes in chunks of 7000 make 14 full chunks and a last one of 2000, so the short
    // final chunk is covered too.
    server.route("GET", "/chunked", LoopbackServer::Response{.generatedBytes = 100000, .chunked = true, .chunkSize = 7000});
    // Here the end of the connection is the only sign that the body is complete, and the client
    // must take it as success. The cut-short test further down is the opposite case.
    server.route("GET", "/close", LoopbackServer::Response{.generatedBytes = 50000, .closeDelimited = true});
    auto client = loopbackClient();
    const auto chunked = client->perform(get(server.url("/chunked")));
    EXPECT_TRUE(chunked.ok()) << chunked.errorText;
    EXPECT_EQ(chunked.body, pattern(0, 100000));
    const auto closed = client->perform(get(server.url("/close")));
    EXPECT_TRUE(closed.ok()) << closed.errorText;
    EXPECT_EQ(closed.body.size(), 50000u);
}

TEST(HttpClient, BodyLimitAcceptsExactSizeAndRefusesOneMore)
{
    LoopbackServer server;
    server.route("GET", "/body", LoopbackServer::Response{.generatedBytes = 4096});
    auto client = loopbackClient();
    auto request = get(server.url("/body"));
    request.maxBodyBytes = 4096;
    const auto exact = client->perform(request);
    EXPECT_TRUE(exact.ok()) << exact.errorText;
    EXPECT_EQ(exact.body.size(), 4096u);
    // One byte below the body's size. The limit is inclusive, so 4096 passes and 4095 fails.
    request.maxBodyBytes = 4095;
    const auto over = client->perform(request);
    EXPECT_EQ(over.error, HttpError::tooLarge);
    // A refused body may be partly present, but it must never exceed the limit.
    EXPECT_LE(over.body.size(), 4095u);
}

TEST(HttpClient, StreamsToFileDescriptorAndCallback)
{
    LoopbackServer server;
    server.route("GET", "/big", LoopbackServer::Response{.generatedBytes = 3 * 1024 * 1024});
    auto client = loopbackClient();

    zelvo::test::TempDir dir;
    const auto path = dir / "body";
    // O_EXCL refuses an existing file, so the content checked below can only come from this
    // transfer.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::int64_t lastReceived = 0;
    HttpHandlers toFile;
    // The descriptor stays owned by the test, which closes it after perform() returns and before
    // reading the file.
    toFile.fd = fd;
    // Returning true lets the transfer go on. The callback writes to a local variable by
    // reference, so it must not run after perform() has returned.
    toFile.onProgress = [&](const HttpProgress& p) {
        lastReceived = p.received;
        return true;
    };
    const auto r = client->perform(get(server.url("/big")), toFile);
    ::close(fd);
    EXPECT_TRUE(r.ok()) << r.errorText;
    // With a descriptor given, the bytes go to the file and are not also collected in memory.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(zelvo::test::readText(path), pattern(0, 3 * 1024 * 1024));
    // The last progress call must report the complete size, or a progress display would stop short
    // of the end.
    EXPECT_EQ(lastReceived, 3 * 1024 * 1024);

    // A callback that has seen enough stops the transfer.
    std::int64_t seen = 0;
    HttpHandlers enough;
    // Data arrives in pieces of unknown size, so the count may pass 100000 by part of a piece. The
    // checks below therefore accept a range that starts at the limit and ends before the full
    // body.
    enough.onData = [&](std::string_view chunk) {
        seen += std::int64_t(chunk.size());
        return seen < 100000;
    };
    const auto stopped = client->perform(get(server.url("/big")), enough);
    // Refusing more data reports stopped, whereas a refusing progress callback reports cancelled,
    // as the next test shows.
    EXPECT_EQ(stopped.error, HttpError::stopped);
    EXPECT_GE(seen, 100000);
    EXPECT_LT(seen, 3 * 1024 * 1024);
}

TEST(HttpClient, CancelMidStreamEndsTheTransfer)
{
    LoopbackServer server;
    // Effectively endless: 1 GiB in small slow pieces.
    server.route("GET", "/endless", LoopbackServer::Response{.generatedBytes = std::int64_t(1) << 30, .chunkSize = 1024, .chunkDelay = 10ms});
    auto client = loopbackClient();

    // From another thread, through the token, once data flows.
    auto request = get(server.url("/endless"));
    request.cancel = makeCancelToken();
    // Atomic because the data callback writes it while the cancelling thread reads it.
    std::atomic<std::int64_t> received{0};
    HttpHandlers handlers;
    handlers.onData = [&](std::string_view chunk) {
        received += std::int64_t(chunk.size());
        return true;
    };
    // Waits up to 6000 times 5 ms, about 30 seconds, for 4096 bytes, and then cancels in any case.
    // The thread is declared after the request and the counter it refers to, so it is joined
    // before they are destroyed.
    std::jthread canceller([&] {
        for (int i = 0; i < 6000 && received.load() < 4096; ++i)
            std::this_thread::sleep_for(5ms);
        request.cancel->cancel();
    });
    const auto byToken = client->perform(request, handlers);
    EXPECT_EQ(byToken.error, HttpError::cancelled);
    // Shows that the cancel came in the middle of the stream: had the wait run out without data,
    // this check would fail.
    EXPECT_GE(received.load(), 4096);

    // Through the progress callback.
    HttpHandlers byProgress;
    byProgress.onProgress = [](const HttpProgress& p) { return p.received < 2048; };
    const auto r = client->perform(get(server.url("/endless")), byProgress);
    EXPECT_EQ(r.error, HttpError::cancelled);
}

TEST(HttpClient, AnIdlePeerTimesOut)
{
    LoopbackServer server;
    // The answer is held back for 5 seconds against an idle limit of 0.3, so the idle limit ends
    // the request long before the total limit of 60 seconds.
    server.route("GET", "/silent", LoopbackServer::Response{.body = "late", .headDelay = 5s});
    auto request = get(server.url("/silent"));
    request.idleTimeoutSeconds = 0.3;
    const auto r = loopbackClient()->perform(request);
    EXPECT_EQ(r.error, HttpError::timedOut);
}

TEST(HttpClient, ABodyCutShortIsAnError)
{
    LoopbackServer server;
    server.route("GET", "/cut", LoopbackServer::Response{.generatedBytes = 100000, .dropAfterBytes = 5000});
    const auto r = loopbackClient()->perform(get(server.url("/cut")));
    EXPECT_FALSE(r.ok());
    // The status had already arrived when the connection dropped after 5000 of 100000 bytes. A
    // caller must look at ok(), since a status of 200 alone does not mean a whole body.
    EXPECT_EQ(r.status, 200);
}

TEST(HttpClient, UploadsTheGivenBody)
{
    LoopbackServer server;
    server.route("POST", "/up", LoopbackServer::Response{.body = "thanks"});
    auto request = get(server.url("/up"));
    request.method = "POST";
    // 3 MiB plus 7 bytes takes many writes and does not end on a round buffer size.
    request.body = std::string(3 * 1024 * 1024 + 7, 'a');
    request.headers = {{"Content-Type", "application/octet-stream"}};
    const auto r = loopbackClient()->perform(request);
    EXPECT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.body, "thanks");
    EXPECT_EQ(r.bytesSent, std::int64_t(request.body->size()));
    const auto log = server.requests();
    // A single logged request also shows that the body was not sent a second time.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].bodyBytes, std::int64_t(request.body->size()));
    EXPECT_EQ(log[0].header("content-type"), "application/octet-stream");
    // libcurl may add "Expect: 100-continue" to large uploads and then wait for the server's
    // go-ahead, so its absence is checked.
    EXPECT_FALSE(log[0].header("expect").has_value());
    EXPECT_FALSE(log[0].header("cookie").has_value());
}

TEST(HttpClient, RedirectsAreFollowedWithinTheLimit)
{
    LoopbackServer server;
    server.route("GET", "/final", LoopbackServer::Response{.body = "arrived"});
    server.route("GET", "/hop", LoopbackServer::Response{.status = 302, .headers = {{"Location", "/final"}}, .body = "moved"});
    server.route("GET", "/loop", LoopbackServer::Response{.status = 301, .headers = {{"Location", "/loop"}}});
    auto client = loopbackClient();

    const auto followed = client->perform(get(server.url("/hop")));
    EXPECT_TRUE(followed.ok()) << followed.errorText;
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived"); // the redirect's own body is not mixed in
    // The effective URL names the page that answered, not the one first asked for.
    EXPECT_EQ(followed.effectiveUrl, server.url("/final"));

    auto noFollow = get(server.url("/hop"));
    // Zero means "do not follow", which is not the same as exceeding a limit: the 302 comes back
    // as a normal answer with its Location header.
    noFollow.maxRedirects = 0;
    const auto kept = client->perform(noFollow);
    EXPECT_TRUE(kept.ok());
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.header("location"), "/final");

    auto limited = get(server.url("/loop"));
    limited.maxRedirects = 3;
    const auto looped = client->perform(limited);
    EXPECT_EQ(looped.error, HttpError::redirect);
    EXPECT_EQ(server.requestCount("/loop"), 1u + 3u); // the first answer and three followed
}

TEST(HttpClient, HttpsWithTheTestAuthorityIsAcceptedOthersRefused)
{
    TestCertificateAuthority authority;
    // Signs nothing the server uses; its file stands for a valid authority that is the wrong one.
    TestCertificateAuthority stranger("Unknown Test CA");
    LoopbackServer server(authority);
    server.route("GET", "/hello", LoopbackServer::Response{.body = "secure"});

    const auto trusted = loopbackClient({.extraCaFile = authority.caFile()})->perform(get(server.url("/hello")));
    EXPECT_TRUE(trusted.ok()) << trusted.errorText;
    EXPECT_EQ(trusted.body, "secure");

    // These clients differ from the accepted one only in their authority file, so a refusal must
    // come from the certificate check.
    for (const std::string& caFile : {std::string(), stranger.caFile()}) {
        SCOPED_TRACE(caFile);
        const auto refused = loopbackClient({.extraCaFile = caFile})->perform(get(server.url("/hello")));
        EXPECT_EQ(refused.error, HttpError::tls) << refused.errorText;
        // No status, because the connection fails before an HTTP answer exists.
        EXPECT_EQ(refused.status, 0);
    }
    // The one request is the accepted one; the refused attempts never got as far as the route.
    EXPECT_EQ(server.requestCount("/hello"), 1u);
}

TEST(HttpClient, HostOverrideReachesTheServerUnderItsOwnName)
{
    TestCertificateAuthority authority;
    // The certificate is issued for this name, which lets the client verify the name while it
    // connects to a loopback address.
    LoopbackServer server(authority, {"downloads.zelvo.test"});
    server.route("GET", "/pkg", LoopbackServer::Response{.body = "package"});
    // The override is keyed by host and port. The URLs below name no port, so the https default of
    // 443 has to be in the key.
    auto client = loopbackClient({.connectTo = {{"downloads.zelvo.test:443", server.address()}},
                                  .extraCaFile = authority.caFile()});

    const auto r = client->perform(get("https://downloads.zelvo.test/pkg"));
    EXPECT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.body, "package");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    // The override changes only where the connection goes; the server still sees the name from the
    // URL.
    EXPECT_EQ(log[0].header("host"), "downloads.zelvo.test");

    // A name the certificate does not carry fails verification even on the right address.
    auto wrongName = loopbackClient({.connectTo = {{"other.zelvo.test:443", server.address()}},
                                     .extraCaFile = authority.caFile()});
    EXPECT_EQ(wrongName->perform(get("https://other.zelvo.test/pkg")).error, HttpError::tls);

    // Names without an override never leave the machine.
    const auto unmapped = client->perform(get("https://unmapped.zelvo.test/pkg"));
    EXPECT_FALSE(unmapped.ok());
    // Still the one request from the first call, so neither the wrong name nor the unmapped one
    // reached the route.
    EXPECT_EQ(server.requestCount("/pkg"), 1u);
}

TEST(HttpClient, RedirectFromHttpsToHttpIsRefused)
{
    TestCertificateAuthority authority;
    // Created first because its address goes into the secure server's redirect.
    LoopbackServer plain;
    plain.route("GET", "/target", LoopbackServer::Response{.body = "plain"});
    LoopbackServer secure(authority);
    secure.route("GET", "/down", LoopbackServer::Response{.status = 302, .headers = {{"Location", plain.url("/target")}}});
    // A redirect that stays on https serves as the control: it must pass, so the refusal above is
    // about the change of scheme and not about redirects from a secure server.
    secure.route("GET", "/up", LoopbackServer::Response{.status = 302, .headers = {{"Location", secure.url("/secure")}}});
    secure.route("GET", "/secure", LoopbackServer::Response{.body = "still secure"});
    auto client = loopbackClient({.extraCaFile = authority.caFile()});

    const auto down = client->perform(get(secure.url("/down")));
    EXPECT_EQ(down.error, HttpError::redirect) << down.errorText;
    // The refusal comes before the target is contacted, so nothing was sent in plain text.
    EXPECT_EQ(plain.requestCount("/target"), 0u);

    const auto up = client->perform(get(secure.url("/up")));
    EXPECT_TRUE(up.ok()) << up.errorText;
    EXPECT_EQ(up.body, "still secure");

    // Plain to secure is an upgrade and allowed.
    plain.route("GET", "/upgrade", LoopbackServer::Response{.status = 301, .headers = {{"Location", secure.url("/secure")}}});
    // The transfer ends on the secure server, so the client's extra authority file is needed here
    // too.
    const auto upgraded = client->perform(get(plain.url("/upgrade")));
    EXPECT_TRUE(upgraded.ok()) << upgraded.errorText;
    EXPECT_EQ(upgraded.body, "still secure");
}

TEST(HttpClient, TestProgramDefaultClientStaysOnLoopback)
{
    // The client every component gets in this test program refuses outside names.
    HttpRequest request = get("https://example.com/");
    // Bounds the wait should the client try to connect after all.
    request.connectTimeoutSeconds = 5;
    // Uses the shared client and not loopbackClient(), so the restriction checked here is not one
    // this test asked for.
    const auto r = HttpClient::current()->perform(request);
    EXPECT_FALSE(r.ok());
    // No answer of any kind arrived, so the failure is not just an error status from a remote
    // server.
    EXPECT_EQ(r.status, 0);
}
