#include "reports/orbit_texts.h"

#include "numbers/number_text.h"

std::string searchedPeriodHeader(int period, int c1, int c2, int c3)
{
    return "period?: " + std::to_string(period) + " ; " + std::to_string(c1) + " , " + std::to_string(c2) + " , "
           + std::to_string(c3) + "\n";
}

std::string typedPeriodHeader(int period) { return "period?: " + std::to_string(period) + "\n"; }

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

std::optional<std::string> periodicOrbitText(const PeriodicOrbit& orbit, char sep)
{
    if (orbit.period == kNoPeriod)
        return orbit.searched ? std::optional<std::string>("not periodic") : std::nullopt;
    const std::string header = orbit.searched
                                   ? searchedPeriodHeader(orbit.period, orbit.counts[0], orbit.counts[1], orbit.counts[2])
                                   : typedPeriodHeader(orbit.period);
    return stabilityText(header, orbit.monodromy, sep);
}

std::string cornerApproachText(std::optional<int> steps)
{
    if (!steps)
        return "won't approach any corners in a while";
    return "closest corner is in: " + std::to_string(*steps) + "steps";
}
