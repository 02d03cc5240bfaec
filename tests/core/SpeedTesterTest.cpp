/*
 * Drives the shared SpeedTester against loopback HTTPS servers and checks the result, the progress
 * reports and the requests each server logged. The fixture maps the endpoints' real host names to
 * those servers, so the tester's own URLs are used unchanged; a test then adds routes that answer,
 * fail or stall, and calls run. Reports collect in one list under a lock, and steps separates the
 * run's own steps from the ticker's by their text. Cancel tests watch a server's log or that list
 * from a second thread and stop the run at the wanted moment.
 */
#include "I18nTesting.h"
#include "LoopbackServer.h"
#include "Patience.h"
#include "monitor/SpeedTester.h"
#include "platform/HttpClient.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

using namespace zelvo;
using platform::HttpClient;
using test::LoopbackServer;
using test::TestCertificateAuthority;
using namespace std::chrono_literals;

namespace {

const std::string kMirrorPath = "/ubuntu/ls-lR.gz";
// Both ends of a range count, so this asks for 262144 bytes. Route handlers compare the header
// with it to tell the probe from the download that follows on the same path.
const std::string kProbeRange = "bytes=0-262143";

std::string oneDecimal(double value)
{
    return Format::fixed(value, 1);
}

// Polls until the condition holds; gives up after a while so a broken test cannot hang.
template <class Condition>
bool eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + test::patience(std::chrono::seconds(30));
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look, since the condition may have come true during the final sleep.
    return condition();
}

// Builds each label with 0 to 30 elapsed seconds and looks for an exact match. Labels are
// translated on each call, so they follow the language in force; a ticker report later than 30
// seconds would count as a step.
bool isTickerMessage(const std::optional<std::string>& message)
{
    if (!message)
        return false;
    std::vector<std::string> labels{L("正在测试上传")};
    for (const auto& endpoint : SpeedTester::speedEndpoints())
        labels.push_back(L("正在从 {0} 测试下载", endpoint.name));
    for (const auto& label : labels)
        for (int seconds = 0; seconds <= 30; ++seconds)
            if (*message == L("{0}（已用 {1} 秒）", label, seconds))
                return true;
    return false;
}

// The tester's four endpoints served by loopback servers under their real names.
class SpeedTesterTest : public ::testing::Test {
protected:
    void SetUp() override { mapHosts(4); }

    // The first `count` endpoints reach their servers; the rest find nothing on loopback.
    void mapHosts(int count)
    {
        HttpClient::Options options;
        options.extraCaFile = authority.caFile();
        options.loopbackOnly = true;
        // Servers and hosts are paired by index: the service first, then the mirrors in the order
        // of mirrorHosts. With a count of 3 the last mirror stays unmapped.
        std::vector<LoopbackServer*> servers{&service, mirrors[0].get(), mirrors[1].get(), mirrors[2].get()};
        std::vector<std::string> hosts{std::string(SpeedTester::serviceHost)};
        for (auto host : SpeedTester::mirrorHosts)
            hosts.emplace_back(host);
        for (int i = 0; i < count; ++i)
            options.connectTo[hosts[i] + ":443"] = servers[i]->address();
        // A test may call mapHosts again after SetUp. The earlier client's scope ends here, before
        // the next client is made, so the two never overlap.
        client.reset();
        client.emplace(HttpClient::makeCurl(options));
    }

    // Adds to progress without clearing it, so a test that runs more than once has to empty the
    // list between runs.
    SpeedTestResult run()
    {
        return SpeedTester::shared().run([this](const SpeedTestProgress& p) {
            std::lock_guard lock(progressLock);
            progress.push_back(p);
        });
    }

    // Hands out a copy made under the lock, because a cancelling thread may read the list while a
    // run is still adding to it.
    std::vector<SpeedTestProgress> received()
    {
        std::lock_guard lock(progressLock);
        return progress;
    }

    // The reports of the run's own steps, without the ticker's.
    std::vector<SpeedTestProgress> steps()
    {
        std::vector<SpeedTestProgress> out;
        for (const auto& p : received())
            if (!isTickerMessage(p.message))
                out.push_back(p);
        return out;
    }

    // The server honours ranges over 1 MiB of content, so the probe receives its 262144 bytes and
    // the larger download request is satisfied with the whole 1 MiB.
    void serveFastDownload(LoopbackServer& server, const std::string& path)
    {
        server.route("GET", path, LoopbackServer::Response{.generatedBytes = 1 << 20, .honourRange = true});
    }

    // Cancels the shared tester from another thread once `ready` holds.
    template <class Condition>
    std::jthread cancelWhen(Condition ready)
    {
        // The condition is copied into the thread. The returned jthread joins when it is
        // destroyed, so the test does not end before the canceller has; cancel must answer true,
        // as a run is expected to be under way then.
        return std::jthread([ready] {
            if (eventually(ready)) {
                EXPECT_TRUE(SpeedTester::shared().cancel());
            }
        });
    }

    void expectEndedAsCancelled(const SpeedTestResult& r)
    {
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.error.has_value());
        const auto all = received();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().phase, SpeedTestPhase::done);
        EXPECT_EQ(all.back().percent, 100);
        EXPECT_EQ(all.back().message, L("测速已停止"));
        EXPECT_FALSE(SpeedTester::shared().isRunning());
    }

    // Declared before the servers because their initialisers use it. Members are destroyed in
    // reverse, so the client goes before the servers it connects to.
    TestCertificateAuthority authority;
    LoopbackServer service{authority, {std::string(SpeedTester::serviceHost)}};
    std::unique_ptr<LoopbackServer> mirrors[3] = {
        std::make_unique<LoopbackServer>(authority, std::vector<std::string>{std::string(SpeedTester::mirrorHosts[0])}),
        std::make_unique<LoopbackServer>(authority, std::vector<std::string>{std::string(SpeedTester::mirrorHosts[1])}),
        std::make_unique<LoopbackServer>(authority, std::vector<std::string>{std::string(SpeedTester::mirrorHosts[2])})};
    std::optional<HttpClient::Scoped> client;
    std::mutex progressLock;
    std::vector<SpeedTestProgress> progress;
};

} // namespace

TEST_F(SpeedTesterTest, MeasuresLatencyDownloadAndUploadOnTheService)
{
    serveFastDownload(service, "/__down");
    service.route("POST", "/__up", LoopbackServer::Response{.body = "ok"});
    EXPECT_FALSE(SpeedTester::shared().cancel()); // nothing running yet

    const auto r = run();
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.endpoint, "Cloudflare");
    EXPECT_TRUE(r.uploadAvailable);
    EXPECT_TRUE(r.latencyMs.has_value());
    EXPECT_EQ(r.bytesDown, 1 << 20); // the server had less than the 12 MiB asked for
    EXPECT_EQ(r.bytesUp, SpeedTester::uploadBytes);
    EXPECT_GT(r.downloadMbps, 0);
    EXPECT_GT(r.uploadMbps, 0);
    EXPECT_DOUBLE_EQ(r.downloadMbps, std::round(r.downloadMbps * 10) / 10);
    EXPECT_FALSE(SpeedTester::shared().isRunning());

    const auto log = service.requests();
    // One run on a working service makes three requests in order: probe, download, upload. The
    // download asks for 12 MiB both ways, as bytes=12582912 in the query and as the inclusive
    // range 0-12582911.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/__down");
    EXPECT_EQ(log[0].header("range"), kProbeRange);
    EXPECT_TRUE(log[0].query.starts_with("bytes=12582912&r=")) << log[0].query;
    EXPECT_EQ(log[1].header("range"), "bytes=0-12582911");
    EXPECT_EQ(log[2].method, "POST");
    EXPECT_EQ(log[2].path, "/__up");
    EXPECT_EQ(log[2].bodyBytes, SpeedTester::uploadBytes);
    EXPECT_EQ(log[2].body.substr(0, 4), "aaaa");
    EXPECT_EQ(log[2].header("content-type"), "application/octet-stream");
    for (const auto& mirror : mirrors)
        EXPECT_TRUE(mirror->requests().empty());

    const auto s = steps();
    ASSERT_EQ(s.size(), 7u);
    const std::vector<std::pair<SpeedTestPhase, int>> expected{
        {SpeedTestPhase::latency, 2}, {SpeedTestPhase::latency, 4}, {SpeedTestPhase::download, 8},
        {SpeedTestPhase::download, 64}, {SpeedTestPhase::upload, 68}, {SpeedTestPhase::upload, 96},
        {SpeedTestPhase::done, 100}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s[i].phase, expected[i].first) << i;
        EXPECT_EQ(s[i].percent, expected[i].second) << i;
    }
    EXPECT_EQ(s[0].message, L("正在选择测速节点…"));
    EXPECT_EQ(s[1].message, L("正在探测 {0}…", "Cloudflare"));
    EXPECT_EQ(s[2].message, L("正在从 {0} 测试下载速度…", "Cloudflare"));
    EXPECT_EQ(s[3].message, L("下载 {0} Mbps（{1}）", oneDecimal(r.downloadMbps), "Cloudflare"));
    EXPECT_EQ(s[4].message, L("正在测试上传速度…"));
    EXPECT_EQ(s[5].message, L("上传 {0} Mbps", oneDecimal(r.uploadMbps)));
    EXPECT_FALSE(s[6].message.has_value());
    EXPECT_FALSE(s[1].latencyMs.has_value());
    EXPECT_EQ(s[2].latencyMs, r.latencyMs);
    EXPECT_EQ(s[6].downloadMbps, r.downloadMbps);
    EXPECT_EQ(s[6].uploadMbps, r.uploadMbps);
}

TEST_F(SpeedTesterTest, FallsBackToTheFirstMirrorThatAnswersWithoutUpload)
{
    // The service has no download path (404); the first mirror answers with nothing.
    mirrors[0]->route("GET", kMirrorPath, LoopbackServer::Response{});
    // The mirror before this one answers without a body, which counts as a failure, so the run
    // moves on here.
    serveFastDownload(*mirrors[1], kMirrorPath);

    const auto r = run();
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.endpoint, L("腾讯云镜像"));
    EXPECT_FALSE(r.uploadAvailable);
    EXPECT_EQ(r.uploadMbps, 0);
    EXPECT_EQ(r.bytesDown, 1 << 20);
    EXPECT_EQ(service.requestCount("/__down"), 1u);
    EXPECT_EQ(service.requestCount("/__up"), 0u);
    EXPECT_EQ(mirrors[0]->requestCount(kMirrorPath), 1u);
    EXPECT_EQ(mirrors[1]->requestCount(kMirrorPath), 2u);
    EXPECT_TRUE(mirrors[2]->requests().empty());

    std::vector<int> probePercents;
    for (const auto& p : steps())
        if (p.phase == SpeedTestPhase::latency)
            probePercents.push_back(p.percent);
    // The 2 belongs to the choice of an endpoint; the next three are the probes of the service and
    // two mirrors. The run stopped looking once the second mirror delivered, so no fourth probe
    // appears.
    EXPECT_EQ(probePercents, (std::vector<int>{2, 4, 19, 33}));
    const auto last = received().back();
    EXPECT_EQ(last.phase, SpeedTestPhase::done);
    EXPECT_EQ(last.percent, 100);
    EXPECT_EQ(last.message, L("下载 {0} Mbps · {1} 不支持上传测速", oneDecimal(r.downloadMbps), L("腾讯云镜像")));
}

TEST_F(SpeedTesterTest, ReportsEveryReasonWhenNoEndpointDelivers)
{
    mapHosts(3); // the last mirror cannot be reached at all
    mirrors[0]->route("GET", kMirrorPath, LoopbackServer::Response{});
    // The probe passes, the download fails.
    mirrors[1]->route("GET", kMirrorPath, [](const LoopbackServer::Request& request) {
        if (request.header("range") == kProbeRange)
            return LoopbackServer::Response{.generatedBytes = 1 << 20, .honourRange = true};
        return LoopbackServer::Response{.status = 500};
    });

    const auto r = run();
    ASSERT_TRUE(r.error.has_value());
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.endpoint, "");
    const std::string sep = L("；");
    // Reasons are joined in endpoint order as name, colon, reason. The last reason is left open
    // because its wording depends on how the connection fails.
    const std::string known = "Cloudflare: HTTP 404" + sep + L("阿里云镜像") + ": " + L("未收到数据") + sep + L("腾讯云镜像")
        + ": HTTP 500" + sep + L("清华 TUNA 镜像") + ": ";
    const std::string prefix = L("所有测速节点均不可达：{0}", known);
    // A mismatch here does not end the test, so the cut below limits its start to the error's
    // length; substr throws when started past the end.
    EXPECT_TRUE(r.error->starts_with(prefix)) << *r.error;
    // The last one's transport failure, in the interface language.
    const std::string reason = r.error->substr(std::min(prefix.size(), r.error->size()));
    EXPECT_TRUE(reason == L("无法连接服务器") || reason == L("找不到指定主机名的服务器")) << reason;

    const auto last = received().back();
    EXPECT_EQ(last.phase, SpeedTestPhase::error);
    EXPECT_EQ(last.percent, 100);
    EXPECT_EQ(last.message, r.error);
    EXPECT_FALSE(SpeedTester::shared().isRunning());
}

// Transport failures reach the user in the interface language, never as the transport's English.
TEST_F(SpeedTesterTest, TransportFailuresAreInTheInterfaceLanguage)
{
    mapHosts(0); // nothing answers
    for (AppLanguage language : {AppLanguage::de, AppLanguage::ja, AppLanguage::zhHans}) {
        zelvo::testing::ScopedLanguage scoped(language);
        progress.clear();
        const auto r = run();
        ASSERT_TRUE(r.error.has_value());
        std::string expected;
        // Endpoint names are fetched again in each round, as they are translated like the reasons.
        for (const auto& endpoint : SpeedTester::speedEndpoints()) {
            const std::string name = endpoint.name;
            const size_t at = r.error->find(name + ": ");
            ASSERT_NE(at, std::string::npos) << *r.error;
            const size_t start = at + name.size() + 2;
            // A reason runs to the next separator. The last endpoint has none after it, so its
            // reason takes the rest of the text.
            const size_t end = r.error->find(L("；"), start);
            const std::string reason = r.error->substr(start, end == std::string::npos ? std::string::npos : end - start);
            EXPECT_TRUE(reason == L("无法连接服务器") || reason == L("找不到指定主机名的服务器")) << reason;
            EXPECT_EQ(reason.find("Could"), std::string::npos) << reason;
            EXPECT_EQ(reason.find("resolve"), std::string::npos) << reason;
        }
    }
}

TEST_F(SpeedTesterTest, StepPercentsForEachEndpointRoundHalvesUp)
{
    // Every probe passes and every download fails, so each endpoint reports both of its steps.
    const auto probeOnly = [](const LoopbackServer::Request& request) {
        if (request.header("range") == kProbeRange)
            return LoopbackServer::Response{.generatedBytes = 1 << 20, .honourRange = true};
        return LoopbackServer::Response{.status = 500};
    };
    service.route("GET", "/__down", probeOnly);
    for (auto& mirror : mirrors)
        mirror->route("GET", kMirrorPath, probeOnly);

    const auto r = run();
    ASSERT_TRUE(r.error.has_value());
    std::vector<int> probes;
    std::vector<int> downloads;
    for (const auto& p : steps()) {
        if (p.phase == SpeedTestPhase::latency)
            probes.push_back(p.percent);
        else if (p.phase == SpeedTestPhase::download)
            downloads.push_back(p.percent);
    }
    // The values fit a start of 4 plus 14.5 for each further endpoint: 18.5 becomes 19, 33 stays,
    // and 47.5 becomes 48. Downloads start at 8 in the same way, so 22.5 becomes 23 and 51.5
    // becomes 52. The leading 2 comes from the step before the first probe.
    EXPECT_EQ(probes, (std::vector<int>{2, 4, 19, 33, 48}));
    EXPECT_EQ(downloads, (std::vector<int>{8, 23, 37, 52}));
}

TEST_F(SpeedTesterTest, CancelDuringTheProbe)
{
    // Withholding the response head for 60 seconds keeps the probe waiting, so the cancel lands
    // inside it.
    service.route("GET", "/__down", LoopbackServer::Response{.generatedBytes = 1 << 20, .headDelay = 60s});
    auto canceller = cancelWhen([this] { return service.requestCount("/__down") == 1; });

    const auto r = run();
    expectEndedAsCancelled(r);
    EXPECT_FALSE(r.latencyMs.has_value());
    EXPECT_EQ(service.requestCount("/__down"), 1u);
    for (const auto& mirror : mirrors)
        EXPECT_TRUE(mirror->requests().empty());
}

TEST_F(SpeedTesterTest, CancelDuringTheDownloadAfterTheTickerRan)
{
    service.route("GET", "/__down", [](const LoopbackServer::Request& request) {
        if (request.header("range") == kProbeRange)
            return LoopbackServer::Response{.generatedBytes = 1 << 20, .honourRange = true};
        // 12 MiB in pieces of 1024 bytes every 20 ms is 12288 pieces, or about 245 seconds, long
        // enough for the ticker to report before the download could finish.
        return LoopbackServer::Response{.generatedBytes = 12 << 20, .honourRange = true, .chunkSize = 1024, .chunkDelay = 20ms};
    });
    const std::string tickerLabel = L("正在从 {0} 测试下载", "Cloudflare");
    auto tickerSeen = [this, tickerLabel] {
        for (const auto& p : received())
            if (isTickerMessage(p.message))
                return true;
        return false;
    };
    auto canceller = cancelWhen(tickerSeen);

    const auto r = run();
    expectEndedAsCancelled(r);
    EXPECT_TRUE(r.latencyMs.has_value());
    // What had arrived before the cancel is dropped, and the endpoint stays unnamed because it
    // delivered no complete download.
    EXPECT_EQ(r.bytesDown, 0);
    EXPECT_EQ(r.endpoint, "");
    EXPECT_EQ(service.requestCount("/__up"), 0u);
    for (const auto& p : received())
        if (isTickerMessage(p.message)) {
            EXPECT_EQ(p.phase, SpeedTestPhase::download);
            EXPECT_TRUE(p.message->starts_with(tickerLabel));
            EXPECT_GE(p.percent, 10);
            EXPECT_LE(p.percent, 66);
            EXPECT_EQ(p.latencyMs, r.latencyMs);
        }
}

TEST_F(SpeedTesterTest, CancelDuringTheUploadWaitsForIt)
{
    serveFastDownload(service, "/__down");
    // The late answer leaves time to cancel after the request is logged and before the upload
    // returns.
    service.route("POST", "/__up", LoopbackServer::Response{.body = "ok", .headDelay = 300ms});
    auto canceller = cancelWhen([this] { return service.requestCount("/__up") == 1; });

    const auto r = run();
    expectEndedAsCancelled(r);
    // A finished download keeps its figures after the cancel, while the upload's are discarded
    // even though its whole body reached the server.
    EXPECT_GT(r.downloadMbps, 0);
    EXPECT_EQ(r.endpoint, "Cloudflare");
    EXPECT_EQ(r.bytesUp, 0);
    EXPECT_EQ(r.uploadMbps, 0);
    EXPECT_EQ(service.requests().back().bodyBytes, SpeedTester::uploadBytes); // the upload went through
}

TEST_F(SpeedTesterTest, AFailedUploadOnlyClearsUploadAvailable)
{
    serveFastDownload(service, "/__down");
    service.route("POST", "/__up", LoopbackServer::Response{.status = 403});

    const auto r = run();
    EXPECT_FALSE(r.error.has_value());
    EXPECT_FALSE(r.cancelled);
    EXPECT_GT(r.downloadMbps, 0);
    EXPECT_FALSE(r.uploadAvailable);
    EXPECT_EQ(r.bytesUp, 0);
    const auto last = received().back();
    EXPECT_EQ(last.phase, SpeedTestPhase::done);
    // No message is given here, unlike the run on a mirror without upload, which names the missing
    // support in its last report.
    EXPECT_FALSE(last.message.has_value());
}

TEST_F(SpeedTesterTest, RangedDownloadsAreCutAtTheirLimit)
{
    // This route sends its full 4 MiB whatever range is asked, so the limit has to be enforced on
    // the receiving side.
    service.route("GET", "/ignores-range", LoopbackServer::Response{.generatedBytes = 4 << 20});
    const std::string base = "https://" + std::string(SpeedTester::serviceHost);
    auto& tester = SpeedTester::shared();

    const auto cut = tester.measureDownload(base + "/ignores-range", true, 8, SpeedTester::probeBytes, makeCancelToken());
    EXPECT_TRUE(cut.ok);
    // The count may pass the limit by what arrived in the same piece, hence bounds instead of
    // equality.
    EXPECT_GE(cut.bytes, SpeedTester::probeBytes);
    EXPECT_LT(cut.bytes, 4 << 20);
    EXPECT_GT(cut.speed, 0);
    EXPECT_FALSE(cut.error.has_value());

    const auto missing = tester.measureDownload(base + "/missing", true, 8, SpeedTester::probeBytes, makeCancelToken());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "HTTP 404");

    auto cancelled = makeCancelToken();
    cancelled->cancel();
    const auto stopped = tester.measureDownload(base + "/ignores-range", true, 8, SpeedTester::probeBytes, cancelled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, "cancelled");
}

TEST(SpeedTesterEndpoints, FourHttpsEndpointsInOrderWithFreshServiceUrls)
{
    // The order is the order of trial, with the service first; a run falls back along it.
    const auto endpoints = SpeedTester::speedEndpoints();
    ASSERT_EQ(endpoints.size(), 4u);
    EXPECT_EQ(endpoints[0].name, "Cloudflare");
    EXPECT_TRUE(endpoints[0].supportsUpload);
    EXPECT_TRUE(endpoints[0].useProxy);
    // Only the start is compared; what follows r= is not fixed.
    EXPECT_TRUE(endpoints[0].url().starts_with("https://speed.cloudflare.com/__down?bytes=12582912&r="));
    const std::vector<std::string> names{L("阿里云镜像"), L("腾讯云镜像"), L("清华 TUNA 镜像")};
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(endpoints[i].name, names[i - 1]);
        EXPECT_FALSE(endpoints[i].supportsUpload);
        EXPECT_FALSE(endpoints[i].useProxy);
        EXPECT_EQ(endpoints[i].url(), "https://" + std::string(SpeedTester::mirrorHosts[i - 1]) + "/ubuntu/ls-lR.gz");
    }
    EXPECT_EQ(SpeedTester::uploadURL(), "https://speed.cloudflare.com/__up");
}
