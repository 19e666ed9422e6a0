#pragma once

// How much of a table's phase space is chaotic: the cells visited by those of
// a fixed set of start points whose Lyapunov exponent exceeds a threshold.

#include "dynamics/box_counting.h"
#include "dynamics/long_loop.h"
#include "dynamics/lyapunov_exponent.h"
#include "geometry/table_geometry.h"

#include <string>
#include <vector>

struct ChaosSettings {
    int startPoints = 8;
    long bounces = 200000;
    long transient = kDefaultLyapunovTransient;
    int cells = 100;
    double threshold = 0.01; // per bounce
};

// Throws std::invalid_argument naming the first setting out of range.
void checkChaosSettings(const ChaosSettings& settings);

// A phase point in the coordinates of equal invariant measure.
struct PhasePoint {
    double sOverL = 0;
    double cosTheta = 0;
};

// The same points for every table: the Halton sequence in bases 2 and 3 over
// s/L and cos(theta), leaving out |cos theta| > 0.98, where orbits creep
// along the wall and say little about the table.
std::vector<PhasePoint> haltonStartPoints(int count);

struct OrbitChaos {
    LyapunovEstimate estimate;
    PhaseCells cells;       // kept only for a chaotic orbit
    bool chaotic = false;
    std::string failure;    // why the orbit has no exponent (a grazing hit); empty otherwise
};

// One start point's exponent, with the cells its orbit visits.
OrbitChaos orbitChaos(const TableGeometry& g, PhasePoint start, const ChaosSettings& settings,
                      const StopCheck& stop = {});

struct ChaosSummary {
    double lambdaMax = 0;    // over the start points with an exponent
    double lambdaMean = 0;   // over the chaotic ones, 0 when none
    double lambdaStderr = 0; // of that mean, from the orbits' own errors
    int chaoticOrbits = 0;
    double chaoticFraction = 0;
    int failedOrbits = 0;
};

// Joins the orbits of one table; the cells of the chaotic ones are moved out.
ChaosSummary summariseChaos(std::vector<OrbitChaos>& orbits, const ChaosSettings& settings);

// All start points of one table, one after the other. `stopped` tells a stop
// check that ended it early; the summary is then meaningless.
ChaosSummary chaoticFraction(const TableGeometry& g, const ChaosSettings& settings, const StopCheck& stop = {},
                             bool* stopped = nullptr);
