// A density figure at print size (4000 x 3000, written as PNG: counting,
// frame and encoding) against the same bare bounces on one core, and on one
// job against two; the PNG encoding of such a figure alone on one and two
// jobs: in one run so that the ratios are what counts. VELLACOR_FIGURE_HITS sets the hit count
// (default 1e8); a smaller count gives the same ratios less the PNG's share.
// On a busy machine compare all_threads_cpu_s of one job with the bare
// bounces' CPU time; the two-job speed-up needs an idle one.
#include "dynamics/boundary.h"
#include "dynamics/bounce.h"
#include "figures/figure_frame.h"
#include "figures/phase_figure.h"
#include "figures/png_file.h"

#include <QBuffer>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

long hits()
{
    const char* text = std::getenv("VELLACOR_FIGURE_HITS");
    return text ? std::max(1L, std::atol(text)) : 100000000L;
}

// A 10 x 10 grid of launches over a mixed table: chaos and islands.
PhaseFigure densityFigure(int jobs)
{
    PhaseFigure f;
    f.gridS = 10;
    f.gridT = 10;
    f.bounces = hits() / 100;
    f.colouring = PhaseColouring::density;
    f.coords = PhaseCoords::cosine;
    f.width = 4000;
    f.height = 3000;
    f.jobs = jobs;
    return f;
}

void BM_BareBounces(benchmark::State& state)
{
    const PhaseFigure f = densityFigure(1);
    const TableGeometry g = buildTable(f.b, f.rr);
    const auto starts = startGrid(g, wholePhasePlane(g, f.coords, 1, 1), f.gridS, f.gridT);
    for (auto _ : state) {
        for (const PhaseStart& start : starts) {
            BilliardState st;
            st.arcIndex = 1;
            boundaryPoint(st, g, std::cos(start.thetaDegrees * kPi / 180.0), start.s);
            for (long i = 0; i < f.bounces; ++i) {
                bounce(st, g);
                benchmark::DoNotOptimize(st.s);
                benchmark::DoNotOptimize(st.cosTheta);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * long(starts.size()) * f.bounces);
}

// CPU seconds of every thread of the process: on a busy machine the fair
// measure of one job's cost, where wall time counts other programs too.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_DensityFigure(benchmark::State& state)
{
    const PhaseFigure f = densityFigure(int(state.range(0)));
    const auto file = std::filesystem::temp_directory_path() / "vellacor-figure-bench.png";
    const double before = processSeconds();
    for (auto _ : state)
        writePhaseFigure(f, file.string());
    state.counters["all_threads_cpu_s"] = (processSeconds() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * long(f.gridS * f.gridT) * f.bounces);
    std::filesystem::remove(file);
}

// The figure as it is encoded: a print-size density figure of few hits
// (the picture's make-up, not its count, sets the encoder's work).
const QImage& densityPicture()
{
    static const QImage picture = [] {
        PhaseFigure f = densityFigure(2);
        f.bounces = 100000;
        bool complete = false;
        const FigureFrame frame = phaseFigureFrame(f, {}, complete);
        QImage image(frame.width, frame.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintFrame(p, frame);
        return image;
    }();
    return picture;
}

void BM_DensityPng(benchmark::State& state)
{
    ensureGuiApplication();
    const QImage& image = densityPicture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& piece : pngPieces(image, int(state.range(0))))
            bytes += piece.size();
    }
    state.counters["png_bytes"] = double(bytes);
}

// The same picture through Qt's own PNG writer at the speed the figures used
// (quality 85, deflate level 1): the yardstick of one job's encoding.
void BM_DensityPngQt(benchmark::State& state)
{
    ensureGuiApplication();
    const QImage& image = densityPicture();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 85);
        bytes = png.size();
    }
    state.counters["png_bytes"] = double(bytes);
}

BENCHMARK(BM_BareBounces)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DensityFigure)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DensityPng)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DensityPngQt)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    reporter.printRatio("density figure, one job / two:", "BM_DensityFigure/jobs:1", "BM_DensityFigure/jobs:2",
                        "goal at least 1.8");
    reporter.printRatio("its PNG encoding, one job / two:", "BM_DensityPng/jobs:1", "BM_DensityPng/jobs:2",
                        "goal at least 1.8");
    reporter.printRatio("its PNG encoding on one job / Qt's writer:", "BM_DensityPng/jobs:1", "BM_DensityPngQt",
                        "at most 1", true);
    return 0;
}
