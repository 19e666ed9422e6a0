#include "cli/quantum.h"

#include "cli/interrupt.h"
#include "cli/output.h"
#include "files/csv.h"
#include "files/file_io.h"
#include "figures/heat_map.h"
#include "figures/spacing_figure.h"
#include "numbers/number_text.h"
#include "quantum/eigenstate.h"
#include "quantum/level_statistics.h"
#include "quantum/levels.h"
#include "quantum/regular_states.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

// The table as the quantum engine holds it; a refusal names --rr.
QuantumTable quantumTableOption(const Options& options, const TableOption& t)
{
    try {
        return quantumTable(t.b, t.rr);
    } catch (const std::invalid_argument& e) {
        throw UsageError("option --rr: '" + options.text("rr").toStdString() + "': " + e.what());
    }
}

EigenstateRequest eigenstateRequest(const Options& options)
{
    EigenstateRequest request;
    request.index = wholeOption(options, "index", 1, 20000);
    if (options.isSet("class")) {
        const QString c = options.text("class");
        if (c == "odd")
            request.parity = Parity::Odd;
        else if (c != "even")
            throw UsageError("option --class: '" + c.toStdString() + "' is not even or odd");
    }
    request.columns = options.isSet("grid") ? wholeOption(options, "grid", 8, 4000) : 300;
    request.jobs = jobsOption(options);
    if (!options.isSet("csv") && !options.isSet("figure") && !options.isSet("husimi"))
        throw UsageError("eigenstate: give --csv FILE, --figure FILE or --husimi FILE");
    if (options.isSet("classical") && !options.isSet("husimi"))
        throw UsageError("option --classical: draws over the Husimi function; give --husimi FILE");
    return request;
}

// The files of --csv, --figure and --husimi (empty where not given), each
// checked before the work.
struct EigenstateFiles {
    std::string csv, figure, husimi;
};

EigenstateFiles eigenstateFiles(const Options& options)
{
    const auto given = [&](const char* name) {
        return options.isSet(name) ? options.text(name).toStdString() : std::string();
    };
    const EigenstateFiles files{given("csv"), given("figure"), given("husimi")};
    if (!files.figure.empty())
        checkFigureEnding("figure", files.figure);
    if (!files.husimi.empty())
        checkFigureEnding("husimi", files.husimi);
    if (!files.csv.empty())
        checkOutputPath("csv", files.csv);
    if (!files.figure.empty())
        checkOutputPath("figure", files.figure);
    if (!files.husimi.empty())
        checkOutputPath("husimi", files.husimi);
    return files;
}

std::string levelTitle(const char* what, const Level& level)
{
    return what + std::string(parityName(level.parity)) + " level " + std::to_string(level.index) + ", k = "
           + plainGeneral(level.k, 10);
}

// |psi|^2 over the table, in viridis, at the table's own aspect.
void writePsiFigure(const Eigenstate& state, const Level& level, const std::string& path)
{
    HeatMap map{{}, {}, {}, levelTitle("|psi|^2, ", level), "x", "y", "|psi|^2"};
    for (int i = 0; i < state.columns; ++i)
        map.xs.push_back(state.xMin + (i + 0.5) * state.dx);
    for (int j = 0; j < state.rows; ++j)
        map.ys.push_back(state.yMin + (j + 0.5) * state.dy);
    for (double v : state.psi)
        map.values.push_back(v * v);
    const int width = 900;
    const int height = static_cast<int>(width * (state.rows * state.dy) / (state.columns * state.dx)) + 120;
    writeHeatMap(map, path, width, height);
}

// The Poincare-Husimi function over (s, cos theta); with a classical region,
// its border drawn over it and the state's overlap in the title.
void writeHusimiFigure(const QuantumTable& table, const Eigenstate& state, const Level& level,
                       const std::string& path, const ChaoticRegion* region)
{
    const Husimi h = husimi(table, state, 400, 200);
    std::string title = levelTitle("Husimi function, ", level);
    if (region)
        title += ", M = " + plainGeneral(chaoticOverlap(table, level, *region), 3);
    HeatMap map{{}, {}, h.values, title, "s", "cos theta", "H"};
    if (region)
        map.outline.assign(region->chaotic.begin(), region->chaotic.end());
    for (int i = 0; i < h.columns; ++i)
        map.xs.push_back((i + 0.5) * table.perimeter / h.columns);
    for (int j = 0; j < h.rows; ++j)
        map.ys.push_back(-1.0 + (j + 0.5) * 2.0 / h.rows);
    writeHeatMap(map, path, 1200, 600);
}

} // namespace

namespace {

// A file's whole text; a file that cannot be read is refused by name.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        throw std::runtime_error(fileErrorText("read", path, errno));
    return text.str();
}

// The chaotic region's settings of --start-points, which goes only with the
// option that draws or classifies against the region.
ChaoticRegionSettings regionSettings(const Options& options, const char* user, int jobs)
{
    if (options.isSet("start-points") && !options.isSet(user))
        throw UsageError(std::string("option --start-points: goes with --") + user);
    ChaoticRegionSettings settings;
    if (options.isSet("start-points"))
        settings.chaos.startPoints = wholeOption(options, "start-points", 2 * kFractionBatches, 10000000);
    settings.jobs = jobs;
    return settings;
}

// Which levels: the first N, or those in a range of k.
QList<QCommandLineOption> levelChoiceOptions(const char* levelsHelp)
{
    return {valueOption("levels", levelsHelp, "N"), valueOption("kmin", "the levels from K1 on (with --kmax)", "K1"),
            valueOption("kmax", "the levels below K2 (with --kmin)", "K2")};
}

} // namespace

QList<QCommandLineOption> spectrumOptions()
{
    return tableOptions() + levelChoiceOptions("the first N levels of the classes asked for, together")
           + QList<QCommandLineOption>{
               valueOption("class", "even, odd or both (default both)", "CLASS"),
               valueOption("tolerance", "print a level when its error is below this share of the mean spacing "
                                        "(default 0.001)", "T"),
               valueOption("csv", "write the rows into FILE (default: standard output)", "FILE"),
               valueOption("jobs", "threads at once (default: the number of cores)", "J"),
               QCommandLineOption("classify", "add each state's overlap with the chaotic region and its kind, and "
                                              "report the regular shares, quantum and classical"),
               valueOption("start-points", "orbits that map the chaotic region with --classify (default 1024)", "N"),
               QCommandLineOption("resume", "keep the rows of a stopped run in the --csv FILE and compute the rest"),
               valueOption("shard", "compute only part I of K of the range --kmin..--kmax (cut by cost)", "I/K"),
               valueOption("merge", "join the parts (the files after the options, in any order) into FILE", "FILE"),
           };
}

namespace {

// The levels asked for, as spectrum and level-statistics take them; checked
// by the engine before any work.
SpectrumRequest spectrumRequest(const Options& options, const QuantumTable& table, const char* command)
{
    SpectrumRequest request;
    const bool byCount = options.isSet("levels");
    if (byCount == (options.isSet("kmin") || options.isSet("kmax")))
        throw UsageError(std::string(command) + ": give either --levels N or --kmin K1 with --kmax K2");
    if (byCount)
        request.levels = wholeOption(options, "levels", 1, 200000);
    else {
        if (!options.isSet("kmin") || !options.isSet("kmax"))
            throw UsageError(std::string(command) + ": --kmin and --kmax go together");
        request.kMin = options.real("kmin");
        request.kMax = options.real("kmax");
    }
    if (options.isSet("class")) {
        const QString c = options.text("class");
        if (c == "even")
            request.odd = false;
        else if (c == "odd")
            request.even = false;
        else if (c != "both")
            throw UsageError("option --class: '" + c.toStdString() + "' is not even, odd or both");
    }
    if (options.isSet("tolerance"))
        request.tolerance = options.real("tolerance");
    request.jobs = jobsOption(options);
    request.shard = shardOption(options);
    try {
        checkSpectrumRequest(table, request);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string(command) + ": " + e.what());
    }
    return request;
}

} // namespace

namespace {

// The quantum regular share of each class against the classical one.
void reportShares(const StateClassification& c)
{
    const ChaoticRegion& r = c.region;
    std::fprintf(stderr,
                 "vellacor-cli: classical regular share %s +- %s of the phase space (%s .. %s), %s of the section; "
                 "%d orbits\n",
                 plainGeneral(r.regular, 4).c_str(), plainGeneral(r.regularStderr, 2).c_str(),
                 plainGeneral(r.regularLow, 4).c_str(), plainGeneral(r.regularHigh, 4).c_str(),
                 plainGeneral(r.sectionRegular, 4).c_str(), r.orbits);
    for (const auto& [name, share] : {std::pair{"even", &c.even}, std::pair{"odd", &c.odd}})
        if (share->states > 0)
            std::fprintf(stderr,
                         "vellacor-cli: %s: %d states, quantum regular share %s +- %s (%s .. %s), mixed %s\n", name,
                         share->states, plainGeneral(share->share, 4).c_str(),
                         plainGeneral(share->stderror, 2).c_str(), plainGeneral(share->low, 4).c_str(),
                         plainGeneral(share->high, 4).c_str(), plainGeneral(share->mixedShare, 3).c_str());
}

} // namespace

namespace {

// The rows of a stopped run that --resume goes on from; none when the file
// does not exist yet. A file that cannot be read or was not written by this
// command is refused before any work.
std::optional<SpectrumRows> keptRows(const std::string& path, const SpectrumRequest& request)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (status.type() != std::filesystem::file_type::regular)
        throw std::runtime_error(fileErrorText("resume from", path, "It is not a regular file."));
    const std::string text = fileText(path);
    SpectrumRows rows;
    try {
        rows = readSpectrumRows(text);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(fileErrorText("resume from", path, std::string("Its ") + e.what() + "."));
    }
    for (const auto& [c, asked] : {std::pair{0, request.even}, std::pair{1, request.odd}})
        if (!asked && !rows.lines[c].empty())
            throw std::runtime_error(fileErrorText("resume from", path, std::string("It holds ") +
                                                   (c == 0 ? "even" : "odd") +
                                                   " levels, which this run does not ask for."));
    return rows;
}

} // namespace

namespace {

// The parts of one run, each read whole, joined into FILE.
int mergeSpectrum(const Options& options, const QuantumTable& table)
{
    for (const char* other : {"levels", "kmin", "kmax", "class", "tolerance", "csv", "classify", "resume", "shard"})
        if (options.isSet(other))
            throw UsageError(std::string("option --merge: joins finished parts; leave out --") + other);
    const std::string out = options.path("merge");
    checkOutputPath("merge", out);
    const std::vector<std::string> inputs = options.positionalPaths();
    if (inputs.empty())
        throw UsageError("option --merge: give the part files after the options");
    std::vector<std::string> parts;
    for (const std::string& path : inputs)
        parts.push_back(fileText(path));
    std::string merged;
    try {
        merged = mergeSpectrumParts(table, parts);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("spectrum --merge: ") + e.what() + "; nothing is written");
    }
    writeTextOut(out, merged);
    return 0;
}

} // namespace

int runSpectrum(const Options& options)
{
    const TableOption t = tableOption(options);
    const QuantumTable table = quantumTableOption(options, t);
    if (options.isSet("merge"))
        return mergeSpectrum(options, table);
    if (!options.positional().isEmpty())
        throw UsageError("unexpected argument '" + argumentBytes(options.positional().first()) + "'");
    SpectrumRequest request = spectrumRequest(options, table, "spectrum");
    const std::string out = options.isSet("csv") ? options.text("csv").toStdString() : std::string();
    if (!out.empty())
        checkOutputPath("csv", out);

    std::optional<SpectrumRows> kept;
    if (options.isSet("resume")) {
        if (out.empty())
            throw UsageError("option --resume needs --csv FILE");
        if (options.isSet("classify"))
            throw UsageError("option --resume: the states are classified in one run with all their levels; "
                             "leave out --classify");
        kept = keptRows(out, request);
        if (kept)
            request.resume = kept->resume;
    }
    const ChaoticRegionSettings classify = regionSettings(options, "classify", request.jobs);

    const StopCheck stop = interruptCheck();
    request.stop = [&] { return stop && stop(); };
    request.progress = showProgress;
    Spectrum s;
    try {
        s = computeSpectrum(table, request);
    } catch (const std::invalid_argument& e) {
        if (!kept)
            throw;
        throw std::runtime_error(fileErrorText("resume from", out, std::string("Its rows do not go on here: ") + e.what() + "."));
    }
    if (options.isSet("classify") && s.complete) {
        const StateClassification c = classifyStates(table, s.levels, classify, request.stop);
        if (c.stopped) {
            std::fprintf(stderr, "vellacor-cli: stopped before the states were classified; nothing is written\n");
            return kInterruptedExitCode;
        }
        writeTextOut(out, spectrumCsv(s, c.overlaps));
        reportShares(c);
    } else {
        writeTextOut(out, kept ? resumedSpectrumCsv(*kept, s) : spectrumCsv(s));
        if (options.isSet("classify"))
            std::fprintf(stderr, "vellacor-cli: stopped before the states were classified: the levels alone are written\n");
    }
    for (const std::string& w : s.warnings)
        std::fprintf(stderr, "vellacor-cli: %s\n", w.c_str());
    if (s.withheld > 0)
        std::fprintf(stderr, "vellacor-cli: %zu level(s) left out: their error is above the tolerance\n", s.withheld);
    if (!s.complete) {
        std::fprintf(stderr, "vellacor-cli: stopped; the levels below k = %.10g are written\n", s.reached);
        return kInterruptedExitCode;
    }
    return 0;
}

QList<QCommandLineOption> eigenstateOptions()
{
    return tableOptions()
           + QList<QCommandLineOption>{
               valueOption("index", "the N-th level of its class, counted from k = 0", "N"),
               valueOption("class", "even or odd (default even)", "CLASS"),
               valueOption("csv", "write the boundary function u(s) = d psi/dn as rows s,u into FILE", "FILE"),
               valueOption("figure", "draw |psi|^2 over the table: .png, .svg or .pdf", "FILE"),
               valueOption("husimi", "draw the Poincare-Husimi function over (s, cos theta): .png, .svg or .pdf",
                           "FILE"),
               valueOption("grid", "columns of the psi grid (default 300)", "N"),
               QCommandLineOption("classical", "draw the border of the table's chaotic region over the Husimi "
                                               "function and give the state's overlap M with it"),
               valueOption("start-points", "orbits that map the chaotic region with --classical (default 1024)", "N"),
               valueOption("jobs", "threads at once (default: the number of cores)", "J"),
           };
}


int runEigenstate(const Options& options)
{
    const TableOption t = tableOption(options);
    EigenstateRequest request = eigenstateRequest(options);
    const QuantumTable table = quantumTableOption(options, t);
    const EigenstateFiles files = eigenstateFiles(options);
    ChaoticRegionSettings settings = regionSettings(options, "classical", request.jobs);
    settings.columns = 400;
    settings.rows = 200;

    const StopCheck stop = interruptCheck();
    request.stop = [&] { return stop && stop(); };
    Level level;
    Eigenstate state;
    if (!levelState(table, request, level, state))
        return kInterruptedExitCode;
    std::fprintf(stderr, "vellacor-cli: level %d (%s) at k = %s, error %s\n", level.index, parityName(level.parity),
                 plainGeneral(level.k, 15).c_str(), plainGeneral(level.error, 3).c_str());
    if (!files.csv.empty()) {
        std::string text = "s,u\n";
        for (std::size_t i = 0; i < state.s.size(); ++i)
            text += CsvLine().number(state.s[i], kPositionDigits).number(state.u[i], kPositionDigits).text() + "\n";
        writeTextOut(files.csv, text);
    }
    if (!files.figure.empty())
        writePsiFigure(state, level, files.figure);
    if (!files.husimi.empty()) {
        std::optional<ChaoticRegion> region;
        if (options.isSet("classical")) {
            region = chaoticRegion(table.geometry, settings, request.stop);
            if (region->stopped)
                return kInterruptedExitCode;
        }
        writeHusimiFigure(table, state, level, files.husimi, region ? &*region : nullptr);
    }
    return 0;
}

QList<QCommandLineOption> levelStatisticsOptions()
{
    return tableOptions() + levelChoiceOptions("the first N levels of the class")
           + QList<QCommandLineOption>{
               valueOption("class", "even or odd (default even): the classes are never mixed", "CLASS"),
               valueOption("tolerance", "take a level when its error is below this share of the mean spacing "
                                        "(default 0.001); a level left out is refused as a gap", "T"),
               valueOption("classical-regular", "the classical regular share, or phase-space to measure it: adds "
                                                "Berry-Robnik with rho1 held there", "R"),
               valueOption("bootstrap", "resamples of the spacings for the fits' errors (default 100)", "N"),
               valueOption("csv", "write the fits into FILE (default: standard output)", "FILE"),
               valueOption("figure", "draw P(S) with the fitted models: .png, .svg or .pdf", "FILE"),
               valueOption("jobs", "threads at once (default: the number of cores)", "J"),
           };
}

int runLevelStatistics(const Options& options)
{
    const TableOption t = tableOption(options);
    const QuantumTable table = quantumTableOption(options, t);
    if (options.isSet("class") && options.text("class") == "both")
        throw UsageError("option --class: 'both' mixes two classes whose levels do not repel; give even or odd");
    SpectrumRequest request = spectrumRequest(options, table, "level-statistics");
    if (!options.isSet("class"))
        request.odd = false;
    LevelStatisticsRequest statistics;
    // "phase-space": the table's own regular share, as spectrum --classify measures it.
    const bool measureClassical = options.isSet("classical-regular") && options.text("classical-regular") == "phase-space";
    if (options.isSet("classical-regular") && !measureClassical) {
        statistics.classicalRegular = options.real("classical-regular");
        if (!(statistics.classicalRegular >= 0.0 && statistics.classicalRegular <= 1.0))
            throw UsageError("option --classical-regular: '" + options.text("classical-regular").toStdString()
                             + "' is outside 0 <= R <= 1");
    }
    if (options.isSet("bootstrap"))
        statistics.bootstrap = wholeOption(options, "bootstrap", 10, 100000);
    statistics.jobs = request.jobs;
    try {
        checkStatisticsTable(table);
        checkLevelStatisticsRequest(statistics);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("level-statistics: ") + e.what());
    }
    const std::string out = options.isSet("csv") ? options.text("csv").toStdString() : std::string();
    const std::string figure = options.isSet("figure") ? options.text("figure").toStdString() : std::string();
    if (!out.empty())
        checkOutputPath("csv", out);
    if (!figure.empty()) {
        checkFigureEnding("figure", figure);
        checkOutputPath("figure", figure);
    }

    const StopCheck stop = interruptCheck();
    request.stop = [&] { return stop && stop(); };
    request.progress = showProgress;
    const Spectrum s = computeSpectrum(table, request);
    if (!s.complete) {
        std::fprintf(stderr, "vellacor-cli: stopped before the levels were all found; nothing is written\n");
        return kInterruptedExitCode;
    }
    if (measureClassical) {
        ChaoticRegionSettings settings;
        settings.jobs = request.jobs;
        const ChaoticRegion region = chaoticRegion(table.geometry, settings, request.stop);
        if (region.stopped)
            return kInterruptedExitCode;
        statistics.classicalRegular = region.regular;
        std::fprintf(stderr, "vellacor-cli: classical regular share %s +- %s of the phase space, %d orbits\n",
                     plainGeneral(region.regular, 4).c_str(), plainGeneral(region.regularStderr, 2).c_str(),
                     region.orbits);
    }
    LevelStatistics st;
    try {
        st = levelStatistics(table, s.levels, statistics);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("level-statistics: ") + e.what());
    }
    writeTextOut(out, spacingFitsCsv(st));
    if (!figure.empty()) {
        const std::string title = std::string("Spacings of the ") + (request.even ? "even" : "odd") + " levels, b = "
                                  + plainGeneral(t.b, 10) + ", rr = " + plainGeneral(t.rr, 10);
        writeSpacingFigure(st, title, figure);
    }
    return 0;
}
