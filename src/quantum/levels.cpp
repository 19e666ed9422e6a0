#include "quantum/levels.h"
#include "quantum/regular_states.h"

#include "base/parallel_for.h"
#include "files/csv.h"
#include "numbers/number_text.h"
#include "quantum/scaling.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Levels a window keeps beyond its own cell, so that one found a little off
// by either neighbour is still found by one; the copies are then told apart
// by their states.
constexpr double kCellMargin = 0.1 * kWindowWidth;

constexpr std::string_view kLevelHeader = "k,class,error,index,residual";

// The highest k the basis is trusted at: beyond, the orders it needs run
// past where the dense eigenproblems keep their digits in reasonable time.
constexpr double kMaxWavenumber = 400.0;
constexpr int kMaxLevels = 200000;

struct Found {
    double k = 0.0, tension = 0.0, error = 0.0, centre = 0.0;
    WaveBasis basis;
    std::vector<double> coefficients;
};

double classCount(const QuantumTable& t, bool even, bool odd, double k)
{
    return (even ? weylCount(t, Parity::Even, k) : 0.0) + (odd ? weylCount(t, Parity::Odd, k) : 0.0);
}

// The k below which a table has about `count` levels of the classes asked.
double wavenumberForCount(const QuantumTable& t, bool even, bool odd, double count)
{
    double lo = 0.0, hi = 1.0;
    while (classCount(t, even, odd, hi) < count)
        hi *= 2.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (classCount(t, even, odd, mid) < count ? lo : hi) = mid;
    }
    return hi;
}

// The cells [from, to) of one part of [first, last): the parts cut where the
// cumulative cost, which grows as about k^2.7 a cell, reaches i / count of the whole.
std::pair<std::size_t, std::size_t> partCells(std::size_t first, std::size_t last, Shard shard)
{
    std::vector<double> cumulative{0.0};
    for (std::size_t j = first; j < last; ++j)
        cumulative.push_back(cumulative.back() + std::pow(static_cast<double>(j) + 0.5, 2.7));
    const auto cut = [&](int i) {
        if (i <= 0)
            return first;
        if (i >= shard.count)
            return last;
        const double share = cumulative.back() * i / shard.count;
        return first + static_cast<std::size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), share) -
                                                 cumulative.begin());
    };
    return {cut(shard.index), cut(shard.index + 1)};
}

// |<a, b>| over the norms, both sampled as rho d/drho psi at the same nodes:
// near 1 for one state found twice, near 0 for two states (quasi-orthogonal).
double overlap(const std::vector<double>& w, const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t q = 0; q < w.size(); ++q) {
        ab += w[q] * a[q] * b[q];
        aa += w[q] * a[q] * a[q];
        bb += w[q] * b[q] * b[q];
    }
    return std::fabs(ab) / std::sqrt(aa * bb);
}

// Removes from `next` the copies of levels of `current` near their common
// border: pairs taken by the largest overlap first, so that two near-degenerate
// states, which two windows may mix differently, still make two pairs.
void dropCopies(const QuantumTable& table, double border, std::vector<Found>& current, std::vector<Found>& next)
{
    std::vector<std::size_t> a, b;
    for (std::size_t i = 0; i < current.size(); ++i)
        if (current[i].k >= border - 2.0 * kCellMargin)
            a.push_back(i);
    for (std::size_t i = 0; i < next.size(); ++i)
        if (next[i].k < border + 2.0 * kCellMargin)
            b.push_back(i);
    if (a.empty() || b.empty())
        return;
    const BoundaryNodes nodes = halfBoundaryNodes(table, border + kWindowWidth);
    const std::vector<double> w = dilationWeights(table, nodes);
    std::vector<std::vector<double>> ua, ub;
    for (std::size_t i : a)
        ua.push_back(stateDilation(table, current[i].basis, current[i].k, current[i].coefficients, nodes));
    for (std::size_t i : b)
        ub.push_back(stateDilation(table, next[i].basis, next[i].k, next[i].coefficients, nodes));
    std::vector<double> o(a.size() * b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            o[i * b.size() + j] = overlap(w, ua[i], ub[j]);
    std::vector<bool> usedA(a.size()), usedB(b.size());
    std::vector<std::size_t> dropNext, dropCurrent;
    for (;;) {
        double best = 0.5;
        std::size_t bi = a.size(), bj = b.size();
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j)
                if (!usedA[i] && !usedB[j] && o[i * b.size() + j] > best) {
                    best = o[i * b.size() + j];
                    bi = i;
                    bj = j;
                }
        if (bi == a.size())
            break;
        usedA[bi] = usedB[bj] = true;
        // The copy with the smaller error stays.
        if (next[b[bj]].error < current[a[bi]].error)
            dropCurrent.push_back(a[bi]);
        else
            dropNext.push_back(b[bj]);
    }
    auto erase = [](std::vector<Found>& v, std::vector<std::size_t>& idx) {
        std::sort(idx.rbegin(), idx.rend());
        for (std::size_t i : idx)
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    };
    erase(current, dropCurrent);
    erase(next, dropNext);
}

// The staircase's running mean over blocks of levels of one class: a
// missing or doubled level moves it by one from that level on. Blocks step by
// a quarter, so one pair of blocks has the step within an eighth of their
// border and sees at least 7/8 of it. The natural swings of the mean grow
// with k: over blocks of 100 they reach 0.9 .. 1.05 on the circle near the
// 4,000th level of a class and 0.78 on (1, 1.5); blocks of an eighth of the
// level's index, 100 to 300 levels, keep them below 0.3 on the circle and on
// three deformed tables up to 5,000 levels of a class, while a missing level
// still moves the mean by 0.97. Returns where each step lies (the first level
// after the border), its size and its blocks' length.
struct StaircaseStep {
    std::size_t at = 0;
    double size = 0.0;
    std::size_t block = 0;
};

std::size_t staircaseBlock(const Level& level)
{
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(level.index, 0)) / 8, 100, 300);
}

std::vector<StaircaseStep> staircaseSteps(const std::vector<const Level*>& cls)
{
    std::vector<StaircaseStep> steps;
    for (std::size_t i = 100; i < cls.size();) {
        const std::size_t block = std::min(staircaseBlock(*cls[i]), i);
        if (i + block > cls.size())
            break;
        double before = 0.0, after = 0.0;
        for (std::size_t j = i - block; j < i; ++j)
            before += cls[j]->residual;
        for (std::size_t j = i; j < i + block; ++j)
            after += cls[j]->residual;
        const double step = (after - before) / static_cast<double>(block);
        if (std::fabs(step) > 0.8) {
            steps.push_back({i, step, block});
            i += block;
        }
        i += block / 4;
    }
    return steps;
}

std::vector<const Level*> levelsOf(const std::vector<Level>& levels, Parity parity)
{
    std::vector<const Level*> cls;
    for (const Level& l : levels)
        if (l.parity == parity)
            cls.push_back(&l);
    return cls;
}

void checkStaircase(const std::vector<Level>& levels, std::vector<std::string>& warnings)
{
    for (Parity parity : {Parity::Even, Parity::Odd}) {
        const std::vector<const Level*> cls = levelsOf(levels, parity);
        for (const auto& [i, step, block] : staircaseSteps(cls))
            warnings.push_back(std::string(parityName(parity)) + " levels: the staircase steps by " +
                               plainGeneral(step, 3) + " near k = " + plainGeneral(cls[i]->k, 8) +
                               (step > 0 ? " (a level doubled?)" : " (a level missing?)") +
                               ", and a second search did not mend it");
    }
}

// One class's levels, ascending: where the staircase steps, and over the
// ranges given, the windows there are solved again on the shifted grid, and
// the indices counted again from the first level's.
void mendSteps(const QuantumTable& table, Parity parity, std::vector<Level>& cls,
               const std::vector<std::pair<double, double>>& failed)
{
    const auto renumber = [&] {
        const int first = cls.front().index;
        for (std::size_t i = 0; i < cls.size(); ++i) {
            cls[i].index = first + static_cast<int>(i);
            cls[i].residual = (cls[i].index - 0.5) - weylCount(table, parity, cls[i].k);
        }
    };
    int changed = 0;
    for (const auto& [lo, hi] : failed)
        changed += std::abs(searchAgain(table, parity, lo, hi, cls));
    if (changed != 0)
        renumber();
    // The level that moved the mean lies within an eighth of a block of the
    // border; a quarter either side is searched.
    std::vector<std::pair<double, double>> ranges;
    for (const auto& [i, step, block] : staircaseSteps(levelsOf(cls, parity)))
        ranges.push_back({cls[i - block / 4].k, cls[std::min(i + block / 4, cls.size() - 1)].k});
    changed = 0;
    for (const auto& [lo, hi] : ranges)
        changed += std::abs(searchAgain(table, parity, lo, hi, cls));
    if (changed != 0)
        renumber();
}

} // namespace

double weylCount(const QuantumTable& t, Parity parity, double k)
{
    const double a = t.area * k * k / (8.0 * kPi);
    if (parity == Parity::Even)
        return a - (t.perimeter - 2.0 * t.axis) * k / (8.0 * kPi) - 1.0 / 24.0;
    return a - (t.perimeter + 2.0 * t.axis) * k / (8.0 * kPi) + 5.0 / 24.0;
}

double meanSpacing(const QuantumTable& t, double k) { return 4.0 * kPi / (t.area * k); }

void checkSpectrumRequest(const QuantumTable& table, const SpectrumRequest& r)
{
    if (!r.even && !r.odd)
        throw std::invalid_argument("no class of states asked for");
    if (!(r.tolerance > 0.0 && r.tolerance <= 0.5))
        throw std::invalid_argument("tolerance = " + plainGeneral(r.tolerance, 6) +
                                    " is outside 0 < tolerance <= 0.5 (a share of the mean spacing)");
    double top = r.kMax;
    if (r.levels != 0) {
        if (r.levels < 1 || r.levels > kMaxLevels)
            throw std::invalid_argument("levels = " + std::to_string(r.levels) + " is outside 1 <= levels <= " +
                                        std::to_string(kMaxLevels));
        top = wavenumberForCount(table, r.even, r.odd, r.levels);
    } else if (!(r.kMin >= 0.0 && r.kMax > r.kMin))
        throw std::invalid_argument("k range " + plainGeneral(r.kMin, 10) + " .. " + plainGeneral(r.kMax, 10) +
                                    " is not 0 <= kmin < kmax");
    if (r.shard.count < 1 || r.shard.index < 0 || r.shard.index >= r.shard.count)
        throw std::invalid_argument("part " + std::to_string(r.shard.index) + " of " + std::to_string(r.shard.count) +
                                    " is not one of 0 .. count - 1");
    if (r.shard.count > 1 && (r.levels != 0 || r.resume))
        throw std::invalid_argument("a run in parts takes a range of k (kmin, kmax), not a count of levels, and "
                                    "starts afresh");
    if (!(top <= kMaxWavenumber))
        throw std::invalid_argument("k up to " + plainGeneral(top, 6) + " is beyond the wavenumbers the engine holds (k <= " +
                                    plainGeneral(kMaxWavenumber, 6) + ")");
}

namespace {

// The grid's cells a run solves, [first, last), and the range of k whose
// levels it keeps.
struct CellRange {
    std::size_t first = 0, last = 0;
    double kLow = 0.0, kHigh = 0.0;
    bool fromZero = false; // counts its levels from k = 0
    bool partAbove = false; // a part of a run with another above it
};

CellRange cellRange(const QuantumTable& table, const SpectrumRequest& r)
{
    CellRange c;
    // Enough windows for N levels with room for Weyl's scatter; the first N
    // are kept later. No level lies below Faber and Krahn's bound
    // j_01 sqrt(pi / A) (the disc of the same area has the lowest first
    // level); the scaling method's expansions in the shift fail near k = 0,
    // so windows start below it.
    const double faberKrahn = 2.404825557695773 * std::sqrt(kPi / table.area);
    c.kHigh = r.levels != 0 ? std::min(kMaxWavenumber, wavenumberForCount(table, r.even, r.odd, r.levels) * 1.02 + 1.0)
                            : r.kMax;
    const double kStart = std::max(r.levels != 0 ? 0.0 : r.kMin, 0.9 * faberKrahn);
    // A resumed run solves again a few cells below the last rows, so that
    // the windows there meet the neighbours they met in the first run.
    c.kLow = kStart;
    if (r.resume) {
        double lowest = c.kHigh;
        for (int k = 0; k < 2; ++k)
            if ((k == 0 ? r.even : r.odd))
                lowest = std::min(lowest, r.resume->lastIndex[k] > 0 ? r.resume->lastK[k] : kStart);
        c.kLow = std::max(kStart, lowest - 3.0 * kWindowWidth);
    }
    c.first = static_cast<std::size_t>(std::floor(c.kLow / kWindowWidth));
    c.last = static_cast<std::size_t>(std::ceil(c.kHigh / kWindowWidth));
    c.fromZero = r.levels != 0 || r.kMin < faberKrahn;
    if (r.shard.count > 1) {
        const auto [from, to] = partCells(c.first, c.last, r.shard);
        c.last = to;
        c.partAbove = r.shard.index + 1 < r.shard.count;
        if (r.shard.index > 0) {
            // Enough cells below for the last levels of both classes of the
            // part before, whose rows this part must hold again.
            const double k = static_cast<double>(from) * kWindowWidth;
            const std::size_t overlap = static_cast<std::size_t>(
                std::ceil(std::max(3.0 * kWindowWidth, 6.0 * meanSpacing(table, std::max(k, 1.0))) / kWindowWidth));
            c.first = from > c.first + overlap ? from - overlap : c.first;
            c.fromZero = false;
        }
    }
    return c;
}

// Every cell's window for every class asked for, spread over the threads.
// Item i is window first + i / classes of class i % classes, so that the low
// windows of both classes come first and a stop leaves a whole prefix;
// returns how many items were done without a gap from the first.
std::size_t solveCells(const QuantumTable& table, const SpectrumRequest& r, const CellRange& range,
                       const std::vector<Parity>& parities, std::vector<std::vector<Found>>& found)
{
    const std::size_t items = (range.last - range.first) * parities.size();
    found.assign(items, {});
    std::vector<char> done(items, 0);
    std::atomic<std::size_t> finished{0};
    ParallelOptions options;
    options.jobs = r.jobs;
    parallelFor(items, options, [&](std::size_t i, int) {
        if (r.stop && r.stop())
            return false;
        const std::size_t j = range.first + i / parities.size();
        const Parity parity = parities[i % parities.size()];
        const double lo = static_cast<double>(j) * kWindowWidth, hi = lo + kWindowWidth;
        const double centre = 0.5 * (lo + hi);
        const WindowResult result = solveWindow(table, parity, centre, 0.5 * kWindowWidth + 2.0 * kCellMargin);
        for (const WindowLevel& l : result.levels)
            if (l.k >= lo - kCellMargin && l.k < hi + kCellMargin && l.k > 0.0) {
                WaveBasis anchored = result.basis;
                if (anchored.anchor > 0.0)
                    anchored.anchor = l.k;
                found[i].push_back(Found{l.k, l.tension, l.error, centre, anchored, l.coefficients});
            }
        done[i] = 1;
        const std::size_t count = ++finished;
        if (r.progress)
            r.progress(count, items);
        return true;
    });
    std::size_t whole = 0;
    while (whole < items && done[whole])
        ++whole;
    return whole;
}

// The index before the first of these levels of one class: 0 from k = 0;
// on a resumed run, from the last row written, which must be found again to
// the digits it was written with; else Weyl's count below them, rounded,
// which the residual's running mean checks.
int indexOffset(const QuantumTable& table, const SpectrumRequest& r, const CellRange& range, Parity parity,
                const std::vector<Found>& merged)
{
    const int c = parity == Parity::Even ? 0 : 1;
    if (r.resume && r.resume->lastIndex[c] > 0) {
        const double lastK = r.resume->lastK[c];
        std::size_t at = merged.size();
        for (std::size_t i = 0; i < merged.size(); ++i)
            if (std::fabs(merged[i].k - lastK) <= 1e-13 * lastK)
                at = i;
        if (at == merged.size())
            throw std::invalid_argument("the last " + std::string(parityName(parity)) + " level written, k = " +
                                        plainGeneral(lastK, 15) + ", is not a level of this table found again; "
                                        "resume with the table and options the rows were made with");
        return r.resume->lastIndex[c] - static_cast<int>(at) - 1;
    }
    if (range.fromZero || merged.empty())
        return 0;
    // From the first levels only, so that a stopped run counts as the whole run does.
    const std::size_t head = std::min<std::size_t>(merged.size(), 30);
    double sum = 0.0;
    for (std::size_t i = 0; i < head; ++i)
        sum += weylCount(table, parity, merged[i].k) - (static_cast<double>(i) + 0.5);
    return static_cast<int>(std::lround(sum / static_cast<double>(head)));
}

// One class's levels from its windows' states below `reached`: copies
// dropped, failures searched again, counted, and mended where the staircase steps.
std::vector<Level> classLevels(const QuantumTable& table, const SpectrumRequest& r, const CellRange& range,
                               Parity parity, std::vector<std::vector<Found>> windows, double reached, int& offset)
{
    for (std::size_t j = 0; j + 1 < windows.size(); ++j)
        dropCopies(table, static_cast<double>(range.first + j + 1) * kWindowWidth, windows[j], windows[j + 1]);
    std::vector<Found> merged;
    // Where a window's state stands for a tenth of a spacing or more, the
    // basis failed, often for a level near the window's edge, which the
    // window centred on the nearest cell border then finds whole.
    std::vector<std::pair<double, double>> failed;
    for (auto& w : windows)
        for (auto& f : w) {
            if (!(f.k >= range.kLow && f.k < std::min(range.kHigh, reached)))
                continue;
            if (f.tension < 0.1 * meanSpacing(table, f.k))
                merged.push_back(std::move(f));
            else
                failed.push_back({f.k - 0.5 * kWindowWidth, f.k + 0.5 * kWindowWidth});
        }
    std::sort(merged.begin(), merged.end(), [](const Found& a, const Found& b) { return a.k < b.k; });
    offset = indexOffset(table, r, range, parity, merged);
    std::vector<Level> levels;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        Found& f = merged[i];
        Level l;
        l.k = f.k;
        l.parity = parity;
        l.error = f.error;
        l.index = offset + static_cast<int>(i) + 1;
        l.residual = (l.index - 0.5) - weylCount(table, parity, l.k);
        l.windowCentre = f.centre;
        l.coefficients = std::move(f.coefficients);
        levels.push_back(std::move(l));
    }
    if (!levels.empty())
        std::erase_if(failed, [&](const std::pair<double, double>& range) {
            return range.second < levels.front().k || range.first > levels.back().k;
        });
    mendSteps(table, parity, levels, failed);
    return levels;
}

// The first N levels of the classes together, `below` of them not solved
// here (a resumed run's); each class still in order, and of two levels at one
// k (the circle's pairs) the even one first. False when fewer were found.
bool keepFirstLevels(std::vector<Level>& all, int count, int below)
{
    std::vector<std::pair<double, int>> ks;
    for (const Level& l : all)
        ks.push_back({l.k, l.parity == Parity::Even ? 0 : 1});
    std::sort(ks.begin(), ks.end());
    if (below >= count) {
        all.clear();
        return true;
    }
    if (below + ks.size() < static_cast<std::size_t>(count))
        return false;
    const std::pair<double, int> cut = ks[static_cast<std::size_t>(count - below) - 1];
    std::erase_if(all, [cut](const Level& l) {
        return std::pair<double, int>{l.k, l.parity == Parity::Even ? 0 : 1} > cut;
    });
    return true;
}

} // namespace

Spectrum computeSpectrum(const QuantumTable& table, const SpectrumRequest& r)
{
    checkSpectrumRequest(table, r);
    const CellRange range = cellRange(table, r);
    std::vector<Parity> parities;
    if (r.even)
        parities.push_back(Parity::Even);
    if (r.odd)
        parities.push_back(Parity::Odd);
    std::vector<std::vector<Found>> found;
    const std::size_t wholeWindows = solveCells(table, r, range, parities, found) / parities.size();

    Spectrum s;
    s.complete = wholeWindows == range.last - range.first;
    s.reached = static_cast<double>(range.first + wholeWindows) * kWindowWidth;
    // A stopped run, or a part with another above it, keeps the levels that
    // no later window could replace by a better copy, so that they are the
    // whole run's to the last digit.
    if (!s.complete || range.partAbove)
        s.reached -= 2.0 * kCellMargin;

    std::vector<Level> all;
    int below = 0; // levels of the classes asked for below those solved here (a resumed run's)
    for (std::size_t c = 0; c < parities.size(); ++c) {
        std::vector<std::vector<Found>> windows(wholeWindows);
        for (std::size_t j = 0; j < wholeWindows; ++j)
            windows[j] = std::move(found[j * parities.size() + c]);
        int offset = 0;
        std::vector<Level> levels = classLevels(table, r, range, parities[c], std::move(windows), s.reached, offset);
        if (r.resume)
            below += offset;
        std::move(levels.begin(), levels.end(), std::back_inserter(all));
    }
    if (r.levels != 0 && !keepFirstLevels(all, r.levels, below) && s.complete)
        s.warnings.push_back("found " + std::to_string(all.size()) + " levels below k = " + plainGeneral(range.kHigh, 8) +
                             ", fewer than the " + std::to_string(r.levels) + " asked for");
    if (r.resume)
        std::erase_if(all, [&](const Level& l) { return l.index <= r.resume->lastIndex[l.parity == Parity::Even ? 0 : 1]; });
    checkStaircase(all, s.warnings);
    const std::size_t before = all.size();
    std::erase_if(all, [&](const Level& l) { return l.error > r.tolerance * meanSpacing(table, l.k); });
    s.withheld = before - all.size();
    s.levels = std::move(all);
    return s;
}

int searchAgain(const QuantumTable& table, Parity parity, double kLo, double kHi, std::vector<Level>& levels)
{
    const BoundaryNodes nodes = halfBoundaryNodes(table, kHi + kWindowWidth);
    const std::vector<double> w = dilationWeights(table, nodes);
    auto dilation = [&](const Level& l) {
        WaveBasis basis;
        basis.parity = parity;
        basis.size = static_cast<int>(l.coefficients.size());
        return stateDilation(table, basis, l.k, l.coefficients, nodes);
    };
    // The levels held near the range, with their states.
    std::vector<std::size_t> near;
    std::vector<std::vector<double>> states;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i].k >= kLo - kWindowWidth && levels[i].k <= kHi + kWindowWidth) {
            near.push_back(i);
            states.push_back(dilation(levels[i]));
        }
    auto held = [&](double k, const std::vector<double>& u, std::size_t skip) {
        for (std::size_t a = 0; a < near.size(); ++a)
            if (a != skip && std::fabs(levels[near[a]].k - k) < 2.0 * kCellMargin && overlap(w, states[a], u) > 0.5)
                return a;
        return near.size();
    };
    int change = 0;
    // One state held twice: the copy with the larger error goes.
    std::vector<bool> drop(levels.size(), false);
    for (std::size_t a = 0; a < near.size(); ++a) {
        const std::size_t b = held(levels[near[a]].k, states[a], a);
        if (b < near.size() && b > a && !drop[near[a]] && !drop[near[b]]) {
            drop[levels[near[a]].error > levels[near[b]].error ? near[a] : near[b]] = true;
            --change;
        }
    }
    // Windows centred on the cell borders, so that a level a border's two
    // windows both missed sits in the middle of one; each keeps its own cell.
    std::vector<Level> added;
    const long first = static_cast<long>(std::floor(kLo / kWindowWidth));
    const long last = static_cast<long>(std::ceil(kHi / kWindowWidth));
    for (long j = std::max(first, 1L); j <= last; ++j) {
        const double centre = static_cast<double>(j) * kWindowWidth;
        const WindowResult result = solveWindow(table, parity, centre, 0.5 * kWindowWidth + 2.0 * kCellMargin);
        for (const WindowLevel& l : result.levels) {
            if (l.k < centre - 0.5 * kWindowWidth || l.k >= centre + 0.5 * kWindowWidth || l.k < kLo || l.k > kHi ||
                !(l.tension < 0.1 * meanSpacing(table, l.k)))
                continue;
            Level found;
            found.k = l.k;
            found.parity = parity;
            found.error = l.error;
            found.windowCentre = centre;
            found.coefficients = l.coefficients;
            if (held(found.k, dilation(found), near.size()) < near.size())
                continue;
            added.push_back(std::move(found));
            ++change;
        }
    }
    std::vector<Level> out;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!drop[i])
            out.push_back(std::move(levels[i]));
    std::move(added.begin(), added.end(), std::back_inserter(out));
    std::stable_sort(out.begin(), out.end(), [](const Level& a, const Level& b) { return a.k < b.k; });
    levels = std::move(out);
    return change;
}

std::string spectrumCsv(const Spectrum& s, const std::vector<double>& overlaps)
{
    const bool classified = !overlaps.empty() && overlaps.size() == s.levels.size();
    std::string out = std::string(kLevelHeader) + (classified ? ",overlap,kind\n" : "\n");
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
        const Level& l = s.levels[i];
        CsvLine line;
        line.number(l.k, kPositionDigits).field(parityName(l.parity)).number(l.error, 3).count(l.index).number(
            l.residual, 4);
        if (classified)
            line.number(overlaps[i], 4).field(regularState(overlaps[i]) ? "regular" : "chaotic");
        out += line.text() + '\n';
    }
    return out;
}

SpectrumRows readSpectrumRows(std::string_view text)
{
    SpectrumRows rows;
    std::size_t at = 0;
    int lineNumber = 0;
    bool oddSeen = false;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            throw std::invalid_argument("line " + std::to_string(lineNumber + 1) + " " + quotedLine(text.substr(at)) +
                                        " has no line break: the file was cut");
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        const auto fail = [&](const std::string& why) {
            return std::invalid_argument("line " + std::to_string(lineNumber) + " " + quotedLine(line) + " " + why);
        };
        if (lineNumber == 1) {
            if (line != kLevelHeader)
                throw fail("is not the column names '" + std::string(kLevelHeader) + "'");
            continue;
        }
        std::string_view fields[5];
        std::size_t from = 0;
        int n = 0;
        for (; n < 5 && from <= line.size(); ++n) {
            const std::size_t comma = std::min(line.find(',', from), line.size());
            fields[n] = line.substr(from, comma - from);
            from = comma + 1;
        }
        if (n < 5 || from <= line.size())
            throw fail("is not a row of five fields");
        double k = 0.0;
        const auto [kEnd, kError] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), k);
        if (kError != std::errc() || kEnd != fields[0].data() + fields[0].size() || !(k > 0.0 && std::isfinite(k)))
            throw fail("has no wavenumber k > 0 first");
        const int c = fields[1] == "even" ? 0 : fields[1] == "odd" ? 1 : -1;
        if (c < 0)
            throw fail("has no class even or odd second");
        int index = 0;
        const auto [iEnd, iError] = std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), index);
        if (iError != std::errc() || iEnd != fields[3].data() + fields[3].size() || index < 1)
            throw fail("has no index of 1 or more fourth");
        if (c == 0 && oddSeen)
            throw fail("is an even row after the odd ones");
        oddSeen = oddSeen || c == 1;
        if (!rows.lines[c].empty() && !(k >= rows.resume.lastK[c] && index > rows.resume.lastIndex[c]))
            throw fail("does not follow the row before it in k and index");
        rows.lines[c].emplace_back(line);
        rows.k[c].push_back(k);
        rows.index[c].push_back(index);
        rows.resume.lastK[c] = k;
        rows.resume.lastIndex[c] = index;
    }
    if (lineNumber == 0)
        throw std::invalid_argument("it is empty: no column names '" + std::string(kLevelHeader) + "'");
    return rows;
}

std::string resumedSpectrumCsv(const SpectrumRows& rows, const Spectrum& rest)
{
    std::string out = std::string(kLevelHeader) + "\n";
    const std::string restText = spectrumCsv(rest);
    for (int c = 0; c < 2; ++c) {
        for (const std::string& line : rows.lines[c])
            out += line + '\n';
        // The rest's rows of this class, in their order.
        const std::string mark = c == 0 ? ",even," : ",odd,";
        std::size_t at = restText.find('\n') + 1;
        while (at < restText.size()) {
            const std::size_t end = restText.find('\n', at);
            const std::string_view line(restText.data() + at, end - at);
            if (line.find(mark) != std::string_view::npos)
                out.append(line).push_back('\n');
            at = end + 1;
        }
    }
    return out;
}

std::string mergeSpectrumParts(const QuantumTable& table, const std::vector<std::string>& parts)
{
    struct Part {
        SpectrumRows rows;
        double firstK = 0.0;
        std::size_t given = 0;
    };
    std::vector<Part> read;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Part p;
        p.given = i + 1;
        try {
            p.rows = readSpectrumRows(parts[i]);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("part " + std::to_string(i + 1) + ": its " + e.what());
        }
        if (p.rows.k[0].empty() && p.rows.k[1].empty())
            throw std::invalid_argument("part " + std::to_string(i + 1) + " holds no rows");
        p.firstK = std::min(p.rows.k[0].empty() ? 1e300 : p.rows.k[0].front(),
                            p.rows.k[1].empty() ? 1e300 : p.rows.k[1].front());
        read.push_back(std::move(p));
    }
    if (read.empty())
        throw std::invalid_argument("no parts to join");
    std::stable_sort(read.begin(), read.end(), [](const Part& a, const Part& b) { return a.firstK < b.firstK; });

    SpectrumRows whole = read.front().rows;
    for (std::size_t n = 1; n < read.size(); ++n) {
        const SpectrumRows& part = read[n].rows;
        const std::string name = "part " + std::to_string(read[n].given);
        std::size_t added = 0;
        for (int c = 0; c < 2; ++c) {
            const Parity parity = c == 0 ? Parity::Even : Parity::Odd;
            std::size_t from = 0;
            int offset = 0;
            if (!whole.k[c].empty()) {
                // The row the parts below end with, held again by this one.
                const auto at = std::find(part.k[c].begin(), part.k[c].end(), whole.k[c].back());
                if (at == part.k[c].end())
                    throw std::invalid_argument(name + " does not hold the last " + parityName(parity) +
                                                " row of the parts below it (k = " + plainGeneral(whole.k[c].back(), 15) +
                                                "): a part is missing, or one is of another run");
                from = static_cast<std::size_t>(at - part.k[c].begin());
                offset = whole.index[c].back() - part.index[c][from];
                ++from;
            }
            for (std::size_t i = from; i < part.k[c].size(); ++i) {
                const std::string& line = part.lines[c][i];
                std::size_t comma = 0;
                for (int f = 0; f < 3; ++f)
                    comma = line.find(',', comma) + 1;
                const int index = part.index[c][i] + offset;
                const double k = part.k[c][i];
                whole.lines[c].push_back(line.substr(0, comma) + std::to_string(index) + "," +
                                         csvNumber((index - 0.5) - weylCount(table, parity, k), 4));
                whole.k[c].push_back(k);
                whole.index[c].push_back(index);
                ++added;
            }
        }
        if (added == 0)
            throw std::invalid_argument(name + " adds no level above the parts below it: is it given twice?");
    }
    std::string out = std::string(kLevelHeader) + "\n";
    for (const std::vector<std::string>& lines : whole.lines)
        for (const std::string& line : lines)
            out += line + '\n';
    return out;
}
