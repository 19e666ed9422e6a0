#include "ensemble/chaotic_region.h"

#include "base/constants.h"
#include "base/parallel_for.h"
#include "ensemble/ensemble_chaos.h"
#include "ensemble/phase_counts.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

void checkChaoticRegionSettings(const ChaoticRegionSettings& s)
{
    checkChaosSettings(s.chaos);
    if (s.columns < 2 || s.columns > 4000 || s.rows < 2 || s.rows > 4000)
        throw std::invalid_argument("a grid of " + std::to_string(s.columns) + " x " + std::to_string(s.rows)
                                    + " cells is outside 2 .. 4000 each way");
    if (s.cellBounces < 1)
        throw std::invalid_argument("the bounces marked into the cells must be at least 1");
}

namespace {

// The regular share of the flow's phase space among these orbits, each
// weighted by its mean free path; doubtful orbits on the side asked for.
double weightedRegular(const std::vector<OrbitChaos>& orbits, std::size_t batch, std::size_t batches,
                       int doubtfulAs /* 0: by class, 1: regular, -1: chaotic */)
{
    double regular = 0.0, all = 0.0;
    for (std::size_t i = batch; i < orbits.size(); i += batches) {
        const OrbitChaos& o = orbits[i];
        if (!o.failure.empty())
            continue;
        const bool isRegular = o.doubtful && doubtfulAs != 0 ? doubtfulAs > 0 : !o.chaotic;
        all += o.estimate.meanChord;
        if (isRegular)
            regular += o.estimate.meanChord;
    }
    return all > 0.0 ? regular / all : 0.0;
}

} // namespace

ChaoticRegion chaoticRegion(const TableGeometry& g, const ChaoticRegionSettings& settings, const StopCheck& stop)
{
    checkChaoticRegionSettings(settings);
    const std::vector<FractionStart> starts = fractionStartPoints(settings.chaos.startPoints);
    const std::size_t parts = (starts.size() + kEnsembleStarts - 1) / kEnsembleStarts;
    std::vector<std::vector<OrbitChaos>> pieces(parts);
    ParallelOptions options;
    options.jobs = settings.jobs;
    options.fewer = "threads";
    ChaoticRegion region;
    region.columns = settings.columns;
    region.rows = settings.rows;
    parallelFor(parts, options, [&](std::size_t part, int) {
        const std::size_t from = part * kEnsembleStarts, n = std::min(kEnsembleStarts, starts.size() - from);
        bool stopped = false;
        pieces[part] = chaoticFractionOrbits(g, std::span(starts).subspan(from, n), settings.chaos, stop, &stopped);
        return !(stopped || stopRequested(stop));
    });
    if (stopRequested(stop)) {
        region.stopped = true;
        return region;
    }
    std::vector<OrbitChaos> orbits;
    for (std::vector<OrbitChaos>& p : pieces)
        for (OrbitChaos& o : p)
            orbits.push_back(std::move(o));

    double flights = 0.0;
    std::vector<PhaseStart> chaoticStarts;
    for (std::size_t i = 0; i < orbits.size(); ++i) {
        const OrbitChaos& o = orbits[i];
        if (!o.failure.empty())
            continue;
        ++region.orbits;
        flights += o.estimate.meanChord;
        region.doubtfulOrbits += o.doubtful ? 1 : 0;
        if (o.chaotic) {
            ++region.chaoticOrbits;
            chaoticStarts.push_back({starts[i].sOverL * g.perimeter(), std::acos(starts[i].cosTheta) * 180.0 / kPi});
        }
    }
    if (region.orbits == 0)
        throw std::runtime_error("no start point of this table has a Lyapunov exponent");
    region.meanFlight = flights / region.orbits;
    region.sectionRegular = 1.0 - static_cast<double>(region.chaoticOrbits) / region.orbits;

    const std::size_t batches = kFractionBatches;
    region.regular = weightedRegular(orbits, 0, 1, 0);
    double mean = 0.0, square = 0.0;
    for (std::size_t b = 0; b < batches; ++b) {
        const double share = weightedRegular(orbits, b, batches, 0);
        mean += share / batches;
        square += share * share / batches;
    }
    region.regularStderr = std::sqrt(std::max(0.0, square - mean * mean) / (batches - 1));
    const double n = region.orbits;
    region.regularLow = wilsonInterval(weightedRegular(orbits, 0, 1, -1) * n, n, 1.0).first;
    region.regularHigh = wilsonInterval(weightedRegular(orbits, 0, 1, 1) * n, n, 1.0).second;

    // The cells the chaotic orbits pass through, on the raster's rows from
    // the top turned into rows from cos theta = -1.
    PhaseRaster raster = wholePhasePlane(g, PhaseCoords::cosine, settings.columns, settings.rows);
    region.chaotic.assign(static_cast<std::size_t>(settings.columns) * static_cast<std::size_t>(settings.rows), 0);
    if (!chaoticStarts.empty()) {
        const PhaseCounts counts = densityCounts(g, chaoticStarts, settings.cellBounces, raster, settings.jobs, stop);
        if (counts.stopped) {
            region.stopped = true;
            return region;
        }
        for (int r = 0; r < settings.rows; ++r)
            for (int i = 0; i < settings.columns; ++i)
                region.chaotic[static_cast<std::size_t>(settings.rows - 1 - r) * settings.columns + i]
                    = counts.cells[static_cast<std::size_t>(r) * settings.columns + i] > 0 ? 1 : 0;
    }
    return region;
}
