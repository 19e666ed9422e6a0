#pragma once

#include "phase/orbit_run.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int kSeriesRuns = 440;
inline constexpr const char* kSeriesDirectory = "grafikon";

// One table of the family: the texts that the b and ratio boxes take.
struct SeriesStep {
    int index = 0; // 0 .. 439, ratio fastest
    std::string bText, rrText;
};

// The 440 tables in the order of the queue: b = 0.5 .. 1 in steps of 0.05,
// for each of them rr = 10 .. 11.95 in steps of 0.05. The loop counters are
// single precision and the products extended: the texts, and so the tables,
// depend on that rounding.
std::vector<SeriesStep> seriesSteps(char sep);

// The first part of a run of the queue, on the program's records: the boxes,
// the table, the launch (heading `dataFile`), the run count, the scales of the
// whole phase plane and the mark size.
void prepareSeriesRun(ProgramState& state, const SeriesStep& step, const PanelTexts& boxes,
                      const RunControls& controls, MainView& view, RunDataFile& dataFile);

// The drawing part: the image blanked, the whole phase plane plotted without
// the window's test, then the grid when ticked.
PassesDone plotSeriesRun(ProgramState& state, Canvas& phaseImage, const RunControls& controls, MainView& view);

// The series directory: the records' one, else "grafikon" below the working
// directory; empty when the working directory cannot be read.
std::string seriesDirectoryPath(const ProgramState& state);

// Makes the series directory current: "grafikon" below the working directory
// of the first call, created when missing. Returns false, leaving the working
// directory as it is, when it can be neither created nor entered.
bool enterSeriesDirectory(ProgramState& state);

// How the queue spreads its runs.
struct SeriesQueue {
    int jobs = 1; // portraits drawn at once, each on a thread of its own
    // The runs whose portraits are made (a shard); empty: all of them.
    std::function<bool(int index)> owns;
    // After each save, in queue order.
    std::function<void(int index, const std::string& name)> saved;
};

// The whole queue. The portraits are drawn and written on `queue.jobs`
// threads, each under a new name in the series directory; everything else
// (boxes, launches, data file, labels, and the rename that makes a save)
// happens on the calling thread in queue order, so the records, the image,
// the working directory and the files end as one run after the other leaves them. view.stop is polled
// about 30 times a second while the calling thread waits; when it says stop,
// the queue ends after the run in progress. A failed save stops the queue
// there with FileError, the portraits before it written. Returns how many runs
// of the queue were made.
int runSeries(ProgramState& state, Canvas& phaseImage, const PanelTexts& boxes, const RunControls& controls,
               MainView& view, const SeriesQueue& queue = {});
