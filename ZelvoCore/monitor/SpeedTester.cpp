/*
 * Measures latency, download and upload speed by timing HTTP transfers. A run tries the endpoints
 * in order: a short ranged download gives the latency, a longer one the speed, and the first
 * endpoint that passes both is used. Upload follows only if that endpoint supports it. The result
 * grows inside a reporter shared with a ticker thread that keeps the percentage moving. Another
 * thread can cancel through two tokens held under the tester's lock, one for the whole run and one
 * for the current download.
 */
#include "monitor/SpeedTester.h"

#include "platform/HttpClient.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace zelvo {

namespace {

using SteadyClock = std::chrono::steady_clock;
using platform::HttpClient;
using platform::HttpError;
using platform::HttpHandlers;
using platform::HttpRequest;
using platform::HttpResponse;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// x rounded half away from zero, clamped to 0-100.
int pct(double x)
{
    return int(std::clamp<long>(std::lround(x), 0, 100));
}

// A failed transfer as the user reads it, in the interface language (the transport's own text is
// English).
std::string transportErrorText(HttpError error)
{
    switch (error) {
    case HttpError::timedOut:
        return L("请求超时");
    case HttpError::resolve:
        return L("找不到指定主机名的服务器");
    case HttpError::connect:
        return L("无法连接服务器");
    case HttpError::tls:
        return L("发生 SSL 错误，无法与服务器建立安全连接");
    case HttpError::redirect:
        return L("重定向过多或被拒绝");
    default:
        return L("网络连接已中断");
    }
}

// Bytes per second to megabits, rounded to one decimal: 1,234,567 becomes 9.876 and then 9.9.
double mbps(double bytesPerSecond)
{
    return std::round(bytesPerSecond * 8 / 1'000'000 * 10) / 10;
}

std::string mbpsText(double value)
{
    return Format::fixed(value, 1);
}

std::int64_t millisecondsSinceEpoch()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The result being built, shared with the ticker thread; progress calls never overlap.
class Reporter {
public:
    explicit Reporter(const SpeedTester::ProgressCallback& onProgress) : m_onProgress(onProgress) {}

    template <class Change>
    void update(Change change)
    {
        // The change runs while the lock is held, so it must not call back into the reporter.
        std::lock_guard lock(m_resultLock);
        change(m_result);
    }

    SpeedTestResult result() const
    {
        std::lock_guard lock(m_resultLock);
        return m_result;
    }

    // The figures are copied under the result lock and the callback runs under a separate one. A
    // slow callback therefore delays other progress calls, but not updates to the result.
    void publish(SpeedTestPhase phase, int percent, std::optional<std::string> message)
    {
        SpeedTestProgress progress;
        {
            std::lock_guard lock(m_resultLock);
            progress = {phase, percent, m_result.downloadMbps, m_result.uploadMbps, m_result.latencyMs, std::move(message)};
        }
        std::lock_guard lock(m_callLock);
        if (m_onProgress)
            m_onProgress(progress);
    }

private:
    // Held by reference, so the callback has to outlive the reporter. In run it is the caller's
    // argument, which lasts for the whole call.
    const SpeedTester::ProgressCallback& m_onProgress;
    mutable std::mutex m_resultLock;
    std::mutex m_callLock;
    SpeedTestResult m_result;
};

// Publishes a climbing percent every 400 ms next to a measurement; stops when destroyed.
class Ticker {
public:
    Ticker(Reporter& reporter, SpeedTestPhase phase, double base, double span, double limit, std::string label)
        : m_thread([&reporter, phase, base, span, limit, label = std::move(label), start = SteadyClock::now()](std::stop_token stop) {
            std::mutex m;
            std::condition_variable_any cv;
            while (!stop.stop_requested()) {
                {
                    std::unique_lock lock(m);
                    // Sleeps 400 ms but wakes at once on a stop request, so ending a measurement
                    // does not wait for the next tick.
                    cv.wait_for(lock, stop, std::chrono::milliseconds(400), [] { return false; });
                }
                if (stop.stop_requested())
                    return;
                const double elapsed = secondsSince(start);
                // The percentage climbs evenly and then holds: with base 10, span 56 and limit 12,
                // it is 38 after 6 s and stays at 66 from 12 s on.
                reporter.publish(phase, pct(base + span * std::min(elapsed / limit, 1.0)),
                                 L("{0}（已用 {1} 秒）", label, std::int64_t(elapsed)));
            }
        })
    {
    }

private:
    // Destruction requests a stop and joins, so once the ticker's scope ends no late tick can
    // follow the next progress message.
    std::jthread m_thread;
};

// Follows one ranged download and settles its outcome once.
struct DownloadCounter {
    std::int64_t limit;
    double maxSeconds;
    CancelTokenPtr token;
    SteadyClock::time_point start = SteadyClock::now();
    std::int64_t received = 0;
    double ttfb = 0;
    long statusCode = 0;
    std::optional<SpeedTester::Measure> measure{};

    void complete(std::optional<std::string> error)
    {
        // The first call wins. A handler may settle the outcome during the transfer, and the call
        // made after the transfer returns then changes nothing.
        if (measure)
            return;
        // At least a millisecond, which keeps the division below from blowing up on an instant
        // answer.
        const double elapsed = std::max(secondsSince(start), 0.001);
        std::optional<std::string> text;
        // An HTTP error status takes precedence over a transport error, and both over an empty
        // answer.
        if (statusCode >= 400)
            text = "HTTP " + std::to_string(statusCode);
        else if (error)
            text = error;
        else if (received < 1)
            text = L("未收到数据");
        // A transfer cut off by the time limit still counts if anything arrived: 30,000,000 bytes
        // in 12 s give 2,500,000 bytes per second, shown as 20.0 Mbps.
        const bool ok = !error && received > 0 && statusCode < 400;
        measure = SpeedTester::Measure{ok, received, double(received) / elapsed, ttfb, ok ? std::nullopt : text};
    }
};

} // namespace

SpeedTester& SpeedTester::shared()
{
    // Never deleted, so a run still going at process exit does not lose the object under it.
    static SpeedTester* tester = new SpeedTester();
    return *tester;
}

bool SpeedTester::isRunning() const
{
    std::lock_guard lock(m_lock);
    return m_activeToken != nullptr;
}

bool SpeedTester::cancel()
{
    // The tokens are copied under the lock and cancelled after it is released, so cancelling never
    // runs with the lock held. The answer tells whether a run was active.
    CancelTokenPtr token;
    CancelTokenPtr task;
    {
        std::lock_guard lock(m_lock);
        token = m_activeToken;
        task = m_activeTask;
    }
    if (token)
        token->cancel();
    if (task)
        task->cancel();
    return token != nullptr;
}

void SpeedTester::clearActive(const CancelTokenPtr& token)
{
    std::lock_guard lock(m_lock);
    // A newer run may have stored its own token meanwhile; an older one that ends must leave that
    // in place.
    if (m_activeToken == token) {
        m_activeToken.reset();
        m_activeTask.reset();
    }
}

std::vector<SpeedTester::Endpoint> SpeedTester::speedEndpoints()
{
    std::vector<Endpoint> endpoints;
    // The address is built at each call and carries the current milliseconds, so repeated requests
    // differ and a cache is unlikely to answer them.
    endpoints.push_back({"Cloudflare",
                         [] {
                             return "https://" + std::string(serviceHost) + "/__down?bytes=" + std::to_string(downloadBytes)
                                 + "&r=" + std::to_string(millisecondsSinceEpoch());
                         },
                         true, true});
    // These come after the first endpoint and are reached only when it fails. They serve a fixed
    // file, so they support download only.
    const std::string names[3] = {L("阿里云镜像"), L("腾讯云镜像"), L("清华 TUNA 镜像")};
    for (int i = 0; i < 3; ++i) {
        const std::string url = "https://" + std::string(mirrorHosts[i]) + "/ubuntu/ls-lR.gz";
        endpoints.push_back({names[i], [url] { return url; }, false, false});
    }
    return endpoints;
}

const std::string& SpeedTester::uploadURL()
{
    static const std::string url = "https://" + std::string(serviceHost) + "/__up";
    return url;
}

SpeedTester::Measure SpeedTester::measureDownload(const std::string& url, bool useProxy, double maxSeconds,
                                                  std::int64_t rangeBytes, const CancelTokenPtr& token)
{
    HttpRequest request;
    request.url = url;
    // The end of a byte range is inclusive, hence the minus one: 1000 bytes are requested as
    // 0-999.
    request.headers = {{"Range", "bytes=0-" + std::to_string(rangeBytes - 1)}};
    // Longer than the measuring time, so a flowing download is ended by the check in onData and
    // the timeout only catches one that stalls. A 12 s measurement gets 20 s.
    request.idleTimeoutSeconds = maxSeconds + 8;
    request.connectTimeoutSeconds = maxSeconds + 8;
    request.useProxy = useProxy;
    request.cancel = makeCancelToken();

    DownloadCounter counter{rangeBytes, maxSeconds, token};
    HttpHandlers handlers;
    handlers.onHead = [&](const HttpResponse& head) {
        // Time from the start of the request to the response head, connection setup included; run
        // uses it as the latency.
        counter.ttfb = secondsSince(counter.start);
        counter.statusCode = head.status;
        if (head.status >= 400) {
            counter.complete(std::nullopt);
            return false;
        }
        return true;
    };
    handlers.onData = [&](std::string_view chunk) {
        counter.received += std::int64_t(chunk.size());
        // Goes on until the run is cancelled, enough bytes have arrived or the time is up. The
        // byte limit also stops a server that ignores the range and sends the whole file.
        if (!isCancelled(token) && counter.received < counter.limit && secondsSince(counter.start) <= counter.maxSeconds)
            return true;
        counter.complete(std::nullopt);
        return false;
    };
    // The run's own token also stops a download that started just after a cancel.
    handlers.onProgress = [&](const platform::HttpProgress&) { return !isCancelled(token); };

    {
        // Stored before the transfer starts, so that cancel can reach it from another thread.
        std::lock_guard lock(m_lock);
        m_activeTask = request.cancel;
    }
    counter.start = SteadyClock::now();
    const HttpResponse response = HttpClient::current()->perform(request, handlers);

    switch (response.error) {
    case HttpError::none:
    case HttpError::stopped:
        counter.complete(std::nullopt);
        break;
    case HttpError::cancelled:
        // If the run itself was not cancelled, whatever arrived so far is still judged as a
        // measurement.
        counter.complete(isCancelled(token) ? std::optional<std::string>("cancelled") : std::nullopt);
        break;
    default:
        counter.complete(transportErrorText(response.error));
        break;
    }
    // Always set here, because each branch above settles the counter.
    return *counter.measure;
}

SpeedTester::Measure SpeedTester::measureUpload()
{
    HttpRequest request;
    request.method = "POST";
    request.url = uploadURL();
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body = std::string(std::size_t(uploadBytes), 'a');
    request.connectTimeoutSeconds = 25;
    request.idleTimeoutSeconds = 25;
    request.totalTimeoutSeconds = 25;
    request.useProxy = true;
    HttpHandlers handlers;
    handlers.onData = [](std::string_view) { return true; }; // the answer's body is not needed

    const auto start = SteadyClock::now();
    const HttpResponse response = HttpClient::current()->perform(request, handlers);
    if (!response.ok())
        return {false, 0, 0, 0, transportErrorText(response.error)};
    if (response.status >= 400)
        return {false, 0, 0, 0, "HTTP " + std::to_string(response.status)};
    // The whole body is divided by the whole time, which includes connecting and waiting for the
    // answer, so the speed is slightly understated.
    const auto size = std::int64_t(request.body->size());
    return {true, size, double(size) / std::max(secondsSince(start), 0.001), 0, std::nullopt};
}

SpeedTestResult SpeedTester::run(const ProgressCallback& onProgress)
{
    const auto token = makeCancelToken();
    {
        std::lock_guard lock(m_lock);
        // From here on cancel and isRunning refer to this run.
        m_activeToken = token;
    }
    const auto start = SteadyClock::now();
    Reporter reporter(onProgress);
    std::vector<std::string> reasons;

    // Common ending for each outcome. The last progress goes out before the token is cleared, so a
    // callback that asks isRunning during it still gets true.
    auto finish = [&](auto&& change, SpeedTestPhase phase, std::optional<std::string> message) {
        reporter.update([&](SpeedTestResult& r) {
            change(r);
            r.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
        });
        reporter.publish(phase, 100, std::move(message));
        clearActive(token);
        return reporter.result();
    };
    auto endCancelled = [&] {
        return finish([](SpeedTestResult& r) { r.cancelled = true; }, SpeedTestPhase::done, L("测速已停止"));
    };

    reporter.publish(SpeedTestPhase::latency, 2, L("正在选择测速节点…"));

    const auto endpoints = speedEndpoints();
    const double n = double(endpoints.size());
    std::optional<Endpoint> measured;
    for (std::size_t index = 0; index < endpoints.size(); ++index) {
        const Endpoint& endpoint = endpoints[index];
        // Spreads the endpoints over the progress range. With four, the steps are 0, 14.5, 29 and
        // 43.5, so the second probe shows 4 + 14.5, rounded to 19.
        const double step = 58.0 * double(index) / n;
        if (token->isCancelled())
            break;
        reporter.publish(SpeedTestPhase::latency, pct(4 + step), L("正在探测 {0}…", endpoint.name));
        const Measure probe = measureDownload(endpoint.url(), endpoint.useProxy, 8, probeBytes, token);
        if (token->isCancelled())
            break;
        if (!probe.ok) {
            reasons.push_back(endpoint.name + ": " + probe.error.value_or(L("探测失败")));
            continue;
        }
        // Overwritten by each successful probe, so the final latency belongs to the endpoint whose
        // download is used.
        reporter.update([&](SpeedTestResult& r) { r.latencyMs = int(std::lround(probe.ttfb * 1000)); });
        reporter.publish(SpeedTestPhase::download, pct(8 + step), L("正在从 {0} 测试下载速度…", endpoint.name));

        Measure download;
        {
            // Base and span always add up to 66, so each endpoint's download climbs towards the
            // same mark from its own starting point.
            Ticker ticker(reporter, SpeedTestPhase::download, 10 + step, 56 - step, 12, L("正在从 {0} 测试下载", endpoint.name));
            download = measureDownload(endpoint.url(), endpoint.useProxy, 12, downloadBytes, token);
        }
        // Checked before the figures are used, because a cancelled download may still have
        // received some data.
        if (token->isCancelled())
            break;
        if (download.ok && download.bytes > 0) {
            const double rate = mbps(download.speed);
            reporter.update([&](SpeedTestResult& r) {
                r.bytesDown = download.bytes;
                r.downloadMbps = rate;
                r.endpoint = endpoint.name;
                r.uploadAvailable = endpoint.supportsUpload;
            });
            reporter.publish(SpeedTestPhase::download, 64, L("下载 {0} Mbps（{1}）", mbpsText(rate), endpoint.name));
            measured = endpoint;
            break;
        }
        reasons.push_back(endpoint.name + ": " + download.error.value_or(L("未收到数据")));
    }

    // Comes before the test for a missing endpoint; otherwise a cancelled run would be reported as
    // having found no reachable server.
    if (token->isCancelled())
        return endCancelled();
    if (!measured) {
        std::string joined;
        for (const auto& reason : reasons)
            joined += (joined.empty() ? "" : L("；")) + reason;
        const std::string text = L("所有测速节点均不可达：{0}", joined);
        return finish([&](SpeedTestResult& r) { r.error = text; }, SpeedTestPhase::error, text);
    }
    // A download-only endpoint ends the run as done, with a message that explains the absent
    // upload figure.
    if (!measured->supportsUpload) {
        const double rate = reporter.result().downloadMbps;
        return finish([](SpeedTestResult&) {}, SpeedTestPhase::done,
                      L("下载 {0} Mbps · {1} 不支持上传测速", mbpsText(rate), measured->name));
    }

    reporter.publish(SpeedTestPhase::upload, 68, L("正在测试上传速度…"));
    Measure upload;
    {
        // Climbs from 70 to 96 over 25 s, the same time the upload request is allowed in total.
        Ticker ticker(reporter, SpeedTestPhase::upload, 70, 26, 25, L("正在测试上传"));
        upload = measureUpload();
    }
    if (token->isCancelled())
        return endCancelled();
    if (upload.ok) {
        const double rate = mbps(upload.speed);
        reporter.update([&](SpeedTestResult& r) {
            r.bytesUp = upload.bytes;
            r.uploadMbps = rate;
        });
        reporter.publish(SpeedTestPhase::upload, 96, L("上传 {0} Mbps", mbpsText(rate)));
    } else {
        // A failed upload does not fail the run: the download figures stay and upload is marked as
        // unavailable.
        reporter.update([](SpeedTestResult& r) { r.uploadAvailable = false; });
    }
    return finish([](SpeedTestResult&) {}, SpeedTestPhase::done, std::nullopt);
}

} // namespace zelvo
