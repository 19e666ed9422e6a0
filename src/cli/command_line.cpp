#include "cli/command_line.h"

#include "cli/analyse.h"
#include "cli/atlas.h"
#include "cli/escape.h"
#include "cli/figure.h"
#include "cli/geometry_trace.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/orbits.h"
#include "cli/quantum.h"
#include "cli/portrait.h"
#include "cli/series.h"
#include "files/program_version.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

struct Command {
    const char* summary;
    QList<QCommandLineOption> options;
    std::function<int(const Options&)> run;
    bool takesFiles = false; // arguments after the options are file names
};

std::map<QString, Command> commands()
{
    return {
        {"geometry", {"print every field of the built table, one per line", tableOptions(), runGeometry}},
        {"trace",
         {"print the run data file of a launch followed by N bounces",
          tableOptions() + launchOptions()
              + QList<QCommandLineOption>{valueOption("bounces", "number of bounces", "N"),
                                          QCommandLineOption("last-only", "print only the row of the last bounce")},
          runTrace}},
        {"portrait",
         {"run \"go\" once from start-up with these boxes and save the portrait (and a zoom)", portraitOptions(),
          runPortrait}},
        {"analyse",
         {"the right-click analysis at a phase point: period, stability, growth series and line fit",
          analyseOptions(), runAnalyse}},
        {"corner", {"the left-click corner approach at a phase point", cornerOptions(), runCorner}},
        {"figure",
         {"a phase portrait of many orbits with axes (or the table with an orbit's chords) as PNG, SVG or PDF",
          figureOptions(), runFigure}},
        {"series",
         {"the 440 portraits of \"queue\" for these boxes, on every core or in shards", seriesOptions(),
          runSeriesCommand}},
        {"lyapunov",
         {"the maximal Lyapunov exponent of one orbit by the tangent map", lyapunovOptions(), runLyapunov}},
        {"atlas",
         {"Lyapunov exponents, chaotic fractions and two-bounce traces over a grid of tables, as CSV rows; "
          "--merge FILE SHARD_FILES... joins shards",
          atlasOptions(), runAtlas, true}},
        {"escape",
         {"escape times through a hole in the boundary: the survival P(n) as CSV rows and the escape rate",
          escapeOptions(), runEscape}},
        {"orbits", {"the periodic orbits of a table up to a period, as CSV rows", orbitsOptions(), runOrbits}},
        {"bifurcation",
         {"the traces of the Birkhoff orbits of p/q followed along rr, as CSV rows and a figure",
          bifurcationOptions(), runBifurcation}},
        {"spectrum",
         {"the Dirichlet levels of the table in its two mirror classes, with their errors, as CSV rows; "
          "--merge FILE PART_FILES... joins the parts of --shard runs",
          spectrumOptions(), runSpectrum, true}},
        {"eigenstate",
         {"one level's state: its boundary function u(s) as CSV rows and |psi|^2 over the table as a figure",
          eigenstateOptions(), runEigenstate}},
        {"level-statistics",
         {"the spacings of one mirror class's levels against Poisson, Wigner, Brody and Berry-Robnik, as CSV rows "
          "of the fits and a figure",
          levelStatisticsOptions(), runLevelStatistics}},
    };
}

// "-o, --out" without the old spellings; a one-letter name alone is written
// "--b", as every page writes it.
std::string optionNames(const QCommandLineOption& option)
{
    QStringList shown;
    for (const QString& name : option.names())
        if (!isOldSpelling(option, name))
            shown << name;
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QString& x, const QString& y) { return x.size() < y.size(); });
    std::string text;
    for (const QString& name : shown) {
        if (!text.empty())
            text += ", ";
        text += (name.size() == 1 && shown.size() > 1 ? "-" : "--") + name.toStdString();
    }
    return text;
}

std::string optionLines(const Command& command)
{
    std::string text;
    for (const auto& option : command.options) {
        std::string line = "      " + optionNames(option);
        if (!option.valueName().isEmpty()) {
            line += ' ';
            line += option.valueName().toStdString();
        }
        line.append(line.size() < 28 ? 28 - line.size() : 1, ' ');
        text += line;
        text += option.description().toStdString();
        text += '\n';
    }
    return text;
}

const char* const kNumbersNote = "\nNumbers use '.' as the decimal point.";

void printHelp(const std::map<QString, Command>& all)
{
    std::string text = "Usage: vellacor-cli COMMAND [options]\n\nCommands:\n";
    for (const auto& [name, command] : all)
        text += "  " + name.toStdString() + ": " + command.summary + "\n" + optionLines(command);
    text += kNumbersNote
            + std::string(" --help prints this text; COMMAND --help that command's options; --version the version.\n");
    std::fputs(text.c_str(), stdout);
}

void printCommandHelp(const QString& name, const Command& command)
{
    std::string text = "Usage: vellacor-cli " + name.toStdString() + " [options]"
                       + (command.takesFiles ? " [FILES...]" : "") + "\n\n" + command.summary + "\n\nOptions:\n"
                       + optionLines(command) + "      -h, --help                print this help\n" + kNumbersNote
                       + "\n";
    std::fputs(text.c_str(), stdout);
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "vellacor-cli: %s\n", message.c_str());
    return 2;
}

// A note per old spelling the command line used, printed once the run went well.
std::string oldSpellingNotes(const Command& command, const QCommandLineParser& parser)
{
    std::string notes;
    for (const auto& option : command.options)
        for (const QString& name : option.names())
            if (isOldSpelling(option, name) && parser.optionNames().contains(name))
                notes += "vellacor-cli: note: --" + name.toStdString() + " is the old spelling of "
                         + optionNames(option) + "; it still works\n";
    return notes;
}

// Given twice, the earlier value would go unchecked and unused: only the
// options that add a value each time may repeat. The message, or empty.
std::string repeatedOption(const Command& command, const QCommandLineParser& parser)
{
    std::map<QString, int> given;
    for (const QString& typed : parser.optionNames()) {
        for (const auto& option : command.options) {
            if (!option.names().contains(typed) || kRepeatable.contains(option.names().first()))
                continue;
            if (++given[typed] == 2) // two spellings of one option have a message of their own
                return "option " + std::string(typed == "o" ? "-" : "--") + argumentBytes(typed)
                       + " is given more than once: give it once";
        }
    }
    return {};
}

// Runs the command on its parsed options and returns the exit code.
int runCommand(const Command& command, const QCommandLineParser& parser)
{
    QStringList known;
    for (const auto& option : command.options)
        known << option.names();
    // After a run that went well: a failure stays the one line it is.
    struct Notes {
        std::string text;
        bool failed = true;
        ~Notes()
        {
            if (!failed)
                std::fputs(text.c_str(), stderr);
        }
    } printed{oldSpellingNotes(command, parser)};
    installSignalHandlers();
    try {
        const int code = command.run(Options(parser, known));
        checkStandardOutput();
        printed.failed = code != 0;
        return exitCodeAfterSignals(code);
    } catch (const UsageError& e) {
        return usageError(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellacor-cli: %s\n", e.what());
        return 1;
    }
}

} // namespace

int runCommandLine(const QStringList& args)
{
    const auto all = commands();
    if (args.size() == 2 && args[1] == "--version") {
        std::printf("vellacor-cli %s\n", kProgramVersion);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        printHelp(all);
        return args.size() < 2 ? 2 : 0;
    }
    const auto found = all.find(args[1]);
    if (found == all.end())
        return usageError("unknown command '" + args[1].toStdString() + "' (see --help)");
    const Command& command = found->second;

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(command.options);
    const QCommandLineOption help(QStringList{"h", "help"}, "print the help");
    parser.addOption(help);
    QStringList commandArgs = args;
    commandArgs.removeAt(1);
    if (!parser.parse(commandArgs))
        return usageError(parser.errorText().toStdString());
    if (parser.isSet(help)) {
        printCommandHelp(found->first, command);
        return 0;
    }
    if (!command.takesFiles && !parser.positionalArguments().isEmpty())
        return usageError("unexpected argument '" + parser.positionalArguments().first().toStdString() + "'");
    if (const std::string repeated = repeatedOption(command, parser); !repeated.empty())
        return usageError(repeated);
    return runCommand(command, parser);
}
