// The scaling method's cost per window of k, and what a window yields, on a
// mixed table: levels per second and how the cost grows with k, as ratios of
// one run. Then the spacing fits with their bootstrap, by the number of levels.

#include "quantum/level_statistics.h"
#include "quantum/levels.h"
#include "quantum/regular_states.h"
#include "quantum/scaling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void windowAt(benchmark::State& state)
{
    const QuantumTable table = quantumTable(0.6, 1.8);
    const double k = static_cast<double>(state.range(0));
    std::size_t levels = 0;
    for (auto _ : state) {
        const WindowResult w = solveWindow(table, Parity::Even, k, 0.5 * kWindowWidth);
        levels += w.levels.size();
        benchmark::DoNotOptimize(w.levels.data());
    }
    state.counters["levels_per_s"] = benchmark::Counter(static_cast<double>(levels), benchmark::Counter::kIsRate);
    state.counters["basis"] = waveBasis(table, Parity::Even, k, 0.0).size;
}

// One state's overlap with the chaotic region (its boundary function and
// Husimi function on the region's 200 x 100 cells), the classification's cost
// per state.
void stateOverlap(benchmark::State& state)
{
    const QuantumTable table = quantumTable(1.0, 1.5);
    const double k = static_cast<double>(state.range(0));
    ChaoticRegionSettings settings;
    settings.chaos.startPoints = 64;
    const ChaoticRegion region = chaoticRegion(table.geometry, settings);
    const WindowResult w = solveWindow(table, Parity::Even, k, 0.5 * kWindowWidth);
    Level level;
    level.k = w.levels.front().k;
    level.coefficients = w.levels.front().coefficients;
    for (auto _ : state)
        benchmark::DoNotOptimize(chaoticOverlap(table, level, region));
}

// A picket fence jittered by a fixed sequence: the fits' cost depends on the
// count of spacings, not on their law.
void spacingFits(benchmark::State& state)
{
    std::vector<double> x;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        x.push_back(static_cast<double>(i) + 0.4 * std::sin(1.7 * static_cast<double>(i * i)));
    LevelStatisticsRequest request;
    request.classicalRegular = 0.12;
    request.bootstrap = 20;
    for (auto _ : state) {
        const LevelStatistics s = unfoldedLevelStatistics(x, request);
        benchmark::DoNotOptimize(s.fits.data());
    }
    state.counters["levels_per_s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(spacingFits)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowAt)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stateOverlap)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
