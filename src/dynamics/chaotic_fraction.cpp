#include "dynamics/chaotic_fraction.h"

#include <cmath>
#include <stdexcept>

namespace {

double radicalInverse(long i, int base)
{
    double value = 0, scale = 1.0 / base;
    for (; i > 0; i /= base, scale /= base)
        value += static_cast<double>(i % base) * scale;
    return value;
}

} // namespace

void checkChaosSettings(const ChaosSettings& s)
{
    if (s.startPoints < 1)
        throw std::invalid_argument("the number of start points must be at least 1");
    if (s.bounces < kLyapunovBatches)
        throw std::invalid_argument("the number of bounces must be at least " + std::to_string(kLyapunovBatches));
    if (s.transient < 0)
        throw std::invalid_argument("the transient must not be negative");
    if (s.cells < 1 || s.cells > 4096)
        throw std::invalid_argument("the cells per side must lie between 1 and 4096");
    if (!std::isfinite(s.threshold))
        throw std::invalid_argument("the threshold must be a finite number");
}

std::vector<PhasePoint> haltonStartPoints(int count)
{
    std::vector<PhasePoint> points;
    // Index 0 is the corner s = 0 with cos(theta) = -1; start at 1.
    for (long i = 1; static_cast<int>(points.size()) < count; ++i) {
        const PhasePoint p{radicalInverse(i, 2), 2.0 * radicalInverse(i, 3) - 1.0};
        if (std::fabs(p.cosTheta) <= 0.98)
            points.push_back(p);
    }
    return points;
}

OrbitChaos orbitChaos(const TableGeometry& g, PhasePoint start, const ChaosSettings& settings, const StopCheck& stop)
{
    OrbitChaos orbit;
    orbit.cells = PhaseCells(settings.cells);
    BilliardState st;
    placeBall(st, g, start.sOverL * g.perimeter(), start.cosTheta);
    const double inverseL = 1.0 / g.perimeter();
    PhaseCells& cells = orbit.cells;
    try {
        orbit.estimate = lyapunovExponent(st, g, settings.bounces, settings.transient, stop,
                                          [&cells, inverseL](const BilliardState& s) { cells.mark(s, inverseL); });
    } catch (const UndefinedExponent& e) {
        orbit.failure = e.what();
    }
    orbit.chaotic = orbit.failure.empty() && !orbit.estimate.stopped && orbit.estimate.lambda > settings.threshold;
    if (!orbit.chaotic)
        orbit.cells = PhaseCells();
    return orbit;
}

ChaosSummary summariseChaos(std::vector<OrbitChaos>& orbits, const ChaosSettings& settings)
{
    ChaosSummary sum;
    PhaseCells chaotic(settings.cells);
    bool anyExponent = false;
    double lambdaSum = 0, varianceSum = 0;
    for (OrbitChaos& o : orbits) {
        if (!o.failure.empty()) {
            ++sum.failedOrbits;
            continue;
        }
        sum.lambdaMax = anyExponent ? std::max(sum.lambdaMax, o.estimate.lambda) : o.estimate.lambda;
        anyExponent = true;
        if (!o.chaotic)
            continue;
        ++sum.chaoticOrbits;
        lambdaSum += o.estimate.lambda;
        varianceSum += o.estimate.stderror * o.estimate.stderror;
        chaotic.add(o.cells);
        o.cells = PhaseCells();
    }
    if (sum.chaoticOrbits > 0) {
        sum.lambdaMean = lambdaSum / sum.chaoticOrbits;
        sum.lambdaStderr = std::sqrt(varianceSum) / sum.chaoticOrbits;
    }
    sum.chaoticFraction = chaotic.fraction();
    return sum;
}

ChaosSummary chaoticFraction(const TableGeometry& g, const ChaosSettings& settings, const StopCheck& stop,
                             bool* stopped)
{
    checkChaosSettings(settings);
    std::vector<OrbitChaos> orbits;
    bool halted = false;
    for (const PhasePoint& p : haltonStartPoints(settings.startPoints)) {
        orbits.push_back(orbitChaos(g, p, settings, stop));
        if (orbits.back().estimate.stopped) {
            halted = true;
            break;
        }
    }
    if (stopped)
        *stopped = halted;
    return summariseChaos(orbits, settings);
}
