#pragma once

#include "base/shard.h"
#include "quantum/quantum_table.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Weyl's law per class with the boundary and curvature terms: the mean
// number of levels below k. The mirror axis has length `axis`; even states
// see it as a Neumann wall, odd ones as a Dirichlet wall.
double weylCount(const QuantumTable& table, Parity parity, double k);
// The mean spacing of one class's levels at k: 4 pi / (A k).
double meanSpacing(const QuantumTable& table, double k);

struct Level {
    double k = 0.0;
    Parity parity = Parity::Even;
    double error = 0.0;   // in units of k (see WindowLevel::error)
    int index = 0;        // 1-based, within its class
    double residual = 0.0; // index - 1/2 - weylCount(k): the staircase's distance from Weyl
    double windowCentre = 0.0; // where the state's basis is anchored
    std::vector<double> coefficients;
};

// Windows of k sit on one grid fixed for every run: cell j holds [j h, (j+1) h),
// whatever range, thread count or shard asks for it, so a level's digits
// never depend on how the work was cut.
inline constexpr double kWindowWidth = 0.08;

// Where the rows of a stopped run end, per class (even, odd): the last level
// written and its index; index 0 for a class without a row.
struct SpectrumResume {
    double lastK[2] = {0.0, 0.0};
    int lastIndex[2] = {0, 0};
};

struct SpectrumRequest {
    double kMin = 0.0, kMax = 0.0; // used when levels == 0
    int levels = 0;                // the first N levels of the classes asked for, together
    bool even = true, odd = true;
    // A level is printed when its error is below this share of its class's
    // mean spacing.
    double tolerance = 1e-3;
    int jobs = 1;
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<bool()> stop; // true asks the run to end after the windows in hand
    // Carry on a stopped run of the same request: the windows restart a few
    // cells below its last rows, and only the levels above each class's last
    // row are returned, counted on from its index. Each last row must be a
    // level found again here, or the run is refused.
    std::optional<SpectrumResume> resume;
    // One part of a range of k (kmin, kmax) for one process of several: the
    // grid's cells cut into `count` runs of about equal cost. A part solves
    // a few cells below its own as well and keeps the levels that its top
    // neighbour cannot replace, so that mergeSpectrumParts joins the parts
    // into the whole run's rows.
    Shard shard;
};

struct Spectrum {
    std::vector<Level> levels; // even then odd, each ascending in k; only those within tolerance
    std::size_t withheld = 0;  // levels found but above the tolerance
    bool complete = true;      // false when stopped: the levels below `reached` are all there
    double reached = 0.0;
    // A step of the staircase's running mean that survived a second search,
    // one line each.
    std::vector<std::string> warnings;
};

// Throws std::invalid_argument for a request the engine cannot hold.
void checkSpectrumRequest(const QuantumTable& table, const SpectrumRequest& request);
Spectrum computeSpectrum(const QuantumTable& table, const SpectrumRequest& request);

// One class's levels, ascending in k, searched again over [kLo, kHi] with
// windows centred on the grid's cell borders: the states none of `levels`
// holds are added and the second copy of a state held twice is dropped
// (states compared by their overlap, never by k alone). Indices and residuals
// are left as they were. Returns the levels added less those dropped.
int searchAgain(const QuantumTable& table, Parity parity, double kLo, double kHi, std::vector<Level>& levels);

// The rows of a file that spectrumCsv wrote without overlaps, checked line by
// line (std::invalid_argument naming the line): what a resumed run goes on
// from. Even rows come before odd ones, each class ascending in k and index.
struct SpectrumRows {
    std::vector<std::string> lines[2]; // even, odd; without their line breaks
    std::vector<double> k[2];          // each line's k and index
    std::vector<int> index[2];
    SpectrumResume resume;
};
SpectrumRows readSpectrumRows(std::string_view text);
// The rows read and the levels of the run resumed from them, as one file.
std::string resumedSpectrumCsv(const SpectrumRows& rows, const Spectrum& rest);

// The rows of the parts of one run (each as spectrumCsv wrote it, in any
// order) joined into the whole run's: each part goes on from the last row of
// each class before it, which it must hold too, its indices counted on from
// there and the residuals taken again. Throws std::invalid_argument when a
// part is missing, doubled or of another run.
std::string mergeSpectrumParts(const QuantumTable& table, const std::vector<std::string>& parts);

// The levels as CSV rows: k, class, error, index, residual; with one overlap
// per level (regular_states.h) also overlap and kind (regular or chaotic).
std::string spectrumCsv(const Spectrum& spectrum, const std::vector<double>& overlaps = {});
