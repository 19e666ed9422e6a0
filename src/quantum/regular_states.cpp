#include "quantum/regular_states.h"

#include "base/parallel_for.h"
#include "quantum/eigenstate.h"

#include <algorithm>
#include <cmath>
#include <tuple>

double husimiWeight(double cosTheta)
{
    return std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
}

double chaoticOverlap(const QuantumTable& table, const Level& level, const ChaoticRegion& region)
{
    const Husimi h = husimi(table, boundaryFunction(table, level), region.columns, region.rows);
    double signed_ = 0.0, all = 0.0;
    for (int j = 0; j < region.rows; ++j) {
        const double weight = husimiWeight(-1.0 + (j + 0.5) * 2.0 / region.rows);
        for (int i = 0; i < region.columns; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * static_cast<std::size_t>(region.columns)
                                  + static_cast<std::size_t>(i);
            const double v = h.values[c] / weight;
            all += v;
            signed_ += region.chaotic[c] ? v : -v;
        }
    }
    return all > 0.0 ? signed_ / all : 0.0;
}

std::vector<double> chaoticOverlaps(const QuantumTable& table, const std::vector<Level>& levels,
                                    const ChaoticRegion& region, int jobs, const StopCheck& stop)
{
    std::vector<double> overlaps(levels.size());
    ParallelOptions options;
    options.jobs = jobs;
    options.fewer = "threads";
    parallelFor(levels.size(), options, [&](std::size_t i, int) {
        if (stopRequested(stop))
            return false;
        overlaps[i] = chaoticOverlap(table, levels[i], region);
        return true;
    });
    if (stopRequested(stop))
        overlaps.clear();
    return overlaps;
}

RegularShare regularShare(std::span<const double> overlaps)
{
    RegularShare r;
    r.states = static_cast<int>(overlaps.size());
    for (double m : overlaps) {
        r.regular += regularState(m) ? 1 : 0;
        r.mixed += std::fabs(m) < kMixedOverlap ? 1 : 0;
    }
    if (r.states == 0)
        return r;
    const double n = r.states;
    r.share = r.regular / n;
    r.stderror = std::sqrt(r.share * (1.0 - r.share) / n);
    std::tie(r.low, r.high) = wilsonInterval(r.regular, n, 1.0);
    r.mixedShare = r.mixed / n;
    return r;
}

StateClassification classifyStates(const QuantumTable& table, const std::vector<Level>& levels,
                                   const ChaoticRegionSettings& settings, const StopCheck& stop)
{
    StateClassification c;
    c.region = chaoticRegion(table.geometry, settings, stop);
    if (!c.region.stopped)
        c.overlaps = chaoticOverlaps(table, levels, c.region, settings.jobs, stop);
    if (c.region.stopped || c.overlaps.size() != levels.size()) {
        c.stopped = true;
        c.overlaps.clear();
        return c;
    }
    std::vector<double> even, odd;
    for (std::size_t i = 0; i < levels.size(); ++i)
        (levels[i].parity == Parity::Even ? even : odd).push_back(c.overlaps[i]);
    c.even = regularShare(even);
    c.odd = regularShare(odd);
    return c;
}
