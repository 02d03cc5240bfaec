#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Stage of a speed-test run.
enum class SpeedTestPhase { latency, download, upload, done, error };

std::string_view toString(SpeedTestPhase phase);
// Exact match of "latency", "download", "upload", "done" or "error".
std::optional<SpeedTestPhase> speedTestPhaseFromString(std::string_view text);

// One live report handed to the caller while a test runs.
struct SpeedTestProgress {
    SpeedTestPhase phase = SpeedTestPhase::latency;
    int percent = 0; // 0-100
    double downloadMbps = 0;
    double uploadMbps = 0;
    std::optional<int> latencyMs{};
    std::optional<std::string> message{};

    bool operator==(const SpeedTestProgress&) const = default;
};

// The outcome of one run; SpeedTestResult{} is the empty result.
struct SpeedTestResult {
    double downloadMbps = 0;
    double uploadMbps = 0;
    std::optional<int> latencyMs{};
    std::int64_t bytesDown = 0;
    std::int64_t bytesUp = 0;
    std::int64_t durationMs = 0;
    bool cancelled = false;
    std::optional<std::string> error{};
    std::string endpoint{};
    bool uploadAvailable = false;

    bool operator==(const SpeedTestResult&) const = default;
};

} // namespace zelvo
