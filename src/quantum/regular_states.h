#pragma once

// Regular or chaotic: each state's Husimi function held against the cells
// that the table's chaotic orbits visit (Percival's picture), and the
// regular share of a run of states against the classical one.

#include "base/long_loop.h"
#include "ensemble/chaotic_region.h"
#include "quantum/levels.h"

#include <span>
#include <vector>

// The Husimi function of an evenly spread state (quantum ergodicity for
// boundary functions) is not flat in (s, cos theta) but goes as
// sqrt(1 - cos^2 theta); the overlap divides it out, so that such a state
// weighs every cell by its invariant measure alone. Rows of a grid of
// `rows` keep at least the weight of their centre.
double husimiWeight(double cosTheta);

// M = sum H A / sum H over the region's cells, H the state's Husimi function
// divided by husimiWeight, A = +1 on a chaotic cell and -1 on the rest:
// +1 for a state wholly on the chaotic cells, -1 for one wholly off them.
double chaoticOverlap(const QuantumTable& table, const Level& level, const ChaoticRegion& region);

// Every level's M, spread over `jobs` threads, in the levels' order; empty
// when stopped.
std::vector<double> chaoticOverlaps(const QuantumTable& table, const std::vector<Level>& levels,
                                    const ChaoticRegion& region, int jobs, const StopCheck& stop = {});

// A state is regular when M < 0, chaotic when M > 0; mixed, whichever its
// sign, when |M| < kMixedOverlap.
inline constexpr double kMixedOverlap = 0.5;
inline bool regularState(double overlap) { return overlap < 0.0; }

struct RegularShare {
    int states = 0, regular = 0, mixed = 0;
    double share = 0.0;        // regular / states
    double stderror = 0.0;     // binomial, sqrt(share (1 - share) / states)
    double low = 0.0, high = 0.0; // Wilson interval at one standard deviation: open at 0 and 1
    double mixedShare = 0.0;
};
RegularShare regularShare(std::span<const double> overlaps);

// The levels classified against their table's chaotic region: what the
// spectrum's front ends report.
struct StateClassification {
    ChaoticRegion region;
    std::vector<double> overlaps; // M per level, in the levels' order
    RegularShare even, odd;
    bool stopped = false;
};
StateClassification classifyStates(const QuantumTable& table, const std::vector<Level>& levels,
                                   const ChaoticRegionSettings& settings, const StopCheck& stop = {});
