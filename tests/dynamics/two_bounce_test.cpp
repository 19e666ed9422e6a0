#include "dynamics/lyapunov_exponent.h"
#include "dynamics/two_bounce.h"
#include "table_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

// The resonator rule for two mirrors of radii R1, R2 a distance l apart.
double resonatorTrace(double l, double R1, double R2) { return 4 * (1 - l / R1) * (1 - l / R2) - 2; }

// Two bounces from the orbit's start come back to it.
void expectClosed(const TableGeometry& g, const TwoBounceOrbit& o)
{
    BilliardState st;
    placeBall(st, g, o.s, 0.0);
    const double x = st.x, y = st.y, vx = st.vx, vy = st.vy;
    bounceOrThrow(st, g);
    bounceOrThrow(st, g);
    EXPECT_NEAR(st.x, x, 1e-9);
    EXPECT_NEAR(st.y, y, 1e-9);
    EXPECT_NEAR(st.vx, vx, 1e-9);
    EXPECT_NEAR(st.vy, vy, 1e-9);
}

TEST(TwoBounce, TracesFollowTheResonatorRule)
{
    int onSides = 0, onBottom = 0;
    for (double b = 0.3; b <= 1.0001; b += 0.1)
        for (double rr : {1.0, 1.5, 2.0, 3.0, 5.0, 8.0, 12.0}) {
            const Table t(std::min(b, 1.0), rr);
            const TableGeometry& g = t.g;
            SCOPED_TRACE("b " + std::to_string(g.b) + " rr " + std::to_string(rr));

            // Vertical: the middles of the top and the bottom arcs.
            const double lv = (g.y1 + g.r) - (g.y3 - g.R);
            const TwoBounceOrbit v = verticalTwoBounce(g);
            const double tv = resonatorTrace(lv, g.r, g.R);
            EXPECT_NEAR(v.chord, lv, 1e-9 * lv);
            EXPECT_NEAR(v.trace, tv, 1e-9 * std::max(1.0, std::fabs(tv)));
            expectClosed(g, v);

            // Horizontal: where the wall's normal is horizontal, at the height
            // of the side arcs' centres or else of the bottom arc's.
            const TwoBounceOrbit h = horizontalTwoBounce(g);
            if (std::fabs(rr - 2 / (1 - g.b)) < 1e-9) {
                // The swap line, where the chord joins the bottom corners.
                EXPECT_TRUE(std::isnan(h.trace));
                continue;
            }
            const bool sides = g.y2 >= g.yBottom() && g.y2 <= g.yTop();
            (sides ? onSides : onBottom)++;
            const double lh = sides ? 2 * (g.R8 - g.x2) : 2 * g.R;
            const double radius = sides ? g.R8 : g.R;
            const double th = resonatorTrace(lh, radius, radius);
            EXPECT_NEAR(h.chord, lh, 1e-9 * lh);
            EXPECT_NEAR(h.trace, th, 1e-9 * std::max(1.0, std::fabs(th)));
            expectClosed(g, h);
        }
    // Both kinds of horizontal orbit were met.
    EXPECT_GT(onSides, 0);
    EXPECT_GT(onBottom, 0);
}

TEST(TwoBounce, HorizontalChordThroughTheCornersHasNoTrace)
{
    // On rr = 2 / (1 - b) the side arcs' centres lie at the bottom corners'
    // height, so the chord joins corner3 and corner4, where the curvature
    // jumps. One rule on the line, whichever way its tables round.
    for (double b : {0.5, 0.6, 0.75, 0.8, 0.9}) {
        const double rr = 2 / (1 - b);
        const Table on(b, rr);
        ASSERT_NEAR(on.g.y2, on.g.yBottom(), 1e-12) << b;
        EXPECT_TRUE(std::isnan(horizontalTwoBounce(on.g).trace)) << b;
        // Just off it the orbit is an ordinary one again, on either side.
        for (double off : {-1e-6, 1e-6}) {
            const TwoBounceOrbit near = horizontalTwoBounce(Table(b, rr * (1 + off)).g);
            EXPECT_FALSE(std::isnan(near.trace)) << b << " " << off;
        }
    }
}

} // namespace
