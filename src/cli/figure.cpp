#include "cli/figure.h"

#include "cli/interrupt.h"
#include "cli/orbits.h"
#include "figures/figure_frame.h"
#include "figures/phase_figure.h"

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
    figure.b = options.real("b");
    figure.rr = options.real("rr");
    figure.width = positive(options, "width", figure.width);
    figure.height = positive(options, "height", figure.height);
}

std::string output(const Options& options)
{
    const std::string path = options.text("o").toStdString();
    if (!knownFigureEnding(path))
        throw UsageError("option -o: '" + path + "' is no file name ending in .png, .svg or .pdf");
    return path;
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
    writeChordFigure(figure, path);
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
        figure.window = numberList(options, "window", 4);
    if (options.isSet("title"))
        figure.title = options.text("title").toStdString();
    figure.cornerCurves = options.isSet("corners");
    figure.jobs = jobsOption(options);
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
