// The series queue, `series --repeat 2` (440 portraits of 1.5 MB, mostly
// drawing, encoding and writing rather than bounces), on one job against
// two, with the portraits on disk (the temporary folder) and in memory
// (/dev/shm when there is one): in one run so that the ratios count. Each
// iteration overwrites the portraits of the one before, as a repeated run does.
#include "cli/command_line.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A command as the tool runs it, its standard output thrown away.
int command(const QStringList& args)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    std::FILE* nowhere = std::freopen("/dev/null", "w", stdout);
    const int code = runCommandLine(QStringList{"vellacor-cli"} + args);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    (void)nowhere;
    return code;
}

void series(benchmark::State& state, const fs::path& root)
{
    const fs::path dir = root / "vellacor-series-bench" / std::to_string(state.range(0));
    fs::create_directories(dir);
    const QStringList args{"series", "--distance", "1", "--angle", "45", "--repeat", "2", "--jobs",
                           QString::number(state.range(0)), "--out-dir", QString::fromStdString(dir.string())};
    for (auto _ : state)
        if (command(args) != 0)
            state.SkipWithError("series failed");
    state.SetItemsProcessed(state.iterations() * 440);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_SeriesOnDisk(benchmark::State& state) { series(state, fs::temp_directory_path()); }

void BM_SeriesInMemory(benchmark::State& state)
{
    if (!fs::is_directory("/dev/shm")) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    series(state, "/dev/shm");
}

BENCHMARK(BM_SeriesOnDisk)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_SeriesInMemory)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    reporter.printRatio("series on disk, one job / two:", "BM_SeriesOnDisk/jobs:1", "BM_SeriesOnDisk/jobs:2",
                        "goal at least 1.8");
    reporter.printRatio("series in memory, one job / two:", "BM_SeriesInMemory/jobs:1", "BM_SeriesInMemory/jobs:2",
                        "goal at least 1.8");
    return 0;
}
