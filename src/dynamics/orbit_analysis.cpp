#include "dynamics/orbit_analysis.h"

#include "dynamics/boundary.h"
#include "numbers/conversion.h"
#include "numbers/number_text.h"

#include <algorithm>
#include <vector>

double toleranceFromPosition(int trackBarPosition)
{
    return -static_cast<double>(trackBarPosition) * 0.001;
}

int returnCount(BilliardState& st, const TableGeometry& g, const BallState& start, double tolerance)
{
    int count = 0;
    for (;;) {
        bounceOrThrow(st, g);
        ++count;
        if (std::fabs(st.x - start.x) < tolerance && std::fabs(st.y - start.y) < tolerance
            && std::fabs(st.vx - start.vx) < tolerance && std::fabs(st.vy - start.vy) < tolerance)
            return count;
        if (count >= kReturnSearchLimit)
            return count;
    }
}

int periodFromCounts(int c1, int c2, int c3)
{
    // A search that ran out found no return, so its count says nothing about
    // the period: with it, 1000, 6 and 9 would give 1 instead of 3.
    std::vector<int> returns;
    for (int c : {c1, c2, c3})
        if (c < kReturnSearchLimit)
            returns.push_back(c);
    if (returns.empty())
        return kNoPeriod;
    int period = 0;
    const int last = *std::min_element(returns.begin(), returns.end());
    for (int i = 1; i <= last; ++i)
        if (std::all_of(returns.begin(), returns.end(), [i](int c) { return c % i == 0; }))
            period = i;
    return period;
}

std::string searchedPeriodHeader(int period, int c1, int c2, int c3)
{
    return "period?: " + std::to_string(period) + " ; " + std::to_string(c1) + " , " + std::to_string(c2) + " , "
           + std::to_string(c3) + "\n";
}

std::string typedPeriodHeader(int period) { return "period?: " + std::to_string(period) + "\n"; }

Monodromy monodromyOver(BilliardState& st, const TableGeometry& g, int period, const StopCheck& stop)
{
    Monodromy mono;
    runOrbit(st, g, period, stop, [&mono](const BilliardState& hit) {
        mono.grazed = mono.grazed || grazes(hit.theta);
        applyStep(mono.m, hit.flight, hit.hitRadius, hit.theta);
    });
    return mono;
}

const char* stabilityClass(double trace)
{
    const double a = std::fabs(trace);
    if (a > 2)
        return "hiperbolic";
    if (a == 2)
        return "parabolic";
    return "elliptic";
}

std::string stabilityText(const std::string& header, const Monodromy& mono, char sep)
{
    if (mono.grazed)
        return header + "the orbit grazes the wall: stability undefined";
    const double trace = mono.m.m11 + mono.m.m22;
    if (!std::isfinite(trace))
        return header + "the trace is not a finite number: stability undefined";
    return header + formatGeneral(trace, 7, 0, sep) + "  " + stabilityClass(trace) + "\nm11="
           + formatGeneral(mono.m.m11, 6, 0, sep) + "  ;  m22=" + formatGeneral(mono.m.m22, 6, 0, sep);
}

PeriodicOrbit periodicOrbit(BilliardState& st, const TableGeometry& g, double tolerance,
                            std::optional<int> typedPeriod, const StopCheck& stop)
{
    enterLongLoop();
    PeriodicOrbit orbit;
    if (typedPeriod) {
        orbit.period = *typedPeriod;
    } else {
        const BallState start = ballState(st);
        orbit.searched = true;
        for (int& c : orbit.counts)
            c = returnCount(st, g, start, tolerance);
        orbit.period = periodFromCounts(orbit.counts[0], orbit.counts[1], orbit.counts[2]);
    }
    orbit.reference = ballState(st);
    if (orbit.period != kNoPeriod)
        orbit.monodromy = monodromyOver(st, g, orbit.period, stop);
    return orbit;
}

std::optional<std::string> periodicOrbitText(const PeriodicOrbit& orbit, char sep)
{
    if (orbit.period == kNoPeriod)
        return orbit.searched ? std::optional<std::string>("not periodic") : std::nullopt;
    const std::string header = orbit.searched
                                   ? searchedPeriodHeader(orbit.period, orbit.counts[0], orbit.counts[1], orbit.counts[2])
                                   : typedPeriodHeader(orbit.period);
    return stabilityText(header, orbit.monodromy, sep);
}

PeriodicOrbitAnswer analysePeriodicOrbit(BilliardState& st, const TableGeometry& g, double cursorS,
                                         double cursorTheta, double tolerance, const std::string& periodText,
                                         char sep)
{
    placeBall(st, g, cursorS, std::cos(cursorTheta), Placement::moved);
    std::optional<int> typed;
    if (periodText != "0")
        typed = textToInteger(periodText);
    const PeriodicOrbit orbit = periodicOrbit(st, g, tolerance, typed);
    return {periodicOrbitText(orbit, sep), orbit.reference};
}

std::optional<int> cornerApproach(BilliardState& st, const TableGeometry& g, double cursorS, double cursorTheta,
                                  double tolerance, int limit)
{
    placeBall(st, g, cursorS, std::cos(cursorTheta), Placement::moved);
    enterLongLoop();
    const double ends[] = {g.sEnd1, g.sEnd2, g.sEnd3, g.sEnd4};
    for (int count = 1; count <= limit; ++count) {
        bounceOrThrow(st, g);
        bool near = false;
        for (double e : ends)
            if (std::fabs(st.s - e) <= tolerance) {
                near = true;
                break;
            }
        if (near)
            return count < limit ? std::optional<int>(count) : std::nullopt;
    }
    return std::nullopt;
}

std::string cornerApproachText(std::optional<int> steps)
{
    if (!steps)
        return "won't approach any corners in a while";
    return "closest corner is in: " + std::to_string(*steps) + "steps";
}
