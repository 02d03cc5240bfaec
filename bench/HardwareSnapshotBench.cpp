// Processor time of one hardware snapshot. The power-metrics tool and its 200 ms sample do not
// run here; the samplers' own caches (battery, temperature, Bluetooth) are warm after the first
// iteration, as they are for the 5-second refresh.
#include "monitor/CpuSampler.h"
#include "monitor/DiskMetrics.h"
#include "monitor/HardwareMonitor.h"
#include "monitor/MemoryMetrics.h"
#include "monitor/NetworkSampler.h"

#include <benchmark/benchmark.h>

using namespace zelvo;

static void BM_Snapshot(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HardwareMonitor::collect());
}
BENCHMARK(BM_Snapshot)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Every slow sampler measured afresh: volume name, capacity and the Bluetooth query included
// (the query's own child process is not counted in this process's time).
static void BM_SnapshotColdDiskCaches(benchmark::State& state)
{
    for (auto _ : state) {
        DiskMetrics::resetCaches();
        benchmark::DoNotOptimize(HardwareMonitor::collect());
    }
}
BENCHMARK(BM_SnapshotColdDiskCaches)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

static void BM_QuickSamplers(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(MemoryMetrics::sample());
        benchmark::DoNotOptimize(CpuSampler::shared().sample());
        benchmark::DoNotOptimize(NetworkSampler::shared().sample());
    }
}
BENCHMARK(BM_QuickSamplers)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
