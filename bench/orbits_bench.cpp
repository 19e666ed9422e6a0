// The periodic-orbit engine's two budgets: all Birkhoff orbits up to q = 20
// of one table within 1 s, and one bifurcation curve (both orbits of p/q
// followed over 200 tables) within 5 s, on one core. Both are printed as
// ratios to a million bare bounces of the same run, which carry the
// machine's speed; the seconds are in the table above them.
#include "dynamics/bounce.h"
#include "dynamics/lyapunov_exponent.h"
#include "orbits/continuation.h"
#include "orbits/periodic_orbits.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cmath>
#include <cstdio>

namespace {

struct Case {
    double b, rr;
};
constexpr Case kTables[] = {{0.5, 2.0}, {0.3, 5.0}, {0.9, 1.3}, {1.0, 1.0}};

void BM_MillionBounces(benchmark::State& state)
{
    const TableGeometry g = buildTable(0.5, 2.0);
    for (auto _ : state) {
        BilliardState st;
        placeBall(st, g, 1.3, std::cos(1.1));
        for (int i = 0; i < 1000000; ++i)
            bounce(st, g);
        benchmark::DoNotOptimize(st.s);
    }
}

void BM_BirkhoffTo20(benchmark::State& state)
{
    const Case c = kTables[state.range(0)];
    const TableGeometry g = buildTable(c.b, c.rr);
    std::size_t found = 0;
    for (auto _ : state) {
        const OrbitSearchResult r = periodicOrbits(g, 20);
        found = r.orbits.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel("b " + std::to_string(c.b).substr(0, 3) + " rr " + std::to_string(c.rr).substr(0, 3) + ", "
                   + std::to_string(found) + " orbits");
}

void BM_BifurcationCurve200(benchmark::State& state)
{
    std::vector<double> rrs;
    for (int i = 0; i < 200; ++i)
        rrs.push_back(1.2 + 0.01 * i);
    for (auto _ : state) {
        const std::vector<OrbitCurve> curves = continueOrbits(0.5, rrs, 2, 5);
        benchmark::DoNotOptimize(curves.data());
    }
}

BENCHMARK(BM_MillionBounces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BirkhoffTo20)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BifurcationCurve200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    for (int i = 0; i < 4; ++i)
        reporter.printRatio(("Birkhoff to q = 20, table " + std::to_string(i) + " / 1e6 bounces:").c_str(),
                            "BM_BirkhoffTo20/" + std::to_string(i), "BM_MillionBounces", "budget 1 s");
    reporter.printRatio("bifurcation curve, 200 tables / 1e6 bounces:", "BM_BifurcationCurve200", "BM_MillionBounces",
                        "budget 5 s");
    std::printf("seconds: Birkhoff to q = 20 (table 0) %.3f, bifurcation curve %.3f\n",
                reporter.seconds("BM_BirkhoffTo20/0"), reporter.seconds("BM_BifurcationCurve200"));
    return 0;
}
