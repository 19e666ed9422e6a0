#include "atlas/atlas_row.h"

#include "dynamics/two_bounce.h"
#include "files/csv.h"
#include "files/program_version.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <array>
#include <stdexcept>

const AtlasColumn& atlasColumn(std::string_view name)
{
    for (const AtlasColumn& c : kAtlasColumns)
        if (name == c.name)
            return c;
    throw std::invalid_argument("the atlas has no column '" + std::string(name) + "'");
}

std::string atlasHeader()
{
    std::string header;
    for (const AtlasColumn& c : kAtlasColumns)
        header += (header.empty() ? "" : ",") + std::string(c.name);
    return header;
}

AtlasRow atlasRow(double b, double rr, const ChaosSummary& chaos)
{
    const TableGeometry g = buildTable(b, rr);
    AtlasRow row;
    row.b = b;
    row.rr = rr;
    row.perimeter = g.perimeter();
    row.chaos = chaos;
    row.traceVertical = verticalTwoBounce(g).trace;
    row.traceHorizontal = horizontalTwoBounce(g).trace;
    return row;
}

std::string tableKey(double b, double rr) { return csvExactNumber(b) + "," + csvExactNumber(rr); }

namespace {

// b and rr name the table: they hold every bit, the measures 9 digits.
bool keyColumn(const AtlasColumn& c) { return &c == &kAtlasColumns[0] || &c == &kAtlasColumns[1]; }

std::string fieldText(const AtlasColumn& c, double v)
{
    return c.count ? std::to_string(static_cast<long long>(v)) : keyColumn(c) ? csvExactNumber(v) : csvNumber(v, kMeasureDigits);
}

} // namespace

std::string csvRow(const AtlasRow& r)
{
    CsvLine line;
    for (const AtlasColumn& c : kAtlasColumns)
        line.field(fieldText(c, c.get(r)));
    return line.text();
}

std::optional<std::string> rowKey(std::string_view line)
{
    constexpr auto commas = static_cast<std::ptrdiff_t>(std::size(kAtlasColumns) - 1);
    if (std::count(line.begin(), line.end(), ',') != commas)
        return std::nullopt;
    const std::size_t first = line.find(',');
    const std::size_t second = line.find(',', first + 1);
    return std::string(line.substr(0, second));
}

AtlasRow parseAtlasRow(std::string_view line)
{
    if (!rowKey(line))
        throw std::invalid_argument("it does not have " + std::to_string(std::size(kAtlasColumns)) + " fields");
    AtlasRow row;
    std::size_t pos = 0;
    for (const AtlasColumn& c : kAtlasColumns) {
        const std::size_t end = std::min(line.find(',', pos), line.size());
        const std::string_view field = line.substr(pos, end - pos);
        pos = end + 1;
        double v = 0;
        const auto [next, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
        // Only the text this program writes: anything else would not come back the same bytes.
        if (ec != std::errc() || next != field.data() + field.size() || fieldText(c, v) != field)
            throw std::invalid_argument("its field " + std::string(c.name) + " " + quotedLine(field)
                                        + " is not " + (c.count ? "a whole number" : "a number") + " as written here");
        c.set(row, v);
    }
    return row;
}

AtlasSettings atlasSettings(const AtlasGrid& grid, const ChaosSettings& s)
{
    auto axis = [](const std::vector<double>& v) {
        // The step as the values hold it: two grids of one first, last and count may differ inside.
        const double step = v.size() > 1 ? v[1] - v[0] : 0.0;
        return std::array<std::string, 4>{csvExactNumber(v.empty() ? 0 : v.front()),
                                          csvExactNumber(v.empty() ? 0 : v.back()), std::to_string(v.size()),
                                          csvExactNumber(step)};
    };
    const auto b = axis(grid.bs), rr = axis(grid.rrs);
    return {
        {"b_first", b[0]},
        {"b_last", b[1]},
        {"b_values", b[2]},
        {"b_step", b[3]},
        {"rr_first", rr[0]},
        {"rr_last", rr[1]},
        {"rr_values", rr[2]},
        {"rr_step", rr[3]},
        {"ics", std::to_string(s.startPoints)},
        {"bounces", std::to_string(s.bounces)},
        {"transient", std::to_string(s.transient)},
        {"threshold", csvExactNumber(s.threshold)},
        {"fraction", "chaotic-start-points"},
        {"fraction_batches", std::to_string(kFractionBatches)},
        {"regular_growth", csvExactNumber(kRegularGrowth)},
    };
}

namespace {
constexpr std::string_view kSettingsStart = "# vellacor atlas ";
// The version of the file: it moves whenever the same settings would give
// other bytes or the lines are written otherwise (as when the orbits moved to the ensemble map), so that rows of
// an older file are never resumed or merged with new ones.
constexpr const char* kAtlasVersion = "0.3";
// Which program wrote the file: for the reader, never compared.
constexpr std::string_view kProgramKey = "program=";
} // namespace

const char* atlasVersion() { return kAtlasVersion; }

std::string atlasFileVersion(const AtlasSettings& settings)
{
    for (const auto& [key, value] : settings)
        if (key == "version")
            return value;
    return {};
}

std::string atlasSettingsLine(const AtlasSettings& settings)
{
    std::string line = std::string(kSettingsStart) + "version=" + kAtlasVersion + " " + std::string(kProgramKey)
                       + "vellacor-" + kProgramVersion;
    for (const auto& [key, value] : settings)
        line += " " + key + "=" + value;
    return line;
}

std::string atlasSettingsCompared(std::string_view line)
{
    std::string kept;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        const std::string_view word = line.substr(pos, end - pos);
        if (pos < kSettingsStart.size() || !word.starts_with(kProgramKey))
            kept.append(kept.empty() ? "" : " ").append(word);
        pos = end + 1;
    }
    return kept;
}

AtlasSettings parseAtlasSettingsLine(std::string_view line)
{
    if (line.substr(0, kSettingsStart.size()) != kSettingsStart)
        throw std::invalid_argument("it does not start with '" + std::string(kSettingsStart) + "'");
    AtlasSettings pairs;
    std::size_t pos = kSettingsStart.size();
    while (pos < line.size()) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        const std::string_view word = line.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos || eq == 0)
            throw std::invalid_argument("'" + std::string(word) + "' is not key=value");
        pairs.emplace_back(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
    }
    return pairs;
}
