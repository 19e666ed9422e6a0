#pragma once

// Where a table's chaos lives on the bounce map's section, and how much of
// the billiard's phase space it fills: what a quantum state is held against.

#include "base/long_loop.h"
#include "dynamics/chaotic_fraction.h"
#include "geometry/table_geometry.h"

#include <cstdint>
#include <vector>

struct ChaoticRegion {
    // Cells of the section in the coordinates of equal invariant measure:
    // column i holds s in [i, i + 1) L / columns, row j cos theta in
    // -1 + [j, j + 1) 2 / rows (row 0 at cos theta = -1).
    int columns = 0, rows = 0;
    std::vector<std::uint8_t> chaotic; // [j * columns + i]: 1 where a chaotic orbit passes

    int orbits = 0, chaoticOrbits = 0, doubtfulOrbits = 0; // orbits with an exponent
    // Share of the start points whose orbit is regular: the section's
    // measure, 1 - the atlas's chaotic fraction.
    double sectionRegular = 0.0;
    // The regular share of the phase space of the flow (Liouville): each
    // start point weighted by its orbit's mean free path, since a section
    // cell carries phase-space volume in proportion to the flight from it
    // (Santalo). Its error from the spread between batches of start points;
    // low and high count the doubtful orbits chaotic, then regular, and
    // widen by the count's Wilson interval, so they stay open at 0 and 1.
    double regular = 0.0, regularStderr = 0.0, regularLow = 0.0, regularHigh = 0.0;
    // Mean over the start points of their orbits' mean free path: pi A / L
    // when the start points fill the section evenly.
    double meanFlight = 0.0;
    bool stopped = false;
};

struct ChaoticRegionSettings {
    ChaosSettings chaos{1024, 20000, kDefaultLyapunovTransient, 0.003};
    int columns = 200, rows = 100;
    long cellBounces = 20000; // hits of each chaotic orbit marked into the cells
    int jobs = 1;
};

// Throws std::invalid_argument naming the first setting out of range.
void checkChaoticRegionSettings(const ChaoticRegionSettings& settings);

// The same cells and shares for every job count: the start points are the
// atlas's, each orbit classified as the atlas does.
ChaoticRegion chaoticRegion(const TableGeometry& g, const ChaoticRegionSettings& settings, const StopCheck& stop = {});
