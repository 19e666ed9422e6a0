#include "quantum/regular_states.h"

#include "quantum/eigenstate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The circle's levels between k = 30 and 36, both classes, with the order m
// of each (the J_m that vanishes at k R).
struct CircleState {
    Level level;
    double p = 0.0; // m / (k R): where its chords' tangential momentum lies
};

std::vector<CircleState> circleStates(const QuantumTable& table)
{
    SpectrumRequest request;
    request.kMin = 30.0;
    request.kMax = 36.0;
    request.jobs = 2;
    const double R = table.geometry.R;
    std::vector<CircleState> states;
    for (const Level& level : computeSpectrum(table, request).levels) {
        int order = -1;
        for (int m = 0; m < level.k * R; ++m)
            if (std::fabs(std::cyl_bessel_j(m, level.k * R)) < 1e-7)
                order = m;
        EXPECT_GE(order, 0) << level.k;
        states.push_back({level, order / (level.k * R)});
    }
    return states;
}

// A region made up in the test: chaotic wherever |cos theta| < 1/2.
ChaoticRegion band(int columns, int rows)
{
    ChaoticRegion r;
    r.columns = columns;
    r.rows = rows;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            r.chaotic.push_back(std::fabs(-1.0 + (j + 0.5) * 2.0 / rows) < 0.5 ? 1 : 0);
    return r;
}

// The circle's states sit on the tori cos theta = +-m/(kR): against a band
// of "chaotic" cells each overlap takes the sign of its torus, and the
// states of a window of k, spread over m as the semiclassical count says
// (density sqrt(1 - p^2) in p = m/(kR)), give a flat average once the Husimi
// weight is divided out: the weight is what quantum ergodicity predicts.
TEST(RegularStates, CircleStatesLieOnTheirToriAndTheWeightFlattensTheirMean)
{
    const QuantumTable table = quantumTable(0.6, 1.0);
    const std::vector<CircleState> states = circleStates(table);
    ASSERT_GT(states.size(), 120u);
    const int columns = 120, rows = 80;
    const ChaoticRegion region = band(columns, rows);
    std::vector<double> mean(rows, 0.0);
    for (const CircleState& st : states) {
        const double m = chaoticOverlap(table, st.level, region);
        if (std::fabs(st.p - 0.5) > 0.3)
            EXPECT_GT(std::fabs(m), 0.5) << st.level.k;
        if (std::fabs(st.p - 0.5) > 0.2)
            EXPECT_EQ(m > 0.0, st.p < 0.5) << "k " << st.level.k << " p " << st.p << " M " << m;
        const Husimi h = husimi(table, boundaryFunction(table, st.level), columns, rows);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
                mean[j] += h.values[std::size_t(j * columns + i)] / husimiWeight(-1.0 + (j + 0.5) * 2.0 / rows);
    }
    double inner = 0.0, outer = 0.0;
    int innerRows = 0, outerRows = 0;
    for (int j = 0; j < rows; ++j) {
        const double p = std::fabs(-1.0 + (j + 0.5) * 2.0 / rows);
        if (p < 0.4) {
            inner += mean[j];
            ++innerRows;
        } else if (p > 0.5 && p < 0.8) {
            outer += mean[j];
            ++outerRows;
        }
    }
    // Without the weight the ratio would be about 1.3.
    EXPECT_NEAR((inner / innerRows) / (outer / outerRows), 1.0, 0.08);
}

TEST(RegularStates, ShareAndItsIntervalAtTheEdges)
{
    const std::vector<double> regular(40, -0.9), chaotic(40, 0.9), some{-0.2, 0.3, 0.9, -0.9};
    const RegularShare all = regularShare(regular), none = regularShare(chaotic), half = regularShare(some);
    EXPECT_EQ(all.share, 1.0);
    EXPECT_EQ(all.high, 1.0);
    EXPECT_LT(all.low, 0.99);
    EXPECT_EQ(none.share, 0.0);
    EXPECT_GT(none.high, 0.01);
    EXPECT_EQ(half.share, 0.5);
    EXPECT_EQ(half.mixedShare, 0.5);
}

} // namespace
