#pragma once

// One table of the atlas: its row of numbers and the CSV text of that row.

#include "dynamics/chaotic_fraction.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kAtlasHeader =
    "b,rr,perimeter,lambda_max,lambda_mean,lambda_stderr,chaotic_orbits,chaotic_fraction,trace_vertical,"
    "trace_horizontal";

struct AtlasRow {
    double b = 0, rr = 0, perimeter = 0;
    ChaosSummary chaos;
    double traceVertical = 0, traceHorizontal = 0;
};

// The table's perimeter and two-bounce traces with a summary of its orbits.
AtlasRow atlasRow(double b, double rr, const ChaosSummary& chaos);
// Everything for one table on this thread; nullopt when stopped.
std::optional<AtlasRow> computeAtlasRow(double b, double rr, const ChaosSettings& settings, const StopCheck& stop = {});

// 9 significant digits with '.', whatever the locale.
std::string atlasNumber(double v);
// The row's line without its line break.
std::string csvRow(const AtlasRow& row);
// The "b,rr" that starts a row's line: what identifies its table.
std::string tableKey(double b, double rr);
// The key of a line, or nullopt when the line is not a row of ten fields.
std::optional<std::string> rowKey(std::string_view line);
