#include "dynamics/lyapunov_exponent.h"

#include "dynamics/boundary.h"

void placeBall(BilliardState& st, const TableGeometry& g, double s, double cosTheta)
{
    st = BilliardState{};
    // bounce() reflects at the arc of the last hit; a fresh ball has none yet.
    st.arcIndex = 1;
    st.s0 = s;
    st.cosTheta = cosTheta;
    boundaryPoint(st, g, cosTheta, s);
}

LyapunovEstimate lyapunovExponent(BilliardState& st, const TableGeometry& g, long bounces, long transient,
                                  const StopCheck& stop)
{
    return lyapunovExponent(st, g, bounces, transient, stop, [](const BilliardState&) {});
}
