#pragma once

// One table of the atlas: its row of numbers and the CSV text of that row.

#include "atlas/atlas_grid.h"
#include "dynamics/chaotic_fraction.h"
#include "files/csv.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AtlasRow {
    double b = 0, rr = 0, perimeter = 0;
    ChaosSummary chaos;
    double traceVertical = 0, traceHorizontal = 0;
};

// One column of the atlas file: its name in the header, how its value is
// taken from a row and put back. A count is written as a whole number.
struct AtlasColumn {
    const char* name;
    bool count;
    double (*get)(const AtlasRow&);
    void (*set)(AtlasRow&, double);
};

// The columns in the order of the file; a new quantity is one more entry.
inline constexpr AtlasColumn kAtlasColumns[] = {
    {"b", false, [](const AtlasRow& r) { return r.b; }, [](AtlasRow& r, double v) { r.b = v; }},
    {"rr", false, [](const AtlasRow& r) { return r.rr; }, [](AtlasRow& r, double v) { r.rr = v; }},
    {"perimeter", false, [](const AtlasRow& r) { return r.perimeter; }, [](AtlasRow& r, double v) { r.perimeter = v; }},
    {"lambda_max", false, [](const AtlasRow& r) { return r.chaos.lambdaMax; },
     [](AtlasRow& r, double v) { r.chaos.lambdaMax = v; }},
    {"lambda_mean", false, [](const AtlasRow& r) { return r.chaos.lambdaMean; },
     [](AtlasRow& r, double v) { r.chaos.lambdaMean = v; }},
    {"lambda_stderr", false, [](const AtlasRow& r) { return r.chaos.lambdaStderr; },
     [](AtlasRow& r, double v) { r.chaos.lambdaStderr = v; }},
    {"chaotic_orbits", true, [](const AtlasRow& r) { return static_cast<double>(r.chaos.chaoticOrbits); },
     [](AtlasRow& r, double v) { r.chaos.chaoticOrbits = static_cast<int>(v); }},
    {"chaotic_fraction", false, [](const AtlasRow& r) { return r.chaos.chaoticFraction; },
     [](AtlasRow& r, double v) { r.chaos.chaoticFraction = v; }},
    {"trace_vertical", false, [](const AtlasRow& r) { return r.traceVertical; },
     [](AtlasRow& r, double v) { r.traceVertical = v; }},
    {"trace_horizontal", false, [](const AtlasRow& r) { return r.traceHorizontal; },
     [](AtlasRow& r, double v) { r.traceHorizontal = v; }},
    {"chaotic_fraction_stderr", false, [](const AtlasRow& r) { return r.chaos.chaoticFractionStderr; },
     [](AtlasRow& r, double v) { r.chaos.chaoticFractionStderr = v; }},
    {"lambda_per_length", false, [](const AtlasRow& r) { return r.chaos.lambdaPerLength; },
     [](AtlasRow& r, double v) { r.chaos.lambdaPerLength = v; }},
    {"ks_entropy", false, [](const AtlasRow& r) { return r.chaos.ksEntropy; },
     [](AtlasRow& r, double v) { r.chaos.ksEntropy = v; }},
    {"ks_entropy_per_length", false, [](const AtlasRow& r) { return r.chaos.ksEntropyPerLength; },
     [](AtlasRow& r, double v) { r.chaos.ksEntropyPerLength = v; }},
    {"failed_orbits", true, [](const AtlasRow& r) { return static_cast<double>(r.chaos.failedOrbits); },
     [](AtlasRow& r, double v) { r.chaos.failedOrbits = static_cast<int>(v); }},
    {"chaotic_fraction_low", false, [](const AtlasRow& r) { return r.chaos.chaoticFractionLow; },
     [](AtlasRow& r, double v) { r.chaos.chaoticFractionLow = v; }},
    {"chaotic_fraction_high", false, [](const AtlasRow& r) { return r.chaos.chaoticFractionHigh; },
     [](AtlasRow& r, double v) { r.chaos.chaoticFractionHigh = v; }},
};

// The column of that name; throws std::invalid_argument for none.
const AtlasColumn& atlasColumn(std::string_view name);

// The names of the columns joined by commas: the CSV header line.
std::string atlasHeader();

// The table's perimeter and two-bounce traces with a summary of its orbits.
AtlasRow atlasRow(double b, double rr, const ChaosSummary& chaos);

// The row's line without its line break.
std::string csvRow(const AtlasRow& row);
// The "b,rr" that starts a row's line: what identifies its table.
std::string tableKey(double b, double rr);
// The key of a line, or nullopt when the line does not have a field per column.
std::optional<std::string> rowKey(std::string_view line);
// The row of a line; throws std::invalid_argument naming the first field that
// is not what csvRow writes (so a row read back is written the same bytes).
AtlasRow parseAtlasRow(std::string_view line);

// Every setting that changes a value of the file, as key and value texts, in
// the order of the settings line; a new setting is one more entry.
using AtlasSettings = std::vector<std::pair<std::string, std::string>>;
AtlasSettings atlasSettings(const AtlasGrid& grid, const ChaosSettings& settings);
// "# vellacor atlas version=V program=vellacor-P key=value ...": the first
// line of an atlas file; P is the version of the program that wrote it.
std::string atlasSettingsLine(const AtlasSettings& settings);
// The version of the numbers this program writes, and the one a settings line names.
const char* atlasVersion();
std::string atlasFileVersion(const AtlasSettings& settings);
// The line as resuming and merging compare it: without the program, so
// that another build or release with the same numbers goes on with a file.
std::string atlasSettingsCompared(std::string_view line);
// The pairs of such a line; throws std::invalid_argument for another line.
AtlasSettings parseAtlasSettingsLine(std::string_view line);
