#include "dynamics/chaotic_fraction.h"
#include "table_fixture.h"

#include <cmath>

namespace {

TEST(BoxCounting, CircleOrbitFillsOneRowOfCells)
{
    // A chord of the circle keeps cos(theta): an irrational rotation visits
    // every column of that one row and nothing else.
    Table t(0.5, 1.0);
    const int c = 50;
    PhaseCells cells(c);
    placeBall(t.st, t.g, 0.3, std::cos(1.0));
    const double inverseL = 1.0 / t.g.perimeter();
    for (int i = 0; i < 20000; ++i) {
        bounceOrThrow(t.st, t.g);
        cells.mark(t.st, inverseL);
    }
    EXPECT_EQ(cells.count(), c);
    EXPECT_DOUBLE_EQ(cells.fraction(), 1.0 / c);
    // The ends of the ranges stay inside the grid.
    PhaseCells edges(c);
    for (auto [u, p] : {std::pair{0.0, -1.0}, {1.0, 1.0}, {-1e-17, 0.0}, {0.999999, 1.0 + 1e-16}})
        edges.mark(u, p);
    EXPECT_EQ(edges.count(), 3);
}

TEST(ChaoticFraction, CircleHasNoChaos)
{
    for (double b : {0.5, 1.0}) {
        Table t(b, 1.0);
        ChaosSettings s;
        s.bounces = 100000;
        const ChaosSummary c = chaoticFraction(t.g, s);
        EXPECT_EQ(c.chaoticOrbits, 0);
        EXPECT_EQ(c.chaoticFraction, 0.0);
        EXPECT_EQ(c.lambdaMean, 0.0);
        EXPECT_LT(std::fabs(c.lambdaMax), 2e-3);
    }
}

TEST(ChaoticFraction, ConvergesWithTheOrbitLength)
{
    // b = 1, rr = 2 is mixed: a chaotic sea with regular islands.
    Table t(1.0, 2.0);
    ChaosSettings s;
    const ChaosSummary once = chaoticFraction(t.g, s);
    s.bounces *= 2;
    const ChaosSummary twice = chaoticFraction(t.g, s);
    ASSERT_GT(once.chaoticOrbits, 0);
    EXPECT_GT(once.chaoticFraction, 0.3);
    EXPECT_LT(once.chaoticFraction, 0.95);
    EXPECT_LT(std::fabs(twice.chaoticFraction - once.chaoticFraction), 0.02 * once.chaoticFraction);
    // The mean is over the chaotic orbits only, and no larger than the largest.
    EXPECT_GT(once.lambdaMean, s.threshold);
    EXPECT_LE(once.lambdaMean, once.lambdaMax);
    EXPECT_GT(once.lambdaStderr, 0);
}

TEST(ChaoticFraction, StartPointsCoverThePlaneAwayFromGrazing)
{
    const std::vector<PhasePoint> points = haltonStartPoints(64);
    ASSERT_EQ(points.size(), 64u);
    int quadrant[2][2] = {};
    for (const PhasePoint& p : points) {
        EXPECT_GE(p.sOverL, 0);
        EXPECT_LT(p.sOverL, 1);
        EXPECT_LE(std::fabs(p.cosTheta), 0.98);
        ++quadrant[p.sOverL >= 0.5][p.cosTheta >= 0];
    }
    // A low-discrepancy set puts close to a quarter in each quadrant.
    for (auto& row : quadrant)
        for (int n : row)
            EXPECT_NEAR(n, 16, 3);
    // The first points are the first of any longer set.
    const std::vector<PhasePoint> fewer = haltonStartPoints(8);
    for (std::size_t i = 0; i < fewer.size(); ++i)
        EXPECT_EQ(fewer[i].sOverL, points[i].sOverL);
}

TEST(ChaoticFraction, SettingsOutOfRangeAreRefused)
{
    Table t(0.5, 2.0);
    struct Case {
        ChaosSettings s;
    };
    ChaosSettings base;
    base.bounces = 1000;
    auto with = [&](auto change) {
        ChaosSettings s = base;
        change(s);
        return s;
    };
    for (const ChaosSettings& s : {with([](ChaosSettings& s) { s.startPoints = 0; }),
                                   with([](ChaosSettings& s) { s.bounces = 19; }),
                                   with([](ChaosSettings& s) { s.cells = 0; }),
                                   with([](ChaosSettings& s) { s.transient = -1; }),
                                   with([](ChaosSettings& s) { s.threshold = NAN; })})
        EXPECT_THROW(chaoticFraction(t.g, s), std::invalid_argument);
}

} // namespace
