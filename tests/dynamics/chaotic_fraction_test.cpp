#include "dynamics/box_counting.h"
#include "dynamics/chaotic_fraction.h"
#include "dynamics/mean_free_path.h"
#include "green_area.h"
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
        s.startPoints = 64;
        const ChaosSummary c = chaoticFraction(t.g, s);
        EXPECT_EQ(c.chaoticOrbits, 0);
        EXPECT_EQ(c.chaoticFraction, 0.0);
        EXPECT_EQ(c.chaoticFractionStderr, 0.0);
        EXPECT_EQ(c.lambdaMean, 0.0);
        EXPECT_EQ(c.ksEntropy, 0.0);
        EXPECT_LT(std::fabs(c.lambdaMax), 2e-3);
    }
}

TEST(ChaoticFraction, StartPointsCoverTheWholePlaneInBatches)
{
    const std::vector<FractionStart> points = fractionStartPoints(256);
    ASSERT_EQ(points.size(), 256u);
    int quadrant[2][2] = {};
    int glancing = 0;
    for (const FractionStart& p : points) {
        EXPECT_GE(p.sOverL, 0);
        EXPECT_LT(p.sOverL, 1);
        EXPECT_GE(p.cosTheta, -1);
        EXPECT_LT(p.cosTheta, 1);
        glancing += std::fabs(p.cosTheta) > 0.9;
        ++quadrant[p.sOverL >= 0.5][p.cosTheta >= 0];
    }
    // Even in the measure: a quarter in each quadrant, a tenth in the glancing strips.
    for (auto& row : quadrant)
        for (int n : row)
            EXPECT_NEAR(n, 64, 6);
    EXPECT_NEAR(glancing, 25.6, 6);
    // Each batch alone is spread as evenly.
    for (int batch = 0; batch < kFractionBatches; ++batch) {
        int left = 0;
        for (std::size_t k = std::size_t(batch); k < points.size(); k += kFractionBatches)
            left += points[k].sOverL < 0.5;
        EXPECT_NEAR(left, 16, 2) << batch;
    }
    // The first points are the first of any longer set.
    const std::vector<FractionStart> fewer = fractionStartPoints(16);
    for (std::size_t i = 0; i < fewer.size(); ++i) {
        EXPECT_EQ(fewer[i].sOverL, points[i].sOverL);
        EXPECT_EQ(fewer[i].cosTheta, points[i].cosTheta);
    }
}

TEST(ChaoticFraction, SettingsOutOfRangeAreRefused)
{
    Table t(0.5, 2.0);
    ChaosSettings base;
    base.bounces = 1000;
    auto with = [&](auto change) {
        ChaosSettings s = base;
        change(s);
        return s;
    };
    for (const ChaosSettings& s : {with([](ChaosSettings& s) { s.startPoints = 0; }),
                                   with([](ChaosSettings& s) { s.startPoints = 2 * kFractionBatches - 1; }),
                                   with([](ChaosSettings& s) { s.bounces = 19; }),
                                   with([](ChaosSettings& s) { s.transient = -1; }),
                                   with([](ChaosSettings& s) { s.threshold = -1; }),
                                   with([](ChaosSettings& s) { s.threshold = INFINITY; }),
                                   with([](ChaosSettings& s) { s.threshold = NAN; })})
        EXPECT_THROW(chaoticFraction(t.g, s), std::invalid_argument);
}


TEST(ChaoticFraction, PerLengthExponentAndEntropyOnAFullyChaoticTable)
{
    // The circle's area is pi R^2; every other table's agrees with Green's theorem.
    const Table circle(0.5, 1.0);
    EXPECT_NEAR(tableArea(circle.g), kPi * circle.g.R * circle.g.R, 1e-12);
    for (auto [b, rr] : {std::pair{0.5, 12.0}, {1.0, 1.25}, {0.3, 8.0}, {0.9, 100.0}})
        EXPECT_NEAR(tableArea(Table(b, rr).g), greenArea(Table(b, rr).g), 1e-8) << b << " " << rr;

    // b = 0.5, rr = 12: no regular island is left.
    const Table t(0.5, 12.0);
    ChaosSettings s;
    s.startPoints = 64;
    const ChaosSummary c = chaoticFraction(t.g, s);
    ASSERT_EQ(c.chaoticFraction, 1.0);
    EXPECT_EQ(c.failedOrbits, 0);
    // An ergodic orbit's mean flight is the mean free path pi A / L.
    const double meanFreePath = kPi * greenArea(t.g) / t.g.perimeter();
    const double perLengthError = 3 * c.lambdaStderr / meanFreePath + 0.01 * c.lambdaPerLength;
    EXPECT_NEAR(c.lambdaPerLength, c.lambdaMean / meanFreePath, perLengthError);
    // Pesin: the fraction times the exponent; Abramov: per length, over pi A / L.
    EXPECT_DOUBLE_EQ(c.ksEntropy, c.chaoticFraction * c.lambdaMean);
    EXPECT_NEAR(c.ksEntropyPerLength, c.ksEntropy / meanFreePath, 1e-9 * c.ksEntropy);
    EXPECT_NEAR(c.ksEntropyPerLength, c.lambdaPerLength, perLengthError);
}

} // namespace
