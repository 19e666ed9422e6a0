// The growth series' cost: 50,000 bounces with the block product against
// 50,000 bare bounces from the same point. The ratio (product / bare) is
// printed at the end; it must stay at or below 1.5.
#include "dynamics/boundary.h"
#include "dynamics/orbit_analysis.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kBlockSize = 500;
constexpr int kBlockCount = 100;

struct Start {
    TableGeometry g = buildTable(0.5, 2.0);
    BilliardState st;
    Start()
    {
        boundaryPoint(st, g, std::cos(1.1), 1.3);
    }
};

void BM_BareBounces(benchmark::State& state)
{
    const Start start;
    for (auto _ : state) {
        BilliardState st = start.st;
        for (int i = 0; i < kBlockSize * kBlockCount; ++i)
            bounce(st, start.g);
        benchmark::DoNotOptimize(st.s);
        benchmark::DoNotOptimize(st.theta);
    }
}

void BM_GrowthSeries(benchmark::State& state)
{
    const Start start;
    const BallState reference = ballState(start.st);
    for (auto _ : state) {
        BilliardState st = start.st;
        double last = 0;
        growthSeries(st, start.g, reference, kBlockSize, kBlockCount, [&](int, double v) { last = v; });
        benchmark::DoNotOptimize(last);
    }
}

BENCHMARK(BM_BareBounces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthSeries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    reporter.printRatio("series / bare bounces:", "BM_GrowthSeries", "BM_BareBounces", "limit 1.5");
    return 0;
}
