// The table as a quantum billiard: its levels as numpy arrays, from the same
// engine call as `vellacor-cli spectrum`.

#include "binding.h"
#include "base/usable_cores.h"

#include "quantum/eigenstate.h"
#include "quantum/level_statistics.h"
#include "quantum/levels.h"
#include "quantum/regular_states.h"

#include <pybind11/numpy.h>

#include <optional>
#include <thread>

namespace vellacor_python {

namespace {

using namespace pybind11::literals;

constexpr const char* kSpectrumDoc = R"doc(The Dirichlet levels k_n (E_n = k_n^2) of table (b, rr) in the two
mirror classes under x -> -x, as `vellacor-cli spectrum` computes them.

Give either levels=N (the first N of the classes asked for, together) or
kmin and kmax. cls is "even", "odd" or "both". A level is returned when its
error is below tolerance times its class's mean spacing 4 pi / (A k).
Returns a dict of numpy arrays: k, class ("even"/"odd"), error (in units of
k), index (1-based within the class) and residual (index - 1/2 minus the
class's Weyl count at k). Runs on `jobs` threads (0: every core), without the
GIL; Ctrl-C raises KeyboardInterrupt.

classify=True holds each state's Husimi function against the cells that the
table's chaotic orbits visit (start_points orbits, classified as the atlas
does) and adds "overlap" (M in [-1, 1]: +1 wholly on the chaotic cells, -1
wholly off them), "kind" ("regular" for M < 0, else "chaotic") and "shares":
per class the quantum regular share with its binomial error, Wilson interval
and mixed share (|M| < 0.5), and "classical", the regular share of the
phase space (Liouville measure) with its error and interval beside the
section's share.)doc";

py::dict spectrumArrays(const Spectrum& s)
{
    const std::size_t n = s.levels.size();
    py::array_t<double> k(n), error(n), residual(n);
    py::array_t<std::int64_t> index(n);
    py::list classes;
    for (std::size_t i = 0; i < n; ++i) {
        const Level& l = s.levels[i];
        k.mutable_at(i) = l.k;
        error.mutable_at(i) = l.error;
        residual.mutable_at(i) = l.residual;
        index.mutable_at(i) = l.index;
        classes.append(parityName(l.parity));
    }
    py::dict out;
    out["k"] = k;
    out["class"] = py::module_::import("numpy").attr("array")(classes, "dtype"_a = "U4");
    out["error"] = error;
    out["index"] = index;
    out["residual"] = residual;
    py::list warnings;
    for (const std::string& w : s.warnings)
        warnings.append(w);
    out["warnings"] = warnings;
    return out;
}

py::dict shareDict(const RegularShare& r)
{
    py::dict d;
    d["states"] = r.states;
    d["regular"] = r.regular;
    d["share"] = r.share;
    d["stderr"] = r.stderror;
    d["low"] = r.low;
    d["high"] = r.high;
    d["mixed_share"] = r.mixedShare;
    return d;
}

// The spectrum's arrays with each state's class and the shares.
void addClassification(py::dict& out, const StateClassification& c)
{
    out["overlap"] = py::array_t<double>(static_cast<py::ssize_t>(c.overlaps.size()), c.overlaps.data());
    py::list kinds;
    for (double m : c.overlaps)
        kinds.append(regularState(m) ? "regular" : "chaotic");
    out["kind"] = py::module_::import("numpy").attr("array")(kinds, "dtype"_a = "U7");
    py::dict shares, classical;
    shares["even"] = shareDict(c.even);
    shares["odd"] = shareDict(c.odd);
    const ChaoticRegion& r = c.region;
    classical["regular"] = r.regular;
    classical["stderr"] = r.regularStderr;
    classical["low"] = r.regularLow;
    classical["high"] = r.regularHigh;
    classical["section_regular"] = r.sectionRegular;
    classical["orbits"] = r.orbits;
    shares["classical"] = classical;
    out["shares"] = shares;
}

constexpr const char* kEigenstateDoc = R"doc(The state of the index-th level (1-based, from k = 0) of class cls
("even" or "odd") of table (b, rr).

Returns a dict: k, error (of k, as spectrum() states it), s and u (the
boundary function d psi / dn over the perimeter, as numpy arrays), psi (a 2-D
numpy array over the table, NaN outside; row j at y = y_min + (j + 1/2) dy,
column i at x = x_min + (i + 1/2) dx, `grid` columns) with x_min, y_min, dx,
dy. psi is normalised: the integral of psi^2 over the table is 1.

husimi=N (N >= 4) adds "husimi": the Poincare-Husimi function (Baecker,
Fuerstberger and Schubert) on N columns of s in [0, L) by N/2 rows of
cos theta in [-1, 1], row j at cos theta = -1 + (j + 1/2) 4 / N, normalised to
integral 1 over s and all cos theta.)doc";

struct StateArguments {
    QuantumTable table;
    EigenstateRequest request;
};

StateArguments stateArguments(double b, double rr, std::int64_t index, const std::string& cls, std::int64_t grid,
                              std::int64_t jobs)
{
    StateArguments a;
    a.table = refusedAsValueError([&] { return quantumTable(b, rr); });
    if (cls == "even")
        a.request.parity = Parity::Even;
    else if (cls == "odd")
        a.request.parity = Parity::Odd;
    else
        throw py::value_error("cls must be 'even' or 'odd', not '" + cls + "'");
    a.request.index = intCount("index", index, 1);
    a.request.columns = intCount("grid", grid, 8);
    int threads = intCount("jobs", jobs);
    if (threads == 0)
        threads = usableCores();
    a.request.jobs = threads;
    return a;
}

// The level and its state without the GIL; KeyboardInterrupt on Ctrl-C.
void solveState(const StateArguments& a, Level& level, Eigenstate& state)
{
    const bool done = refusedAsValueError([&] {
        return withoutGil([&](const StopCheck& stop) {
            EigenstateRequest r = a.request;
            r.stop = stop;
            return levelState(a.table, r, level, state);
        });
    });
    if (!done)
        throw py::error_already_set();
}

py::array_t<double> husimiArray(const QuantumTable& table, const Eigenstate& state, std::int64_t columns)
{
    const int cols = intCount("husimi", columns, 4), rows = intCount("husimi", columns / 2, 2);
    const Husimi h = refusedAsValueError([&] { return husimi(table, state, cols, rows); });
    py::array_t<double> values({static_cast<py::ssize_t>(h.rows), static_cast<py::ssize_t>(h.columns)});
    std::copy(h.values.begin(), h.values.end(), values.mutable_data());
    return values;
}

constexpr const char* kHusimiDoc = R"doc(The Poincare-Husimi function of the index-th level of class cls of
table (b, rr), as eigenstate(..., husimi=columns)["husimi"] gives it: a 2-D
numpy array of columns/2 rows of cos theta in [-1, 1] by `columns` columns of
s in [0, L).)doc";

// A table and its spectrum request from the arguments spectrum() and
// level_statistics() share; bad ones raise ValueError before any work.
struct SpectrumArguments {
    QuantumTable table;
    SpectrumRequest request;
};

SpectrumArguments spectrumArguments(double b, double rr, std::optional<std::int64_t> levels, std::optional<double> kmin,
                                    std::optional<double> kmax, const std::string& cls, double tolerance,
                                    std::int64_t jobs)
{
    SpectrumArguments a;
    a.table = refusedAsValueError([&] { return quantumTable(b, rr); });
    SpectrumRequest& request = a.request;
    if (levels.has_value() == (kmin.has_value() || kmax.has_value()))
        throw py::value_error("give either levels or kmin with kmax");
    if (levels)
        request.levels = intCount("levels", *levels, 1);
    else {
        if (!kmin || !kmax)
            throw py::value_error("kmin and kmax go together");
        request.kMin = *kmin;
        request.kMax = *kmax;
    }
    if (cls == "even")
        request.odd = false;
    else if (cls == "odd")
        request.even = false;
    else if (cls != "both")
        throw py::value_error("cls must be 'even', 'odd' or 'both', not '" + cls + "'");
    request.tolerance = tolerance;
    int threads = intCount("jobs", jobs);
    if (threads == 0)
        threads = usableCores();
    request.jobs = threads;
    refusedAsValueError([&] { checkSpectrumRequest(a.table, request); });
    return a;
}

Spectrum solveSpectrum(const SpectrumArguments& a)
{
    return withoutGil([&](const StopCheck& stop) {
        SpectrumRequest r = a.request;
        r.stop = stop;
        return computeSpectrum(a.table, r);
    });
}

template <class Values>
py::array_t<double> doubles(const Values& v)
{
    return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}

py::dict statisticsDict(const LevelStatistics& st, const LevelStatisticsRequest& request)
{
    py::dict out;
    out["levels"] = st.levels;
    out["spacings"] = doubles(st.spacings);
    out["bin_edges"] = doubles(st.binEdges);
    out["density"] = doubles(st.density);
    out["lengths"] = doubles(request.lengths);
    out["number_variance"] = doubles(st.numberVariance);
    py::dict fits;
    for (const SpacingFit& f : st.fits) {
        py::dict fit;
        const std::vector<std::string> names = spacingModelParameters(f.model);
        py::dict parameters, errors;
        for (std::size_t i = 0; i < names.size() && i < f.parameters.size(); ++i) {
            parameters[names[i].c_str()] = f.parameters[i];
            if (i < f.errors.size())
                errors[names[i].c_str()] = f.errors[i];
        }
        fit["parameters"] = parameters;
        fit["errors"] = errors;
        fit["log_likelihood"] = f.logLikelihood;
        fit["distance"] = f.distance;
        fits[spacingModelName(f.model)] = fit;
    }
    out["fits"] = fits;
    return out;
}

constexpr const char* kLevelStatisticsDoc = R"doc(Level statistics of one mirror class of table (b, rr): the levels of
spectrum() unfolded by the class's Weyl law, their nearest-neighbour
spacings, P(S) as a histogram, the number variance, and maximum-likelihood
fits of Poisson, Wigner, Brody, Berry-Robnik (and, given
classical_regular, Berry-Robnik with rho_1 held there) and
Berry-Robnik-Brody with bootstrap errors (a fixed seed: the same numbers
every run). Levels withheld for their error leave a gap, which is refused.)doc";

} // namespace

void bindQuantum(py::module_& m)
{
    m.def(
        "husimi",
        [](double b, double rr, std::int64_t index, const std::string& cls, std::int64_t columns, std::int64_t jobs) {
            const StateArguments a = stateArguments(b, rr, index, cls, 8, jobs);
            Level level;
            Eigenstate state;
            solveState(a, level, state);
            return husimiArray(a.table, state, columns);
        },
        "b"_a, "rr"_a, "index"_a, "cls"_a = "even", "columns"_a = 400, "jobs"_a = 0, kHusimiDoc);

    m.def(
        "eigenstate",
        [](double b, double rr, std::int64_t index, const std::string& cls, std::int64_t grid, std::int64_t husimiColumns,
           std::int64_t jobs) {
            const StateArguments a = stateArguments(b, rr, index, cls, grid, jobs);
            Level level;
            Eigenstate state;
            solveState(a, level, state);
            py::dict out;
            out["k"] = level.k;
            out["error"] = level.error;
            out["s"] = py::array_t<double>(static_cast<py::ssize_t>(state.s.size()), state.s.data());
            out["u"] = py::array_t<double>(static_cast<py::ssize_t>(state.u.size()), state.u.data());
            py::array_t<double> psi({static_cast<py::ssize_t>(state.rows), static_cast<py::ssize_t>(state.columns)});
            std::copy(state.psi.begin(), state.psi.end(), psi.mutable_data());
            out["psi"] = psi;
            out["x_min"] = state.xMin;
            out["y_min"] = state.yMin;
            out["dx"] = state.dx;
            out["dy"] = state.dy;
            if (husimiColumns > 0)
                out["husimi"] = husimiArray(a.table, state, husimiColumns);
            return out;
        },
        "b"_a, "rr"_a, "index"_a, "cls"_a = "even", "grid"_a = 200, "husimi"_a = 0, "jobs"_a = 0, kEigenstateDoc);

    m.def(
        "spectrum",
        [](double b, double rr, std::optional<std::int64_t> levels, std::optional<double> kmin,
           std::optional<double> kmax, const std::string& cls, double tolerance, std::int64_t jobs, bool classify,
           std::int64_t startPoints) {
            const SpectrumArguments a = spectrumArguments(b, rr, levels, kmin, kmax, cls, tolerance, jobs);
            ChaoticRegionSettings settings;
            settings.chaos.startPoints = intCount("start_points", startPoints, 1);
            settings.jobs = a.request.jobs;
            refusedAsValueError([&] { checkChaoticRegionSettings(settings); });
            const Spectrum s = solveSpectrum(a);
            py::dict out = spectrumArrays(s);
            if (classify) {
                const StateClassification c = withoutGil(
                    [&](const StopCheck& stop) { return classifyStates(a.table, s.levels, settings, stop); });
                if (c.stopped)
                    throw py::error_already_set();
                addClassification(out, c);
            }
            return out;
        },
        "b"_a, "rr"_a, "levels"_a = py::none(), "kmin"_a = py::none(), "kmax"_a = py::none(), "cls"_a = "both",
        "tolerance"_a = SpectrumRequest{}.tolerance, "jobs"_a = 0, "classify"_a = false,
        "start_points"_a = ChaoticRegionSettings{}.chaos.startPoints, kSpectrumDoc);

    m.def(
        "level_statistics",
        [](double b, double rr, std::optional<std::int64_t> levels, std::optional<double> kmin,
           std::optional<double> kmax, const std::string& cls, double tolerance, std::optional<double> classicalRegular,
           std::int64_t bootstrap, std::int64_t jobs) {
            if (cls != "even" && cls != "odd")
                throw py::value_error("cls must be 'even' or 'odd', not '" + cls + "': statistics take one class at a time");
            const SpectrumArguments a = spectrumArguments(b, rr, levels, kmin, kmax, cls, tolerance, jobs);
            LevelStatisticsRequest request;
            request.classicalRegular = classicalRegular.value_or(-1.0);
            if (classicalRegular && !(*classicalRegular >= 0.0 && *classicalRegular <= 1.0))
                badArgument("classical_regular", *classicalRegular, "lie in [0, 1]");
            request.bootstrap = intCount("bootstrap", bootstrap, 1);
            request.jobs = a.request.jobs;
            refusedAsValueError([&] {
                checkStatisticsTable(a.table);
                checkLevelStatisticsRequest(request);
            });
            const Spectrum s = solveSpectrum(a);
            const LevelStatistics st = refusedAsValueError([&] {
                return withoutGil([&](const StopCheck&) { return levelStatistics(a.table, s.levels, request); });
            });
            return statisticsDict(st, request);
        },
        "b"_a, "rr"_a, "levels"_a = py::none(), "kmin"_a = py::none(), "kmax"_a = py::none(), "cls"_a = "even",
        "tolerance"_a = SpectrumRequest{}.tolerance, "classical_regular"_a = py::none(),
        "bootstrap"_a = LevelStatisticsRequest{}.bootstrap, "jobs"_a = 0, kLevelStatisticsDoc);
}

} // namespace vellacor_python
