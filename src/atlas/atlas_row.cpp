#include "atlas/atlas_row.h"

#include "dynamics/two_bounce.h"

#include <algorithm>
#include <charconv>

AtlasRow atlasRow(double b, double rr, const ChaosSummary& chaos)
{
    TableGeometry g;
    PhaseWindow window;
    buildGeometry(g, window, b, rr);
    AtlasRow row;
    row.b = b;
    row.rr = rr;
    row.perimeter = g.perimeter();
    row.chaos = chaos;
    row.traceVertical = verticalTwoBounce(g).trace;
    row.traceHorizontal = horizontalTwoBounce(g).trace;
    return row;
}

std::optional<AtlasRow> computeAtlasRow(double b, double rr, const ChaosSettings& settings, const StopCheck& stop)
{
    TableGeometry g;
    PhaseWindow window;
    buildGeometry(g, window, b, rr);
    bool stopped = false;
    const ChaosSummary chaos = chaoticFraction(g, settings, stop, &stopped);
    if (stopped)
        return std::nullopt;
    return atlasRow(b, rr, chaos);
}

std::string atlasNumber(double v)
{
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9).ptr;
    return std::string(buf, end);
}

std::string tableKey(double b, double rr) { return atlasNumber(b) + "," + atlasNumber(rr); }

std::string csvRow(const AtlasRow& r)
{
    std::string line = tableKey(r.b, r.rr);
    for (double v : {r.perimeter, r.chaos.lambdaMax, r.chaos.lambdaMean, r.chaos.lambdaStderr})
        line += ',' + atlasNumber(v);
    line += ',' + std::to_string(r.chaos.chaoticOrbits);
    for (double v : {r.chaos.chaoticFraction, r.traceVertical, r.traceHorizontal})
        line += ',' + atlasNumber(v);
    return line;
}

std::optional<std::string> rowKey(std::string_view line)
{
    if (std::count(line.begin(), line.end(), ',') != 9)
        return std::nullopt;
    const std::size_t first = line.find(',');
    const std::size_t second = line.find(',', first + 1);
    return std::string(line.substr(0, second));
}
