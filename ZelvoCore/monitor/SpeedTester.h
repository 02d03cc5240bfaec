#pragma once

#include "base/CancelToken.h"
#include "records/SpeedTestRecords.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Measures latency, download and upload rates against the speed-test service, falling back to
// download-only mirrors. One test at a time is expected; a newer run takes over cancellation.
class SpeedTester {
public:
    // Build settings: the hosts of the speed-test service and of its three mirrors.
    static constexpr std::string_view serviceHost = "speed.cloudflare.com";
    static constexpr std::string_view mirrorHosts[3] = {
        "mirrors.aliyun.com", "mirrors.cloud.tencent.com", "mirrors.tuna.tsinghua.edu.cn"};

    static constexpr std::int64_t probeBytes = 262144;       // 256 KiB
    static constexpr std::int64_t downloadBytes = 12582912;  // 12 MiB
    static constexpr std::int64_t uploadBytes = 8388608;     // 8 MiB

    struct Endpoint {
        std::string name;
        std::function<std::string()> url; // a fresh URL on every call
        bool supportsUpload = false;
        bool useProxy = false;
    };

    // The outcome of one transfer.
    struct Measure {
        bool ok = false;
        std::int64_t bytes = 0;
        double speed = 0; // bytes per second
        double ttfb = 0;  // seconds to the response head; 0 for uploads
        std::optional<std::string> error{};
    };

    using ProgressCallback = std::function<void(const SpeedTestProgress&)>;

    static SpeedTester& shared();

    bool isRunning() const;
    // Marks the running test cancelled and stops its current download; false when idle.
    bool cancel();

    // Runs a whole test on the calling thread (never the interface thread). onProgress may be
    // called from this thread and from a ticker thread, never from both at once.
    SpeedTestResult run(const ProgressCallback& onProgress);

    Measure measureDownload(const std::string& url, bool useProxy, double maxSeconds, std::int64_t rangeBytes,
                            const CancelTokenPtr& token);
    Measure measureUpload();

    static std::vector<Endpoint> speedEndpoints();
    static const std::string& uploadURL();

    SpeedTester() = default;
    SpeedTester(const SpeedTester&) = delete;
    SpeedTester& operator=(const SpeedTester&) = delete;

private:
    void clearActive(const CancelTokenPtr& token);

    mutable std::mutex m_lock;
    CancelTokenPtr m_activeToken;
    // Stops the latest ranged download of the running test; kept until the test ends.
    CancelTokenPtr m_activeTask;
};

} // namespace zelvo
