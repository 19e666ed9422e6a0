// The chord figure of one orbit, 1000 and 10000 chords, as PNG and as SVG in
// one run: the raster drawing should cost about what writing the vector file
// does, and grow no faster than the number of chords.
#include "figures/phase_figure.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_Chords(benchmark::State& state, const char* ending)
{
    ChordFigure f;
    f.start = {1.0, 50.0}; // a chaotic orbit of the mixed table: chords cross everywhere
    f.chords = state.range(0);
    const auto file = std::filesystem::temp_directory_path() / (std::string("vellacor-chords-bench.") + ending);
    for (auto _ : state)
        writeChordFigure(f, file.string());
    state.SetItemsProcessed(state.iterations() * f.chords);
    std::filesystem::remove(file);
}

BENCHMARK_CAPTURE(BM_Chords, png, "png")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK_CAPTURE(BM_Chords, svg, "svg")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    // The PNG's share above the SVG's is mostly encoding the picture; a
    // stroke of the chords as one path once made it a thousand times the SVG's.
    reporter.printRatio("10000 chords, PNG / SVG, processor:", "BM_Chords/png/10000", "BM_Chords/svg/10000",
                        "a few at most", true);
    reporter.printRatio("10000 chords, PNG / SVG, wall:", "BM_Chords/png/10000", "BM_Chords/svg/10000", "a few at most");
    reporter.printRatio("PNG, 10000 / 1000 chords, processor:", "BM_Chords/png/10000", "BM_Chords/png/1000",
                        "at most 10", true);
    return 0;
}
