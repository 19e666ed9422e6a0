#include "phase/series.h"

#include "dynamics/boundary.h"
#include "phase/image_files.h"
#include "phase/launch.h"
#include "files/file_io.h"
#include "numbers/number_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <system_error>

std::vector<SeriesStep> seriesSteps(char sep)
{
    std::vector<SeriesStep> steps;
    steps.reserve(kSeriesRuns);
    for (float p = 50.0f; p <= 100.0f; p += 5.0f) {
        const std::string bText = formatGeneral(static_cast<double>(0.01L * p), 15, 0, sep);
        for (float q = 1000.0f; q < 1200.0f; q += 5.0f) {
            const std::string rrText = formatGeneral(static_cast<double>(0.01L * q), 15, 0, sep);
            steps.push_back({static_cast<int>(steps.size()), bText, rrText});
        }
    }
    return steps;
}

void prepareSeriesRun(ProgramState& state, const SeriesStep& step, const PanelTexts& boxes,
                      const RunControls& controls, MainView& view, RunDataFile& dataFile)
{
    MainView::call(view.setEdit1Text, step.bText);
    MainView::call(view.setEdit2Text, step.rrText);
    readRunParameters(state, PanelTexts{step.bText, step.rrText, boxes.distance, boxes.angle, boxes.repeat}, view);
    launch(state.billiard, state.geometry, state.window, dataFile, state.bTyped);
    ++state.runCounter;

    // The whole phase plane, whatever the window: marks skip its test and offsets.
    state.window.scaleX = kPlotWidth / state.geometry.sEnd4;
    state.window.scaleY = 211.9938884644767; // 666 / 3.1416
    state.markSize = controls.pointSizeIndex + 2;
}

PassesDone plotSeriesRun(ProgramState& state, Canvas& phaseImage, const RunControls& controls, MainView& view)
{
    blankPhaseImage(phaseImage, controls.colour);
    const MarkStamp stamp(phaseImage, state.markSize);
    const int m = state.markSize;
    const double scaleX = state.window.scaleX, scaleY = state.window.scaleY;
    const PassesDone done = runPasses(state, 1001, static_cast<long>(state.repeatCount) + 1, view,
                                      [&](const BilliardState& b) {
                                          drawMark(phaseImage, stamp, m, b.s * scaleX, b.theta * scaleY);
                                      });
    if (controls.grid)
        drawGrid(phaseImage, state.geometry, state.window, state.billiard, scaleX, scaleY);
    return done;
}

void runSeriesStep(ProgramState& state, Canvas& phaseImage, const SeriesStep& step, const PanelTexts& boxes,
                   const RunControls& controls, MainView& view)
{
    MainView::call(view.seriesRun, step.index, kSeriesRuns);
    prepareSeriesRun(state, step, boxes, controls, view, state.dataFile);
    plotSeriesRun(state, phaseImage, controls, view);
    endRun(state, phaseImage, false, view);
}

bool enterSeriesDirectory(ProgramState& state)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (state.seriesDirectory.empty()) {
        const fs::path here = fs::current_path(ec);
        if (ec)
            return false;
        state.seriesDirectory = (here / kSeriesDirectory).string();
    }
    fs::create_directories(state.seriesDirectory, ec);
    fs::current_path(state.seriesDirectory, ec);
    return !ec;
}

namespace {

// What a run's drawing depends on, as its launch left the records.
struct PlotInput {
    TableGeometry geometry;
    BilliardState billiard;
    PhaseWindow window;
    int repeatCount = 0, markSize = 2;
};

PlotInput plotInput(const ProgramState& state)
{
    return {state.geometry, state.billiard, state.window, state.repeatCount, state.markSize};
}

bool sameDoubles(const double* a, const double* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

// Bit for bit, what a launch sets; the hit fields are the first bounce's.
bool samePlot(const PlotInput& a, const PlotInput& b)
{
    static_assert(sizeof(TableGeometry) % sizeof(double) == 0 && sizeof(PhaseWindow) % sizeof(double) == 0);
    const BilliardState &p = a.billiard, &q = b.billiard;
    return sameDoubles(reinterpret_cast<const double*>(&a.geometry), reinterpret_cast<const double*>(&b.geometry),
                       sizeof(TableGeometry) / sizeof(double))
           && sameDoubles(reinterpret_cast<const double*>(&a.window), reinterpret_cast<const double*>(&b.window),
                          sizeof(PhaseWindow) / sizeof(double))
           && sameDoubles(&p.s0, &q.s0, 8) && p.arcIndex == q.arcIndex
           && a.repeatCount == b.repeatCount && a.markSize == b.markSize;
}

// One run drawn off the calling thread.
struct Slot {
    PlotInput input;
    Canvas canvas;
    // Written by the worker, read once `ready` is set (under the mutex).
    BilliardState billiard;
    int progress = 0;
    PassesDone done;
    std::vector<unsigned char> bytes;
    std::exception_ptr error;
    bool ready = false;
    std::atomic<int> liveProgress{0};

    Slot(const PlotInput& in, const Canvas& start) : input(in), canvas(start) {}
};

class Workers {
public:
    Workers(int count, const RunControls& controls) : controls_(controls)
    {
        try {
            for (int t = 0; t < count; ++t)
                threads_.emplace_back([this] { work(); });
        } catch (const std::exception& e) {
            // Out of threads or memory: the ones started end before the message.
            const std::size_t started = threads_.size();
            shutDown();
            throw std::runtime_error("cannot start thread " + std::to_string(started + 1) + " of "
                                     + std::to_string(count) + " (" + e.what() + "): ask for fewer jobs");
        }
    }
    ~Workers() { shutDown(); }

    void shutDown()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        cancel_.store(true);
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    void add(Slot* slot)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(slot);
        }
        wake_.notify_one();
    }

    // Waits for the slot, calling `pulse` about 30 times a second meanwhile.
    template <class Pulse>
    void wait(Slot& slot, Pulse&& pulse)
    {
        std::unique_lock lock(mutex_);
        while (!slot.ready) {
            if (done_.wait_for(lock, std::chrono::milliseconds(33), [&] { return slot.ready; }))
                break;
            lock.unlock();
            pulse();
            lock.lock();
        }
    }

private:
    void work()
    {
        for (;;) {
            Slot* slot;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
                if (closing_)
                    return;
                slot = queue_.front();
                queue_.pop_front();
            }
            draw(*slot);
            {
                std::lock_guard lock(mutex_);
                slot->ready = true;
            }
            done_.notify_all();
        }
    }

    void draw(Slot& slot)
    {
        try {
            ProgramState local;
            local.geometry = slot.input.geometry;
            local.billiard = slot.input.billiard;
            local.window = slot.input.window;
            local.repeatCount = slot.input.repeatCount;
            local.markSize = slot.input.markSize;
            MainView view;
            view.progress = [&slot](int p) { slot.liveProgress.store(p, std::memory_order_relaxed); };
            view.stop = [this] { return cancel_.load(std::memory_order_relaxed); };
            try {
                slot.done = plotSeriesRun(local, slot.canvas, controls_, view);
            } catch (...) {
                slot.billiard = local.billiard;
                slot.progress = local.progress;
                throw;
            }
            slot.billiard = local.billiard;
            slot.progress = local.progress;
            slot.bytes = slot.canvas.bitmapBytes();
        } catch (...) {
            slot.error = std::current_exception();
        }
    }

    const RunControls controls_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Slot*> queue_;
    bool closing_ = false;
    // Set when the queue ends early: runs at work stop at their next pass.
    std::atomic<bool> cancel_{false};
    std::vector<std::thread> threads_;
};

// The records a launch reads, for working out the runs ahead of the queue.
void copyForLookahead(ProgramState& to, const ProgramState& from)
{
    to.geometry = from.geometry;
    to.billiard = from.billiard;
    to.window = from.window;
    to.resume = from.resume;
    to.sep = from.sep;
    to.bTyped = from.bTyped;
    to.paramsEdited = from.paramsEdited;
    to.runCounter = from.runCounter;
    to.repeatCount = from.repeatCount;
    to.markSize = from.markSize;
}

} // namespace

int runSeries(ProgramState& state, Canvas& phaseImage, const PanelTexts& boxes, const RunControls& controls,
              MainView& view, const SeriesQueue& queue)
{
    const std::vector<SeriesStep> steps = seriesSteps(state.sep);
    const int total = static_cast<int>(steps.size());
    auto owned = [&](int i) { return !queue.owns || queue.owns(i); };
    const int jobs = std::max(queue.jobs, 1);
    const int lookahead = 2 * jobs;

    // The runs ahead are worked out on a copy of the records, with boxes of
    // their own and no data file; each is checked against the real launch
    // when its turn comes.
    ProgramState ahead;
    copyForLookahead(ahead, state);
    std::FILE* nowhere = jobs > 1 ? std::fopen("/dev/null", "w") : nullptr;
    // One job draws on this thread, as the queue always did.
    const bool threads = nowhere != nullptr;
    RunDataFile aheadFile;
    aheadFile.redirect = nowhere;
    std::string aheadB = boxes.b, aheadRr = boxes.rr;
    MainView aheadView;
    aheadView.setEdit1Text = [&](const std::string& t) {
        if (t != aheadB) {
            aheadB = t;
            edit1Change(ahead, t, aheadView);
        }
    };
    aheadView.setEdit2Text = [&](const std::string& t) {
        if (t != aheadRr) {
            aheadRr = t;
            edit2Change(ahead);
        }
    };

    std::vector<std::unique_ptr<Slot>> pending(steps.size());
    int prepared = 0, waiting = 0;
    struct CloseNowhere {
        std::FILE* f;
        ~CloseNowhere() { if (f) std::fclose(f); }
    } closeNowhere{nowhere};
    std::optional<Workers> workers;
    if (threads)
        workers.emplace(jobs, controls);
    bool stop = false;
    auto pulse = [&](const Slot* slot) {
        if (slot)
            MainView::call(view.progress, slot->liveProgress.load(std::memory_order_relaxed));
        stop = stopRequested(view.stop) || stop;
    };
    // A portrait drawn here: the stop check still paints, and a stop waits
    // for the portrait's end.
    MainView drawView = view;
    drawView.stop = [&] {
        pulse(nullptr);
        return false;
    };

    int i = 0;
    for (; i < total && !stop; ++i) {
        // Keep the threads busy with the runs just ahead.
        while (threads && prepared < total && waiting < lookahead) {
            prepareSeriesRun(ahead, steps[prepared], boxes, controls, aheadView, aheadFile);
            if (owned(prepared)) {
                pending[prepared] = std::make_unique<Slot>(plotInput(ahead), phaseImage);
                workers->add(pending[prepared].get());
                ++waiting;
            }
            ++prepared;
        }

        const SeriesStep& step = steps[i];
        MainView::call(view.seriesRun, step.index, total);
        prepareSeriesRun(state, step, boxes, controls, view, state.dataFile);
        if (!owned(i)) {
            pulse(nullptr);
            continue;
        }
        std::vector<unsigned char> bytes;
        if (pending[i]) {
            Slot& slot = *pending[i];
            --waiting;
            workers->wait(slot, [&] { pulse(&slot); });
            // A run ahead worked out from other records is drawn again below.
            if (samePlot(slot.input, plotInput(state))) {
                state.billiard = slot.billiard;
                state.progress = slot.progress;
                MainView::call(view.progress, state.progress);
                phaseImage = slot.canvas;
                if (slot.error)
                    std::rethrow_exception(slot.error);
                bytes = std::move(slot.bytes);
            }
            pending[i].reset();
        }
        if (bytes.empty()) {
            plotSeriesRun(state, phaseImage, controls, drawView);
            bytes = phaseImage.bitmapBytes();
        }
        endRun(state, phaseImage, false, view);
        enterSeriesDirectory(state);
        const std::string name = portraitName(state);
        std::string error;
        if (!writeWholeFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error))
            throw FileError(error);
        if (queue.saved)
            queue.saved(step.index, name);
        pulse(nullptr);
    }
    return i;
}
