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
    const std::vector<PhasePoint> starts = haltonStartPoints(settings.startPoints);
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
        p.row = atlasRow(grid.b(table), grid.rr(table), summariseChaos(p.orbits, settings));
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
    bool headed = false;
    std::vector<std::pair<std::string, std::string>> rows; // key, line
    std::size_t completeBytes = 0; // up to the last line break
    bool partialTail = false;      // a line cut off by a kill
};

AtlasFileText readAtlasFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fileError(path, "cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    AtlasFileText file;
    const std::size_t lastBreak = text.rfind('\n');
    file.completeBytes = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    file.partialTail = file.completeBytes < text.size();
    const std::string header = kAtlasHeader;
    if (file.completeBytes == 0) {
        // Nothing whole yet: only a header cut short may stand here.
        if (header.compare(0, text.size(), text) != 0 || text.size() > header.size())
            throw fileError(path, "does not start with the atlas header");
        return file;
    }
    std::size_t pos = 0;
    while (pos < file.completeBytes) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!file.headed) {
            if (line != header)
                throw fileError(path, "does not start with the atlas header");
            file.headed = true;
            continue;
        }
        const std::optional<std::string> key = rowKey(line);
        if (!key)
            throw fileError(path, "holds a line that is not an atlas row: '" + line + "'");
        file.rows.emplace_back(*key, line);
    }
    return file;
}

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

std::string fileText(const std::vector<std::string>& lines)
{
    std::string text = std::string(kAtlasHeader) + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

AtlasRunResult writeAtlas(const std::string& path, const AtlasGrid& grid, const ChaosSettings& settings,
                          const Shard& shard, int jobs, bool resume, const StopCheck& stop,
                          const AtlasProgress& progress)
{
    checkAtlasGrid(grid);
    checkChaosSettings(settings);
    const std::map<std::string, std::size_t> keys = gridKeys(grid);
    std::vector<bool> done(grid.size(), false);
    std::vector<std::size_t> kept; // grid indices in file order
    std::FILE* out = stdout;
    AtlasRunResult result;
    const bool toFile = !path.empty();

    if (toFile && fs::exists(path)) {
        const AtlasFileText existing = readAtlasFile(path);
        if (!resume && !existing.rows.empty())
            throw fileError(path, "already holds " + std::to_string(existing.rows.size())
                                      + " rows: add --resume to go on with it, or remove it");
        if (resume) {
            for (const auto& [key, line] : existing.rows) {
                const auto found = keys.find(key);
                if (found == keys.end() || !shard.owns(found->second))
                    throw fileError(path, "holds the table " + key + ", which this run does not cover");
                if (done[found->second])
                    throw fileError(path, "holds the table " + key + " twice");
                done[found->second] = true;
                kept.push_back(found->second);
            }
            // A row cut off by a kill is computed again.
            if (existing.partialTail)
                fs::resize_file(path, existing.completeBytes);
        }
        out = std::fopen(path.c_str(), existing.headed && resume ? "ab" : "wb");
    } else if (toFile) {
        out = std::fopen(path.c_str(), "wb");
    }
    if (!out)
        throw fileError(path, "cannot be opened for writing");
    const bool headed = toFile && resume && (!kept.empty() || std::ftell(out) > 0);
    if (!headed)
        std::fprintf(out, "%s\n", kAtlasHeader);
    std::fflush(out);

    std::vector<std::size_t> tables;
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (shard.owns(i) && !done[i])
            tables.push_back(i);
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
    result.kept = kept.size();

    // Rows kept from a file of another order: put the whole file in grid order.
    if (toFile && !result.stopped && !std::is_sorted(kept.begin(), kept.end())) {
        const AtlasFileText all = readAtlasFile(path);
        std::vector<std::pair<std::size_t, std::string>> rows;
        for (const auto& [key, line] : all.rows)
            rows.emplace_back(keys.at(key), line);
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> lines;
        for (auto& r : rows)
            lines.push_back(std::move(r.second));
        replaceFile(path, fileText(lines));
    }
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
    // Ordered by grid index, or by (b, rr) read back from the key.
    std::map<std::pair<double, double>, std::pair<std::string, std::string>> rows;
    for (const std::string& path : inputs) {
        const AtlasFileText file = readAtlasFile(path);
        if (file.partialTail)
            throw fileError(path, "ends in a row cut short: resume that run before merging");
        if (!file.headed)
            throw fileError(path, "has no rows");
        for (const auto& [key, line] : file.rows) {
            std::pair<double, double> order;
            if (grid) {
                const auto found = keys.find(key);
                if (found == keys.end())
                    throw fileError(path, "holds the table " + key + ", which is not in the grid");
                order = {static_cast<double>(found->second), 0.0};
            } else {
                const std::size_t comma = key.find(',');
                const auto b = std::from_chars(key.data(), key.data() + comma, order.first);
                const auto rr = std::from_chars(key.data() + comma + 1, key.data() + key.size(), order.second);
                if (b.ec != std::errc() || rr.ec != std::errc())
                    throw fileError(path, "holds a row whose b and rr are not numbers: '" + line + "'");
            }
            const auto [at, inserted] = rows.emplace(order, std::make_pair(key, line));
            if (!inserted && at->second.second != line)
                throw fileError(path, "holds the table " + key + " with other values than an earlier file");
        }
    }
    if (grid && rows.size() != grid->size())
        throw std::runtime_error("the files hold " + std::to_string(rows.size()) + " of the grid's "
                                 + std::to_string(grid->size()) + " tables");
    std::vector<std::string> lines;
    for (auto& [order, row] : rows)
        lines.push_back(std::move(row.second));
    replaceFile(out, fileText(lines));
    return lines.size();
}

std::vector<AtlasValues> readAtlasRows(const std::string& path)
{
    std::vector<AtlasValues> rows;
    for (const auto& [key, line] : readAtlasFile(path).rows) {
        AtlasValues values{};
        const char* p = line.data();
        const char* end = line.data() + line.size();
        for (double& v : values) {
            const auto [next, ec] = std::from_chars(p, end, v);
            if (ec != std::errc() || (next != end && *next != ','))
                throw fileError(path, "holds a field that is not a number in '" + line + "'");
            p = next + (next != end);
        }
        rows.push_back(values);
    }
    return rows;
}
