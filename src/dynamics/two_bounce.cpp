#include "dynamics/two_bounce.h"

#include "dynamics/lyapunov_exponent.h"
#include "dynamics/orbit_analysis.h"

#include <cmath>
#include <limits>

namespace {

TwoBounceOrbit twoBounceFrom(const TableGeometry& g, double s)
{
    BilliardState st;
    placeBall(st, g, s, 0.0);
    TwoBounceOrbit orbit;
    orbit.s = s;
    MonodromyMatrix m;
    for (int& arc : orbit.arcs) {
        bounceOrThrow(st, g);
        arc = st.arcIndex;
        applyStep(m, st.flight, st.hitRadius, st.theta);
    }
    orbit.chord = st.flight;
    orbit.trace = m.m11 + m.m22;
    return orbit;
}

} // namespace

TwoBounceOrbit verticalTwoBounce(const TableGeometry& g)
{
    // The top arc's middle is s = delta * r from corner1.
    return twoBounceFrom(g, g.delta * g.r);
}

TwoBounceOrbit horizontalTwoBounce(const TableGeometry& g)
{
    // On the left arc, y = y2 lies (sideHalfAngle + legTilt) * R8 past its start.
    // Else the bottom arc is more than a half circle and y = y3 on it lies
    // (bottomHalfAngle - pi/2) * R past corner3.
    // On the swap line the chord joins the bottom corners, where the
    // curvature jumps: the trace from the side arcs' regime and the one from
    // the bottom arc's (2, a diameter) differ, and neither is the table's.
    // Tables that close to the line, on either side of a rounding, get none.
    if (std::fabs(g.y2 - g.yBottom()) <= kSwapLineTolerance) {
        TwoBounceOrbit orbit = twoBounceFrom(g, g.sEnd1 + (g.sideHalfAngle + g.legTilt) * g.R8);
        orbit.trace = std::numeric_limits<double>::quiet_NaN();
        return orbit;
    }
    const bool onSides = g.y2 >= g.yBottom() && g.y2 <= g.yTop();
    TwoBounceOrbit orbit = onSides ? twoBounceFrom(g, g.sEnd1 + (g.sideHalfAngle + g.legTilt) * g.R8)
                                   : twoBounceFrom(g, g.sEnd2 + (g.bottomHalfAngle - kPi / 2) * g.R);
    // Mirror images hit mirror arcs. Where they do not, the chord runs
    // through the bottom corners, where the curvature jumps: neighbours on
    // either side see another step matrix, and the trace means nothing.
    constexpr int mirror[5] = {0, 1, 4, 3, 2};
    if (mirror[orbit.arcs[0]] != orbit.arcs[1])
        orbit.trace = std::numeric_limits<double>::quiet_NaN();
    return orbit;
}
