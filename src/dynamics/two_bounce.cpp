#include "dynamics/two_bounce.h"

#include "dynamics/lyapunov_exponent.h"
#include "dynamics/orbit_analysis.h"

namespace {

TwoBounceOrbit twoBounceFrom(const TableGeometry& g, double s)
{
    BilliardState st;
    placeBall(st, g, s, 0.0);
    TwoBounceOrbit orbit;
    orbit.s = s;
    const Monodromy mono = monodromyOver(st, g, 2);
    orbit.chord = st.flight;
    orbit.trace = mono.m.m11 + mono.m.m22;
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
    if (g.y2 >= g.yBottom() && g.y2 <= g.yTop())
        return twoBounceFrom(g, g.sEnd1 + (g.sideHalfAngle + g.legTilt) * g.R8);
    // Lower: the bottom arc is more than a half circle and y = y3 on it lies
    // (bottomHalfAngle - pi/2) * R past corner3.
    return twoBounceFrom(g, g.sEnd2 + (g.bottomHalfAngle - kPi / 2) * g.R);
}
