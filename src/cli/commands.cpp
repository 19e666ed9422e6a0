#include "cli/commands.h"

#include "cli/interrupt.h"
#include "dynamics/boundary.h"
#include "dynamics/bounce.h"
#include "dynamics/orbit.h"
#include "platform/conversion.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

QCommandLineOption valueOption(const char* name, const char* help, const char* valueName)
{
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(valueName));
}

QList<QCommandLineOption> tableOptions()
{
    return {
        valueOption("b", "half the top side of the trapezoid (0 < b <= 1)", "B"),
        valueOption("rr", "ratio of the side-arc radius to the bottom-arc radius (>= 1)", "RR"),
    };
}

QList<QCommandLineOption> launchOptions()
{
    return {
        valueOption("distance", "launch distance along the perimeter from the top right corner", "S"),
        valueOption("angle", "launch angle to the tangent in degrees (0...180)", "DEG"),
    };
}

QString Options::required(const QString& name) const
{
    if (!isSet(name))
        throw UsageError("missing option --" + name.toStdString());
    return parser_.value(name);
}

double Options::real(const QString& name) const
{
    const QString value = required(name);
    try {
        return textToReal(value.toStdString(), '.');
    } catch (const ConversionError&) {
        throw UsageError("option --" + name.toStdString() + ": '" + value.toStdString() + "' is not a valid number");
    }
}

int Options::integer(const QString& name) const
{
    const QString value = required(name);
    try {
        return textToInteger(value.toStdString());
    } catch (const ConversionError&) {
        throw UsageError("option --" + name.toStdString() + ": '" + value.toStdString() + "' is not a whole number");
    }
}

QString Options::text(const QString& name) const
{
    return required(name);
}

QStringList Options::texts(const QString& name) const
{
    return known_.contains(name) ? parser_.values(name) : QStringList();
}

std::vector<double> numberList(const QString& option, const QString& value, int count)
{
    const QStringList parts = value.split(',');
    if (parts.size() != count)
        throw UsageError("option --" + option.toStdString() + ": '" + value.toStdString() + "' needs "
                         + std::to_string(count) + " numbers separated by commas");
    std::vector<double> numbers;
    for (const QString& part : parts) {
        try {
            numbers.push_back(textToReal(part.toStdString(), '.'));
        } catch (const ConversionError&) {
            throw UsageError("option --" + option.toStdString() + ": '" + part.toStdString() + "' is not a valid number");
        }
    }
    return numbers;
}

std::vector<double> numberList(const Options& options, const QString& name, int count)
{
    return numberList(name, options.text(name), count);
}

int jobsOption(const Options& options)
{
    if (!options.isSet("jobs"))
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int jobs = options.integer("jobs");
    if (jobs < 1)
        throw UsageError("option --jobs: '" + options.text("jobs").toStdString() + "' is not a positive count");
    return jobs;
}

std::string Options::boxText(const QString& name) const
{
    real(name);
    return required(name).toStdString();
}

ShardOption shardOption(const Options& options)
{
    if (!options.isSet("shard"))
        return {};
    const QString text = options.text("shard");
    const QStringList parts = text.split('/');
    bool ok1 = false, ok2 = false;
    ShardOption s;
    if (parts.size() == 2) {
        s.index = parts[0].toInt(&ok1);
        s.count = parts[1].toInt(&ok2);
    }
    if (!ok1 || !ok2 || s.count < 1 || s.index < 0 || s.index >= s.count)
        throw UsageError("option --shard: '" + text.toStdString() + "' is not I/K with 0 <= I < K");
    return s;
}

void showProgress(std::size_t done, std::size_t total)
{
    if (!isatty(STDERR_FILENO) || total == 0)
        return;
    const std::size_t width = 40, filled = width * done / total;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 done, total);
    if (done == total)
        std::fprintf(stderr, "\n");
}

int runGeometry(const Options& options)
{
    const double b = options.real("b");
    const double rr = options.real("rr");
    TableGeometry g;
    PhaseWindow window;
    buildGeometry(g, window, b, rr);
    const struct { const char* name; double value; } fields[] = {
        {"b", g.b}, {"rr", g.rr}, {"alpha", g.alpha}, {"delta", g.delta},
        {"sideHalfAngle", g.sideHalfAngle}, {"bottomHalfAngle", g.bottomHalfAngle}, {"legTilt", g.legTilt},
        {"corner1.x", g.corner1.x}, {"corner1.y", g.corner1.y}, {"corner2.x", g.corner2.x},
        {"corner2.y", g.corner2.y}, {"corner3.x", g.corner3.x}, {"corner3.y", g.corner3.y},
        {"corner4.x", g.corner4.x}, {"corner4.y", g.corner4.y},
        {"x1", g.x1}, {"y1", g.y1}, {"r", g.r}, {"x2", g.x2}, {"y2", g.y2}, {"R8", g.R8},
        {"x3", g.x3}, {"y3", g.y3}, {"R", g.R}, {"x4", g.x4}, {"y4", g.y4},
        {"sEnd1", g.sEnd1}, {"sEnd2", g.sEnd2}, {"sEnd3", g.sEnd3}, {"sEnd4", g.sEnd4},
    };
    for (const auto& f : fields)
        std::printf("%s %s\n", f.name, plainGeneral(f.value, 17).c_str());
    return 0;
}

int runTrace(const Options& options)
{
    const double b = options.real("b");
    const double rr = options.real("rr");
    const double distance = options.real("distance");
    const double angle = options.real("angle");
    const int bounces = options.integer("bounces");
    const bool lastOnly = options.isSet("last-only");

    TableGeometry g;
    PhaseWindow window;
    BilliardState st;
    RunDataFile dataFile;
    buildGeometry(g, window, b, rr);
    st.s0 = distance;
    st.cosTheta = std::cos(launchRadians(angle));

    // The header goes to standard output only when the whole file is asked for.
    std::FILE* sink = lastOnly ? std::fopen("/dev/null", "w") : stdout;
    dataFile.redirect = sink;
    launch(st, g, window, dataFile, b);
    std::int64_t done = 0;
    try {
        done = runOrbit(st, g, bounces, interruptCheck(), [&](const BilliardState& hit) {
            if (!lastOnly)
                writeRunDataRow(dataFile, hit.hitX, hit.hitY, hit.s, hit.theta);
        });
    } catch (const BounceProblem& e) {
        closeRunDataFile(dataFile);
        std::printf("%s", e.what());
        return 1;
    }
    closeRunDataFile(dataFile);
    if (lastOnly) {
        std::fclose(sink);
        if (done > 0) {
            char row[160];
            const int n = formatRunDataRow(row, st.hitX, st.hitY, st.s, st.theta);
            std::fwrite(row, 1, static_cast<std::size_t>(n), stdout);
        }
    }
    if (done < bounces)
        return kInterruptedExitCode;
    return 0;
}
