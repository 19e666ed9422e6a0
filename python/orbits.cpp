// The table, the bounce map and the desktop program's orbit analyses.

#include "binding.h"

#include "dynamics/boundary.h"
#include "dynamics/bounce.h"
#include "dynamics/orbit.h"
#include "dynamics/orbit_analysis.h"
#include "reports/orbit_texts.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <tuple>

namespace vellacor_python {

using namespace py::literals;

namespace {

TableGeometry makeTable(double b, double rr)
{
    // The engine's one check of the tables it holds, and its message.
    try {
        checkTableRange(b, rr);
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
    return buildTable(b, rr);
}

// The ball launched from the phase point, as a run starts.
BilliardState launched(const TableGeometry& g, const TypedPoint& p)
{
    BilliardState st;
    placeBall(st, g, p.s, std::cos(p.theta), Placement::launch);
    return st;
}

struct StartState {
    double s, theta, x, y, vx, vy, tx, ty;
};

// What the periodic-orbit analysis found, in Python's terms.
struct PeriodicResult {
    std::optional<int> period;
    std::optional<std::tuple<int, int, int>> counts;
    std::optional<double> trace, m11, m12, m21, m22;
    std::optional<std::string> stability;
    bool grazes = false;
    std::optional<std::string> text;
};

PeriodicResult periodicResult(const PeriodicOrbit& orbit)
{
    PeriodicResult r;
    if (orbit.searched)
        r.counts = std::make_tuple(orbit.counts[0], orbit.counts[1], orbit.counts[2]);
    r.text = periodicOrbitText(orbit, '.');
    if (orbit.period == kNoPeriod)
        return r;
    const MonodromyMatrix& m = orbit.monodromy.m;
    r.period = orbit.period;
    r.trace = m.m11 + m.m22;
    r.m11 = m.m11;
    r.m12 = m.m12;
    r.m21 = m.m21;
    r.m22 = m.m22;
    r.grazes = orbit.monodromy.grazed;
    if (!r.grazes && std::isfinite(*r.trace))
        r.stability = stabilityClass(*r.trace);
    return r;
}

// The analysis click's first half: the ball on the phase point, then the
// period search (period 0) or the typed period.
PeriodicOrbit analyse(BilliardState& st, const TableGeometry& g, double s, double theta, double tolerance,
                      std::int64_t period, bool degrees)
{
    const TypedPoint p = phasePoint(s, theta, degrees, pointRadians);
    if (!(tolerance >= 0.0 && std::isfinite(tolerance)))
        badArgument("tolerance", tolerance, "be a finite number of at least 0");
    const int typedPeriod = intCount("period", period);
    placeBall(st, g, p.s, std::cos(p.theta), Placement::moved);
    const std::optional<int> typed = typedPeriod == 0 ? std::nullopt : std::optional<int>(typedPeriod);
    return withoutGil([&](const StopCheck& stop) { return periodicOrbit(st, g, tolerance, typed, stop); });
}

const char* const kTableDoc = R"doc(Table(b, rr)

The circular trapezoid: the trapezoid with bottom 2, legs 2 and top 2b whose
sides are circular arcs meeting with a common tangent. b lies in (0, 1]
(0 a triangle, 1 a square); rr >= 1 is the ratio of the side-arc radius to the
bottom-arc radius (1 the circle through the corners).

Every field of the built table is a read-only attribute: b, rr, the angles
alpha, delta, sideHalfAngle, bottomHalfAngle, legTilt (radians), the corners
corner1 ... corner4 as (x, y) (corner1 top right, counterclockwise), the arc
centres and radii x1, y1, r (top), x2, y2, R8 (left), x3, y3, R (bottom),
x4, y4 (right, radius R8), and the perimeter breakpoints sEnd1 ... sEnd4;
perimeter is sEnd4. s = 0 at corner1 and grows counterclockwise.

Raises ValueError when b or rr lies outside its range.)doc";

const char* const kOrbitDoc = R"doc(Launches the ball from perimeter position s (>= 0, taken modulo the
perimeter) at angle theta to the tangent (radians, or degrees with
degrees=True; strictly between 0 and pi) and runs n bounces.

Returns a float64 array of shape (n, 4): hit x, hit y, s and theta (radians)
of each bounce, exactly the values that the run data file "adat.dat" of the
desktop program and `vellacor-cli trace` print for the same launch.

Runs without the GIL; Ctrl-C raises KeyboardInterrupt within milliseconds.)doc";

const char* const kPeriodicDoc = R"doc(The desktop program's analysis at the phase point (s, theta): with period=0
the ball is bounced from the point until x, y, vx and vy all come back within
`tolerance` (at most 1000 bounces), three times in a row; the period is the
largest common divisor of the returns. A positive `period` skips the search.
Then the linearised map is multiplied over one period.

The result has period (None when none was found), counts (the three return
counts, None for a typed period), trace, m11, m12, m21, m22 of the
monodromy matrix, stability ("hiperbolic", "parabolic", "elliptic", or None
where it is undefined), grazes (a bounce of the period ran along the wall)
and text (the label the desktop program shows, '.' as the decimal point).)doc";

const char* const kGrowthDoc = R"doc(The growth series that follows the periodic-orbit analysis at (s, theta):
from where the analysis left the ball (see periodic()), `blocks` blocks of
`block_size` bounces; value m is ln |trace| of the linearised map over the
first m blocks. Returns a float64 array of length `blocks`; element m - 1 is
the value that "adat2.dat" (and `vellacor-cli analyse`) writes for block m.
A block whose trace is 0 or not finite holds -inf, inf or nan; the file
leaves such blocks out.

Runs without the GIL; Ctrl-C raises KeyboardInterrupt.)doc";

} // namespace

namespace {

void bindStartState(py::module_& m)
{
    py::class_<StartState>(m, "StartState", "Where a launch puts the ball: perimeter position s (reduced modulo "
                                            "the perimeter), theta (radians), the point x, y, the unit direction "
                                            "vx, vy and the unit tangent tx, ty towards growing s.")
        .def_readonly("s", &StartState::s)
        .def_readonly("theta", &StartState::theta)
        .def_readonly("x", &StartState::x)
        .def_readonly("y", &StartState::y)
        .def_readonly("vx", &StartState::vx)
        .def_readonly("vy", &StartState::vy)
        .def_readonly("tx", &StartState::tx)
        .def_readonly("ty", &StartState::ty)
        .def("__repr__", [](const StartState& st) {
            return py::str("StartState(s={!r}, theta={!r}, x={!r}, y={!r}, vx={!r}, vy={!r})")
                .format(st.s, st.theta, st.x, st.y, st.vx, st.vy);
        });
}

void bindTable(py::module_& m)
{
    py::class_<TableGeometry> table(m, "Table", kTableDoc);
    table.def(py::init(&makeTable), "b"_a, "rr"_a);
    const struct {
        const char* name;
        double TableGeometry::*field;
    } fields[] = {
        {"b", &TableGeometry::b}, {"rr", &TableGeometry::rr}, {"alpha", &TableGeometry::alpha},
        {"delta", &TableGeometry::delta}, {"sideHalfAngle", &TableGeometry::sideHalfAngle},
        {"bottomHalfAngle", &TableGeometry::bottomHalfAngle}, {"legTilt", &TableGeometry::legTilt},
        {"x1", &TableGeometry::x1}, {"y1", &TableGeometry::y1}, {"r", &TableGeometry::r},
        {"x2", &TableGeometry::x2}, {"y2", &TableGeometry::y2}, {"R8", &TableGeometry::R8},
        {"x3", &TableGeometry::x3}, {"y3", &TableGeometry::y3}, {"R", &TableGeometry::R},
        {"x4", &TableGeometry::x4}, {"y4", &TableGeometry::y4}, {"sEnd1", &TableGeometry::sEnd1},
        {"sEnd2", &TableGeometry::sEnd2}, {"sEnd3", &TableGeometry::sEnd3}, {"sEnd4", &TableGeometry::sEnd4},
    };
    for (const auto& f : fields)
        table.def_readonly(f.name, f.field);
    const struct {
        const char* name;
        Point TableGeometry::*corner;
    } corners[] = {{"corner1", &TableGeometry::corner1}, {"corner2", &TableGeometry::corner2},
                   {"corner3", &TableGeometry::corner3}, {"corner4", &TableGeometry::corner4}};
    for (const auto& c : corners)
        table.def_property_readonly(c.name, [corner = c.corner](const TableGeometry& g) {
            return py::make_tuple((g.*corner).x, (g.*corner).y);
        });
    table.def_property_readonly("perimeter", &TableGeometry::perimeter, "The perimeter length L = sEnd4.")
        .def(
            "point",
            [](const TableGeometry& g, double s) {
                checkPosition(s);
                BilliardState st;
                boundaryPoint(st, g, 1.0, s);
                return py::make_tuple(st.x, st.y);
            },
            "s"_a,
            "The boundary point at perimeter position s (>= 0, taken modulo the perimeter).")
        .def(
            "launch",
            [](const TableGeometry& g, double s, double theta, bool degrees) {
                const TypedPoint p = phasePoint(s, theta, degrees, launchRadians);
                const BilliardState st = launched(g, p);
                return StartState{st.s0, p.theta, st.x, st.y, st.vx, st.vy, st.tx, st.ty};
            },
            "s"_a, "theta"_a, py::kw_only(), "degrees"_a = false,
            "The start state of a run from perimeter position s at "
            "angle theta to the tangent (radians, or degrees with degrees=True), as orbit() starts it.")
        .def("__repr__", [](const TableGeometry& g) { return py::str("Table(b={!r}, rr={!r})").format(g.b, g.rr); });
}

void bindOrbit(py::module_& m)
{
    m.def(
        "orbit",
        [](const TableGeometry& g, double s, double theta, std::int64_t n, bool degrees) {
            BilliardState st = launched(g, phasePoint(s, theta, degrees, launchRadians));
            checkCount("n", n);
            py::array_t<double> rows({n, std::int64_t{4}});
            double* out = rows.mutable_data();
            withoutGil([&](const StopCheck& stop) { return orbitRows(st, g, n, out, stop); });
            return rows;
        },
        "table"_a, "s"_a, "theta"_a, "n"_a, py::kw_only(), "degrees"_a = false, kOrbitDoc);
}

void bindPeriodicAnalysis(py::module_& m)
{
    py::class_<PeriodicResult>(m, "PeriodicOrbit", "What periodic() found: period, counts, trace, m11, m12, m21, m22, stability, grazes, text.")
        .def_readonly("period", &PeriodicResult::period)
        .def_readonly("counts", &PeriodicResult::counts)
        .def_readonly("trace", &PeriodicResult::trace)
        .def_readonly("m11", &PeriodicResult::m11)
        .def_readonly("m12", &PeriodicResult::m12)
        .def_readonly("m21", &PeriodicResult::m21)
        .def_readonly("m22", &PeriodicResult::m22)
        .def_readonly("stability", &PeriodicResult::stability)
        .def_readonly("grazes", &PeriodicResult::grazes)
        .def_readonly("text", &PeriodicResult::text)
        .def("__repr__", [](const PeriodicResult& r) {
            return py::str("PeriodicOrbit(period={!r}, counts={!r}, trace={!r}, stability={!r})")
                .format(r.period, r.counts, r.trace, r.stability);
        });

    m.def(
        "periodic",
        [](const TableGeometry& g, double s, double theta, double tolerance, std::int64_t period, bool degrees) {
            BilliardState st;
            return periodicResult(analyse(st, g, s, theta, tolerance, period, degrees));
        },
        "table"_a, "s"_a, "theta"_a, "tolerance"_a = 0.05, "period"_a = 0, py::kw_only(), "degrees"_a = false,
        kPeriodicDoc);

    m.def(
        "growth_series",
        [](const TableGeometry& g, double s, double theta, std::int64_t blockSize, std::int64_t blocks,
           double tolerance, std::int64_t period, bool degrees) {
            const int size = intCount("block_size", blockSize);
            const int count = intCount("blocks", blocks);
            BilliardState st;
            const PeriodicOrbit orbit = analyse(st, g, s, theta, tolerance, period, degrees);
            py::array_t<double> values(blocks);
            double* out = values.mutable_data();
            withoutGil([&](const StopCheck& stop) {
                return growthSeries(
                    st, g, orbit.reference, size, count, [out](int block, double v) { out[block - 1] = v; }, stop);
            });
            return values;
        },
        "table"_a, "s"_a, "theta"_a, "block_size"_a = 500, "blocks"_a = 100, "tolerance"_a = 0.05, "period"_a = 0,
        py::kw_only(), "degrees"_a = false, kGrowthDoc);
}

} // namespace

void bindOrbits(py::module_& m)
{
    bindStartState(m);
    bindTable(m);
    bindOrbit(m);
    bindPeriodicAnalysis(m);
}

} // namespace vellacor_python
