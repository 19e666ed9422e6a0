#include "atlas/atlas_run.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

bool runAtlasTables(const AtlasGrid& grid, const std::vector<std::size_t>& tables, const ChaosSettings& settings,
                    int jobs, const StopCheck& stop, const AtlasRowSink& onRow, const AtlasProgress& progress)
{
    checkChaosSettings(settings);
    const std::vector<PhasePoint> starts = fractionStartPoints(settings.startPoints);
    const std::size_t perTable = starts.size();
    const std::size_t units = tables.size() * perTable;

    struct Pending {
        std::vector<OrbitChaos> orbits;
        std::size_t remaining = 0;
        std::optional<AtlasRow> row;
    };
    std::vector<Pending> pending(tables.size());
    std::mutex mutex;
    std::size_t nextOut = 0;
    std::atomic<std::size_t> nextUnit{0};
    std::atomic<bool> halt{false};
    std::exception_ptr failure;

    auto finishOrbit = [&](std::size_t t, std::size_t k, OrbitChaos orbit) {
        std::lock_guard lock(mutex);
        Pending& p = pending[t];
        if (p.orbits.empty()) {
            p.orbits.resize(perTable);
            p.remaining = perTable;
        }
        p.orbits[k] = std::move(orbit);
        if (--p.remaining > 0)
            return;
        const std::size_t table = tables[t];
        TableGeometry g;
        PhaseWindow window;
        buildGeometry(g, window, grid.b(table), grid.rr(table));
        p.row = atlasRow(grid.b(table), grid.rr(table), summariseChaos(p.orbits, g));
        p.orbits = {};
        while (nextOut < tables.size() && pending[nextOut].row) {
            onRow(tables[nextOut], *pending[nextOut].row);
            pending[nextOut].row.reset();
            ++nextOut;
            if (progress)
                progress(nextOut, tables.size());
        }
    };
    auto worker = [&] {
        try {
            for (std::size_t u; !halt && (u = nextUnit++) < units;) {
                const std::size_t t = u / perTable, k = u % perTable;
                TableGeometry g;
                PhaseWindow window;
                buildGeometry(g, window, grid.b(tables[t]), grid.rr(tables[t]));
                OrbitChaos orbit = orbitChaos(g, starts[k], settings, stop);
                if (orbit.estimate.stopped || stopRequested(stop)) {
                    halt = true;
                    return;
                }
                finishOrbit(t, k, std::move(orbit));
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            halt = true;
        }
    };
    std::vector<std::thread> threads;
    const std::size_t extra = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), units);
    for (std::size_t i = 1; i < extra; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return nextOut == tables.size();
}

namespace {

std::runtime_error fileError(const std::string& path, const std::string& what)
{
    return std::runtime_error("atlas file '" + path + "': " + what);
}

// The rows of an atlas file in the order they stand, each with its key.
struct AtlasFileText {
    std::string settingsLine; // empty when the file holds nothing whole yet
    bool headed = false;      // the column names follow it
    std::vector<std::pair<std::string, std::string>> rows; // key, line
    std::size_t completeBytes = 0; // up to the last line break
    bool partialTail = false;      // a line cut off by a kill
};

AtlasFileText readAtlasFile(const std::string& path, const std::string& text)
{
    AtlasFileText file;
    const std::size_t lastBreak = text.rfind('\n');
    file.completeBytes = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    file.partialTail = file.completeBytes < text.size();
    const std::string header = atlasHeader();
    std::size_t pos = 0, lineNumber = 0;
    while (pos < file.completeBytes) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            try {
                parseAtlasSettingsLine(line);
            } catch (const std::invalid_argument&) {
                throw fileError(path, "does not start with the line '# vellacor atlas version=...' that says how "
                                      "it was made (a file of an earlier version, or not an atlas): start a new file, "
                                      "or put the line this run writes first before its column names");
            }
            file.settingsLine = line;
            continue;
        }
        if (lineNumber == 2) {
            if (line != header)
                throw fileError(path, "line 2 is not the atlas column names '" + header + "'");
            file.headed = true;
            continue;
        }
        try {
            parseAtlasRow(line);
        } catch (const std::invalid_argument& e) {
            throw fileError(path, "line " + std::to_string(lineNumber) + " '" + line + "' is not an atlas row: "
                                      + e.what());
        }
        file.rows.emplace_back(*rowKey(line), line);
    }
    // What a kill may have cut short: the first lines themselves.
    if (file.partialTail && lineNumber < 2) {
        const std::string tail = text.substr(file.completeBytes);
        const std::string_view start = "# vellacor atlas ";
        const bool begun = lineNumber == 0 ? start.starts_with(tail) || tail.starts_with(start) : header.starts_with(tail);
        if (!begun)
            throw fileError(path, "is not an atlas file");
    }
    return file;
}

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fileError(path, "cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        throw fileError(path, "cannot be read");
    return buffer.str();
}

AtlasFileText readAtlasFile(const std::string& path) { return readAtlasFile(path, readWhole(path)); }

std::map<std::string, std::size_t> gridKeys(const AtlasGrid& grid)
{
    std::map<std::string, std::size_t> keys;
    for (std::size_t i = 0; i < grid.size(); ++i)
        keys.emplace(tableKey(grid.b(i), grid.rr(i)), i);
    return keys;
}

// Writes beside the target and renames over it: a failure leaves what was there.
void replaceFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            throw fileError(temporary, "cannot be written");
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw fileError(path, "cannot be replaced");
    }
}

std::string fileText(const std::string& settingsLine, const std::vector<std::string>& lines)
{
    std::string text = settingsLine + "\n" + atlasHeader() + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string settingValue(const AtlasSettings& settings, const std::string& key)
{
    for (const auto& [k, v] : settings)
        if (k == key)
            return v;
    return {};
}

} // namespace

AtlasRunResult writeAtlas(const std::string& path, const AtlasGrid& grid, const ChaosSettings& settings,
                          const Shard& shard, int jobs, bool resume, const StopCheck& stop,
                          const AtlasProgress& progress)
{
    checkAtlasGrid(grid);
    checkChaosSettings(settings);
    const std::string settingsLine = atlasSettingsLine(atlasSettings(grid, settings));
    const std::map<std::string, std::size_t> keys = gridKeys(grid);
    std::vector<std::size_t> tables; // the shard's, in grid order
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (shard.owns(i))
            tables.push_back(i);
    std::FILE* out = stdout;
    AtlasRunResult result;
    const bool toFile = !path.empty();
    bool headed = false;

    if (toFile && fs::exists(path)) {
        const AtlasFileText existing = readAtlasFile(path);
        if (!resume && !existing.rows.empty())
            throw fileError(path, "already holds " + std::to_string(existing.rows.size())
                                      + " rows: add --resume to go on with it, or remove it");
        if (resume) {
            if (!existing.settingsLine.empty() && existing.settingsLine != settingsLine)
                throw fileError(path, "was made with other settings: '" + existing.settingsLine + "', not '"
                                          + settingsLine + "': resume with the options it was made with, or write "
                                                           "another file");
            // A run writes its tables in grid order: what stands is the first of them.
            for (std::size_t i = 0; i < existing.rows.size(); ++i) {
                const std::string& key = existing.rows[i].first;
                const std::string where = "line " + std::to_string(i + 3) + " (table " + key + ")";
                const auto found = keys.find(key);
                if (found == keys.end() || !shard.owns(found->second))
                    throw fileError(path, where + " is a table this run does not cover");
                if (i >= tables.size() || found->second != tables[i])
                    throw fileError(path, where + " is out of grid order: table "
                                              + tableKey(grid.b(tables[i]), grid.rr(tables[i]))
                                              + " should stand there");
            }
            result.kept = existing.rows.size();
            headed = existing.headed;
            // A row cut off by a kill is computed again.
            if (existing.partialTail)
                fs::resize_file(path, existing.completeBytes);
        }
        out = std::fopen(path.c_str(), headed ? "ab" : "wb");
    } else if (toFile) {
        out = std::fopen(path.c_str(), "wb");
    }
    if (!out)
        throw fileError(path, "cannot be opened for writing");
    if (!headed)
        std::fprintf(out, "%s\n%s\n", settingsLine.c_str(), atlasHeader().c_str());
    std::fflush(out);

    tables.erase(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(result.kept));
    bool writeFailed = false;
    try {
        result.stopped = !runAtlasTables(
            grid, tables, settings, jobs, stop,
            [&](std::size_t, const AtlasRow& row) {
                writeFailed = writeFailed || std::fprintf(out, "%s\n", csvRow(row).c_str()) < 0 || std::fflush(out) != 0;
                ++result.computed;
            },
            progress);
    } catch (...) {
        if (out != stdout)
            std::fclose(out);
        throw;
    }
    if (out != stdout && std::fclose(out) != 0)
        writeFailed = true;
    if (writeFailed)
        throw fileError(toFile ? path : "standard output", "a row could not be written");
    return result;
}

std::size_t mergeAtlasFiles(const std::string& out, const std::vector<std::string>& inputs, const AtlasGrid* grid)
{
    if (inputs.empty())
        throw std::runtime_error("no atlas files to merge");
    std::map<std::string, std::size_t> keys;
    if (grid) {
        checkAtlasGrid(*grid);
        keys = gridKeys(*grid);
    }
    std::string settingsLine;
    std::string firstInput;
    // Ordered by grid index, or by (b, rr), which is the same order for a grid.
    std::map<std::pair<double, double>, std::pair<std::string, std::string>> rows;
    for (const std::string& path : inputs) {
        const AtlasFileText file = readAtlasFile(path);
        if (file.partialTail)
            throw fileError(path, "ends in a row cut short: resume that run before merging");
        if (!file.headed)
            throw fileError(path, "has no rows");
        if (settingsLine.empty()) {
            settingsLine = file.settingsLine;
            firstInput = path;
        } else if (file.settingsLine != settingsLine) {
            throw fileError(path, "was made with other settings than '" + firstInput + "': '" + file.settingsLine
                                      + "', not '" + settingsLine + "'");
        }
        std::pair<double, double> previous{-1.0, -1.0};
        for (std::size_t i = 0; i < file.rows.size(); ++i) {
            const auto& [key, line] = file.rows[i];
            const std::string where = "line " + std::to_string(i + 3) + " (table " + key + ")";
            std::pair<double, double> order;
            if (grid) {
                const auto found = keys.find(key);
                if (found == keys.end())
                    throw fileError(path, where + " is not in the grid");
                order = {static_cast<double>(found->second), 0.0};
            } else {
                const AtlasRow row = parseAtlasRow(line);
                order = {row.b, row.rr};
            }
            if (!(previous < order))
                throw fileError(path, where + " is out of grid order");
            previous = order;
            const auto [at, inserted] = rows.emplace(order, std::make_pair(key, line));
            if (!inserted && at->second.second != line)
                throw fileError(path, where + " has other values than in an earlier file");
        }
    }
    const AtlasSettings made = parseAtlasSettingsLine(settingsLine);
    if (grid) {
        for (const auto& [key, value] : atlasSettings(*grid, ChaosSettings{}))
            if (key.starts_with("b_") || key.starts_with("rr_"))
                if (settingValue(made, key) != value)
                    throw std::runtime_error("the files were made for another grid than --b and --rr give: "
                                             + settingsLine);
    }
    // Every table of the grid the files were made for, so that a shard left out is not a quiet gap.
    std::size_t expected = 0;
    try {
        expected = std::stoul(settingValue(made, "b_values")) * std::stoul(settingValue(made, "rr_values"));
    } catch (const std::exception&) {
        throw std::runtime_error("the files do not say the size of their grid: " + settingsLine);
    }
    if (rows.size() != expected)
        throw std::runtime_error("the files hold " + std::to_string(rows.size()) + " of the grid's "
                                 + std::to_string(expected) + " tables: a shard is missing or unfinished");
    std::vector<std::string> lines;
    for (auto& [order, row] : rows)
        lines.push_back(std::move(row.second));
    replaceFile(out, fileText(settingsLine, lines));
    return lines.size();
}

std::vector<AtlasRow> readAtlasRows(const std::string& path)
{
    std::vector<AtlasRow> rows;
    for (const auto& [key, line] : readAtlasFile(path).rows)
        rows.push_back(parseAtlasRow(line));
    return rows;
}
