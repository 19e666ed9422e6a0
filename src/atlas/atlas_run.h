#pragma once

// Sweeping the grid on every core, into a file that a killed run can resume
// and that shards merge back into, byte for byte the file of a single run.

#include "atlas/atlas_grid.h"
#include "atlas/atlas_row.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using AtlasProgress = std::function<void(std::size_t done, std::size_t total)>;
using AtlasRowSink = std::function<void(std::size_t table, const AtlasRow& row)>;

// Computes the given tables (grid indices, ascending) on `jobs` threads, one
// start point's orbit at a time per thread. onRow gets each row in the order
// of `tables` as soon as every earlier one is out, whichever thread finished
// first. False when the stop check ended it; the first failure is rethrown.
bool runAtlasTables(const AtlasGrid& grid, const std::vector<std::size_t>& tables, const ChaosSettings& settings,
                    int jobs, const StopCheck& stop, const AtlasRowSink& onRow, const AtlasProgress& progress = {});

struct AtlasRunResult {
    std::size_t computed = 0; // rows written by this run
    std::size_t kept = 0;     // rows found in the file and skipped
    bool stopped = false;
};

// The header and the rows of the shard's tables into path, each row flushed
// as it is out, so a killed run loses only the tables in flight. An empty
// path writes to standard output. With resume, the rows already in the file
// stay and their tables are skipped; without it, a file that holds rows is
// left alone. Throws std::runtime_error with a message naming the file.
AtlasRunResult writeAtlas(const std::string& path, const AtlasGrid& grid, const ChaosSettings& settings,
                          const Shard& shard, int jobs, bool resume, const StopCheck& stop = {},
                          const AtlasProgress& progress = {});

// Every row of an atlas file, each field checked.
std::vector<AtlasRow> readAtlasRows(const std::string& path);

// The rows of the input files in grid order under one header, into out. With
// a grid, every one of its tables must be there; without one, rows are put in
// the order of b, then rr. Returns the number of rows.
std::size_t mergeAtlasFiles(const std::string& out, const std::vector<std::string>& inputs,
                            const AtlasGrid* grid = nullptr);
