#include "cli/figure.h"

#include "cli/interrupt.h"
#include "cli/orbits.h"
#include "figures/figure_frame.h"
#include "figures/phase_figure.h"
#include "files/file_io.h"
#include "numbers/number_text.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

PhaseStart startOption(const QString& text)
{
    const auto numbers = numberList("orbit", text, 2);
    return {numbers[0], numbers[1]};
}

int positive(const Options& options, const char* name, int otherwise)
{
    if (!options.isSet(name))
        return otherwise;
    const int value = options.integer(name);
    if (value < 1)
        throw UsageError(std::string("option --") + name + ": '" + options.text(name).toStdString()
                         + "' is not a positive count");
    return value;
}

template <class Figure>
void readCommon(const Options& options, Figure& figure)
{
    const TableOption table = tableOption(options);
    figure.b = table.b;
    figure.rr = table.rr;
    if (options.isSet("width"))
        figure.width = wholeOption(options, "width", 200, 20000);
    if (options.isSet("height"))
        figure.height = wholeOption(options, "height", 150, 20000);
}

std::string output(const Options& options)
{
    const std::string path = options.text("o").toStdString();
    if (!knownFigureEnding(path))
        throw UsageError("option -o: '" + path + "' is no file name ending in .png, .svg or .pdf");
    if (const std::string problem = outputProblem(path); !problem.empty())
        throw UsageError("option -o: " + problem);
    return path;
}

// Finite, in order, and within the phase plane widened by its own size on
// each side: past that the axes would need more ticks than memory holds.
std::vector<double> windowOption(const Options& options, const PhaseFigure& figure)
{
    const std::vector<double> w = numberList(options, "window", 4);
    const TableGeometry g = buildTable(figure.b, figure.rr);
    const PhaseRaster whole = wholePhasePlane(g, figure.coords, 1, 1);
    const double sSize = whole.sTo - whole.sFrom, ySize = whole.yTo - whole.yFrom;
    const double sLow = whole.sFrom - sSize, sHigh = whole.sTo + sSize, yLow = whole.yFrom - ySize,
                 yHigh = whole.yTo + ySize;
    const bool inside = w[0] >= sLow && w[1] <= sHigh && w[2] >= yLow && w[3] <= yHigh;
    const bool ordered = w[1] - w[0] >= 1e-9 * sSize && w[3] - w[2] >= 1e-9 * ySize;
    if (!inside || !ordered) {
        auto n = [](double v) { return formatGeneral(v, 6, 0); };
        throw UsageError("option --window: '" + options.text("window").toStdString() + "' needs s from < s to within "
                         + n(sLow) + " ... " + n(sHigh) + " and lower < upper within " + n(yLow) + " ... " + n(yHigh)
                         + " (" + (figure.coords == PhaseCoords::cosine ? "cos theta" : "degrees") + ")");
    }
    return w;
}

int runChords(const Options& options)
{
    ChordFigure figure;
    readCommon(options, figure);
    const QStringList orbits = options.texts("orbit");
    if (orbits.size() != 1)
        throw UsageError("option --chords: give exactly one --orbit S,DEG");
    figure.start = startOption(orbits.first());
    figure.chords = positive(options, "chords", 0);
    if (options.isSet("title"))
        figure.title = options.text("title").toStdString();
    const std::string path = output(options);
    if (const std::string problem = chordFigureProblem(figure); !problem.empty())
        throw UsageError(problem);
    if (!writeChordFigure(figure, path, interruptCheck())) {
        std::fprintf(stderr, "vellacor-cli: interrupted; %s shows the chords drawn so far\n", path.c_str());
        return kInterruptedExitCode;
    }
    return 0;
}

} // namespace

QList<QCommandLineOption> figureOptions()
{
    return tableOptions()
           + QList<QCommandLineOption>{
               valueOption("orbit", "a launch: distance along the perimeter, angle in degrees (repeatable)", "S,DEG"),
               valueOption("orbits-grid", "an NS x NT grid of launches over the shown phase plane", "NS,NT"),
               valueOption("bounces", "bounces per orbit (default 100000)", "N"),
               valueOption("coords", "vertical axis: angle (theta in degrees) or cosine (cos theta)", "angle|cosine"),
               valueOption("color-by", "orbit (a colour each) or density (visits per pixel)", "orbit|density"),
               valueOption("window", "shown s and vertical bounds, in the vertical axis's unit", "KN,KX,PN,PX"),
               valueOption("width", "figure width in pixels (default 1200)", "W"),
               valueOption("height", "figure height in pixels (default 900)", "H"),
               valueOption("title", "title (default \"b = B, rr = RR\")", "TEXT"),
               QCommandLineOption("corners", "draw the four corner curves"),
               valueOption("chords", "draw the table and the first N chords of the one --orbit instead", "N"),
               valueOption("jobs", "orbits run at once (default: the number of cores)", "J"),
               maxMemoryOption(),
               valueOption("o", "the figure: .png, .svg or .pdf", "FILE"),
               periodicOption(),
           };
}

int runFigure(const Options& options)
{
    if (options.isSet("chords"))
        return runChords(options);
    PhaseFigure figure;
    readCommon(options, figure);
    for (const QString& text : options.texts("orbit"))
        figure.starts.push_back(startOption(text));
    if (options.isSet("orbits-grid")) {
        const auto grid = numberList(options, "orbits-grid", 2);
        if (!(grid[0] >= 1 && grid[1] >= 1 && grid[0] <= 1e6 && grid[1] <= 1e6) || grid[0] != int(grid[0])
            || grid[1] != int(grid[1]))
            throw UsageError("option --orbits-grid: '" + options.text("orbits-grid").toStdString()
                             + "' needs two positive whole numbers");
        figure.gridS = int(grid[0]);
        figure.gridT = int(grid[1]);
    }
    figure.bounces = positive(options, "bounces", int(figure.bounces));
    if (options.isSet("coords")) {
        const QString coords = options.text("coords");
        if (coords != "angle" && coords != "cosine")
            throw UsageError("option --coords: '" + coords.toStdString() + "' is neither angle nor cosine");
        figure.coords = coords == "cosine" ? PhaseCoords::cosine : PhaseCoords::angle;
    }
    if (options.isSet("color-by")) {
        const QString by = options.text("color-by");
        if (by != "orbit" && by != "density")
            throw UsageError("option --color-by: '" + by.toStdString() + "' is neither orbit nor density");
        figure.colouring = by == "density" ? PhaseColouring::density : PhaseColouring::orbit;
    }
    if (options.isSet("window"))
        figure.window = windowOption(options, figure);
    if (options.isSet("title"))
        figure.title = options.text("title").toStdString();
    figure.cornerCurves = options.isSet("corners");
    // A raster of counts per job, and about three more for the pictures made from it.
    const std::uint64_t raster = std::uint64_t(figure.width) * std::uint64_t(figure.height) * 4 + (std::uint64_t(2) << 20);
    figure.jobs = jobsWithinMemory(jobsOption(options), 3 * raster + (std::uint64_t(64) << 20), raster,
                                   memoryLimitOption(options), "give a smaller --width and --height");
    const std::string path = output(options);
    if (const std::string problem = phaseFigureProblem(figure); !problem.empty())
        throw UsageError(problem);
    if (options.isSet("periodic"))
        return runPeriodicFigure(options, figure, path);
    if (!writePhaseFigure(figure, path, interruptCheck())) {
        std::fprintf(stderr, "vellacor-cli: interrupted; %s shows the bounces computed so far\n", path.c_str());
        return kInterruptedExitCode;
    }
    return 0;
}
