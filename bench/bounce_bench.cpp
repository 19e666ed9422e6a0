// Nanoseconds per bounce of the billiard map on two representative tables,
// and a long orbit kept in memory.
#include "dynamics/boundary.h"
#include "dynamics/bounce.h"
#include "dynamics/orbit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

void BM_Bounce(benchmark::State& state)
{
    TableGeometry g;
    PhaseWindow window;
    buildGeometry(g, window, 0.5, static_cast<double>(state.range(0)));
    BilliardState st;
    boundaryPoint(st, g, std::cos(0.7), 1.0);
    for (auto _ : state) {
        bounce(st, g);
        benchmark::DoNotOptimize(st.s);
        benchmark::DoNotOptimize(st.theta);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Bounce)->Arg(2)->Arg(10);

} // namespace

namespace {

// The bounces of the Python module's orbit() with the same launch, kept as
// its rows: the yardstick for what the module adds.
void BM_OrbitRows(benchmark::State& state)
{
    TableGeometry g;
    PhaseWindow window;
    buildGeometry(g, window, 0.5, 2.0);
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        BilliardState st;
        st.s0 = 1.0;
        st.cosTheta = std::cos(0.7);
        launchState(st, g);
        const std::unique_ptr<double[]> rows(new double[4 * n]);
        orbitRows(st, g, n, rows.get());
        benchmark::DoNotOptimize(rows.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OrbitRows)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
