#include "orbits/continuation.h"

#include <cmath>

double sameArcPosition(const BoundaryCurve& from, const BoundaryCurve& to, double s)
{
    s = from.wrap(s);
    int k = 0;
    while (k < 3 && s >= from.arcs[k].sEnd)
        ++k;
    const CurveArc &a = from.arcs[k], &b = to.arcs[k];
    const double fraction = (s - a.sStart) / (a.sEnd - a.sStart);
    return b.sStart + fraction * (b.sEnd - b.sStart);
}

std::vector<OrbitCurve> continueOrbits(double b, const std::vector<double>& rrs, int p, int q, const StopCheck& stop,
                                       bool* stopped)
{
    std::vector<OrbitCurve> curves;
    if (stopped)
        *stopped = false;
    for (OrbitKind kind : {OrbitKind::maximum, OrbitKind::minimax})
        curves.push_back({p, q, kind, {}});
    BoundaryCurve last;
    // The stop is looked at before each table, the first one too.
    const long long count = static_cast<long long>(rrs.size());
    const bool halted = (count > 0 && stopRequested(stop)) || runLongLoop(count, stop, [&](long long n) {
        const TableGeometry g = buildTable(b, rrs[n]);
        const BoundaryCurve curve = boundaryCurve(g);
        std::vector<ClosedOrbit> fresh;
        bool freshDone = false;
        for (OrbitCurve& c : curves) {
            ContinuedOrbit point;
            point.rr = rrs[n];
            const ContinuedOrbit* before = c.points.empty() ? nullptr : &c.points.back();
            if (before && before->found) {
                std::vector<PhasePoint> guess = before->orbit.points;
                for (PhasePoint& z : guess)
                    z.s = sameArcPosition(last, curve, z.s);
                if (polishOrbit(g, curve, guess)) {
                    point.orbit = measureOrbit(g, curve, guess, c.start);
                    point.found = point.orbit.winding == p;
                }
            }
            if (!point.found) {
                if (!freshDone) {
                    fresh = birkhoffOrbits(g, p, q);
                    freshDone = true;
                }
                for (const ClosedOrbit& o : fresh)
                    if (o.kind == c.start) {
                        point.orbit = o;
                        point.found = true;
                        point.restarted = before != nullptr;
                    }
            }
            c.points.push_back(point);
        }
        last = curve;
        return true;
    }, 1) < count;
    if (stopped)
        *stopped = halted;
    return curves;
}
