#include "ensemble/chaotic_region.h"

#include "geometry/table_geometry.h"
#include "green_area.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPiHere = 3.141592653589793;


ChaoticRegionSettings quick(int jobs)
{
    ChaoticRegionSettings s;
    s.chaos.startPoints = 512;
    s.chaos.bounces = 8000;
    s.columns = 120;
    s.rows = 60;
    s.cellBounces = 4000;
    s.jobs = jobs;
    return s;
}

// Santalo: start points even in the invariant measure fly pi A / L on
// average, whatever the dynamics; and the circle has no chaos to map.
TEST(ChaoticRegion, MeanFlightIsSantalosAndTheCircleIsAllRegular)
{
    for (const auto& [b, rr] : {std::pair{0.6, 1.0}, std::pair{0.6, 1.8}, std::pair{1.0, 1.5}}) {
        const TableGeometry g = buildTable(b, rr);
        const ChaoticRegion r = chaoticRegion(g, quick(2));
        const double santalo = kPiHere * greenArea(g) / g.perimeter();
        EXPECT_NEAR(r.meanFlight / santalo, 1.0, 0.01) << b << ", " << rr;
        EXPECT_LE(r.regularLow, r.regular);
        EXPECT_GE(r.regularHigh, r.regular);
        if (rr == 1.0) {
            EXPECT_EQ(r.chaoticOrbits, 0);
            EXPECT_EQ(r.regular, 1.0);
            EXPECT_LT(r.regularLow, 1.0); // the interval stays open at the edge
            for (std::uint8_t c : r.chaotic)
                EXPECT_EQ(c, 0);
        } else {
            EXPECT_GT(r.chaoticOrbits, 0);
        }
    }
}

// Time reversal maps an orbit at cos theta onto one at -cos theta, so the
// chaotic cells are nearly mirror images; and the cells and shares are the
// same bytes on one thread as on two.
TEST(ChaoticRegion, CellsAreTimeReversalSymmetricAndThreadFree)
{
    const TableGeometry g = buildTable(0.6, 1.8);
    const ChaoticRegion one = chaoticRegion(g, quick(1)), two = chaoticRegion(g, quick(2));
    EXPECT_EQ(one.chaotic, two.chaotic);
    EXPECT_EQ(one.regular, two.regular);
    EXPECT_EQ(one.regularStderr, two.regularStderr);
    int chaotic = 0, unmatched = 0;
    for (int j = 0; j < one.rows; ++j)
        for (int i = 0; i < one.columns; ++i) {
            const bool c = one.chaotic[std::size_t(j * one.columns + i)];
            chaotic += c;
            unmatched += c != bool(one.chaotic[std::size_t((one.rows - 1 - j) * one.columns + i)]);
        }
    EXPECT_GT(chaotic, one.rows * one.columns / 2);
    EXPECT_LT(unmatched, chaotic / 50);
}

} // namespace
