#include "quantum/eigenstate.h"

#include "quantum/bessel.h"
#include "quantum/scaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

WaveBasis basisOf(const Level& level)
{
    WaveBasis b;
    b.parity = level.parity;
    b.size = static_cast<int>(level.coefficients.size());
    return b;
}

// The boundary seen from the basis centre: its distance there by angle from
// the axis, on a dense ring of the right half, ascending in angle.
struct Outline {
    std::vector<std::pair<double, double>> byAngle; // (angle, radius)

    Outline(const QuantumTable& t, const BoundaryNodes& ring)
    {
        for (std::size_t q = 0; q < ring.x.size(); ++q)
            byAngle.push_back({std::atan2(std::fabs(ring.x[q]), ring.y[q] - t.centreY),
                               std::hypot(ring.x[q], ring.y[q] - t.centreY)});
        std::sort(byAngle.begin(), byAngle.end());
    }

    // Inside the table: the ray from the centre meets the boundary farther
    // out. The table is convex, so the nearest ring node by angle bounds it.
    bool inside(const QuantumTable& t, double x, double y) const
    {
        const double phi = std::fabs(std::atan2(x, y - t.centreY)), rho = std::hypot(x, y - t.centreY);
        auto at = std::lower_bound(byAngle.begin(), byAngle.end(), std::pair{phi, -1.0});
        if (at == byAngle.end() || (at != byAngle.begin() && phi - std::prev(at)->first < at->first - phi))
            --at;
        return rho < at->second;
    }
};

} // namespace

double stateValue(const QuantumTable& table, const Level& level, double x, double y)
{
    const double rho = std::hypot(x, y - table.centreY), phi = std::atan2(x, y - table.centreY);
    const int n = static_cast<int>(level.coefficients.size());
    const int first = level.parity == Parity::Even ? 0 : 1;
    std::vector<double> j;
    besselJOrders(level.k * rho, first + n, j);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const int m = first + i;
        const double angular = level.parity == Parity::Even ? std::cos(m * phi) : std::sin(m * phi);
        sum += level.coefficients[static_cast<std::size_t>(i)] * j[static_cast<std::size_t>(m)] * angular;
    }
    return sum;
}

Eigenstate boundaryFunction(const QuantumTable& table, const Level& level)
{
    Eigenstate e;
    e.k = level.k;
    e.parity = level.parity;
    const BoundaryNodes nodes = halfBoundaryNodes(table, std::max(level.k, 20.0));
    const std::vector<double> du = stateDilation(table, basisOf(level), level.k, level.coefficients, nodes);
    // The right half's nodes and their mirror images, u carried over with the
    // class's sign.
    const double L = table.perimeter;
    const double sign = level.parity == Parity::Even ? 1.0 : -1.0;
    std::vector<std::array<double, 3>> su;
    for (std::size_t q = 0; q < nodes.x.size(); ++q) {
        const double rn = nodes.x[q] * nodes.nx[q] + (nodes.y[q] - table.centreY) * nodes.ny[q];
        const double u = du[q] / rn;
        su.push_back({nodes.s[q], u, nodes.weight[q]});
        // The mirror takes s to sEnd1 - s (s counted from corner1, which
        // mirrors to corner2 at sEnd1).
        double mirrored = table.geometry.sEnd1 - nodes.s[q];
        if (mirrored < 0.0)
            mirrored += L;
        su.push_back({mirrored, sign * u, nodes.weight[q]});
    }
    std::sort(su.begin(), su.end());
    for (const auto& [s, u, w] : su) {
        e.s.push_back(s);
        e.u.push_back(u);
        e.weight.push_back(w);
    }
    return e;
}

Eigenstate eigenstate(const QuantumTable& table, const Level& level, int columns)
{
    Eigenstate e = boundaryFunction(table, level);
    const BoundaryNodes nodes = halfBoundaryNodes(table, std::max(level.k, 20.0));

    const TableGeometry& g = table.geometry;
    double xMax = 0.0;
    for (double x : nodes.x)
        xMax = std::max(xMax, x);
    const double yTop = g.y1 + g.r, yBottom = g.y3 - g.R;
    e.columns = std::max(columns, 2);
    e.dx = 2.0 * xMax / e.columns;
    e.dy = e.dx;
    e.rows = static_cast<int>(std::ceil((yTop - yBottom) / e.dy));
    e.xMin = -xMax;
    e.yMin = yBottom;
    e.psi.assign(static_cast<std::size_t>(e.columns) * static_cast<std::size_t>(e.rows),
                 std::numeric_limits<double>::quiet_NaN());
    const Outline outline(table, halfBoundaryNodes(table, 400.0));
    for (int j = 0; j < e.rows; ++j)
        for (int i = 0; i < e.columns; ++i) {
            const double x = e.xMin + (i + 0.5) * e.dx, y = e.yMin + (j + 0.5) * e.dy;
            if (outline.inside(table, x, y))
                e.psi[static_cast<std::size_t>(j) * static_cast<std::size_t>(e.columns) + static_cast<std::size_t>(i)] =
                    stateValue(table, level, x, y);
        }
    return e;
}

bool levelState(const QuantumTable& table, const EigenstateRequest& r, Level& level, Eigenstate& state)
{
    if (r.index < 1 || r.index > 20000)
        throw std::invalid_argument("index = " + std::to_string(r.index) + " is outside 1 <= index <= 20000");
    if (r.columns < 8 || r.columns > 4000)
        throw std::invalid_argument("grid = " + std::to_string(r.columns) + " is outside 8 <= grid <= 4000");
    SpectrumRequest request;
    request.levels = r.index;
    request.even = r.parity == Parity::Even;
    request.odd = !request.even;
    // Every level is counted, so that the index is the class's own; the
    // caller sees the error of the one it asked for.
    request.tolerance = 0.5;
    request.jobs = r.jobs;
    request.stop = r.stop;
    Spectrum s = computeSpectrum(table, request);
    if (!s.complete)
        return false;
    for (Level& l : s.levels)
        if (l.index == r.index) {
            level = std::move(l);
            state = eigenstate(table, level, r.columns);
            return true;
        }
    throw std::invalid_argument("level " + std::to_string(r.index) + " of the " + parityName(r.parity) +
                                " class was not found");
}

Husimi husimi(const QuantumTable& table, const Eigenstate& state, int columns, int rows)
{
    if (columns < 2 || columns > 4000 || rows < 2 || rows > 4000)
        throw std::invalid_argument("a Husimi grid of " + std::to_string(columns) + " x " + std::to_string(rows) +
                                    " is outside 2 .. 4000 each way");
    const double L = table.perimeter, k = state.k;
    Husimi h;
    h.columns = columns;
    h.rows = rows;
    h.values.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0.0);
    double norm = 0.0;
    for (std::size_t n = 0; n < state.u.size(); ++n)
        norm += state.weight[n] * state.u[n] * state.u[n];
    const double amplitude = std::pow(k / kPi, 0.25);
    // Images beyond a few widths add nothing in double precision.
    const double reach = 9.0 / std::sqrt(k);
    const int images = static_cast<int>(std::ceil(reach / L)) + 1;
    const double p0 = -1.0 + 1.0 / rows, dp = 2.0 / rows;
    // Per node of the coherent state's reach: its term at the first row and
    // the turn from one row to the next, so that a row costs a complex
    // product per node rather than a cosine and a sine.
    std::vector<double> re, im, turnRe, turnIm;
    std::vector<double> overlapRe(static_cast<std::size_t>(rows)), overlapIm(static_cast<std::size_t>(rows));
    for (int i = 0; i < columns; ++i) {
        const double q = (i + 0.5) * L / columns;
        re.clear();
        im.clear();
        turnRe.clear();
        turnIm.clear();
        for (int m = -images; m <= images; ++m) {
            // Nodes with |s + m L - q| <= reach, in ascending s.
            const auto first = std::lower_bound(state.s.begin(), state.s.end(), q - m * L - reach);
            for (auto it = first; it != state.s.end() && *it <= q - m * L + reach; ++it) {
                const std::size_t n = static_cast<std::size_t>(it - state.s.begin());
                const double d = state.s[n] - q + m * L;
                const double envelope = amplitude * std::exp(-0.5 * k * d * d) * state.weight[n] * state.u[n];
                // The conjugate of c_qp: <c, u> = integral of conj(c) u.
                re.push_back(envelope * std::cos(k * p0 * d));
                im.push_back(-envelope * std::sin(k * p0 * d));
                turnRe.push_back(std::cos(k * dp * d));
                turnIm.push_back(-std::sin(k * dp * d));
            }
        }
        const std::size_t terms = re.size();
        for (int j = 0; j < rows; ++j) {
            double sumRe = 0.0, sumIm = 0.0;
            for (std::size_t n = 0; n < terms; ++n) {
                sumRe += re[n];
                sumIm += im[n];
                const double r = re[n] * turnRe[n] - im[n] * turnIm[n];
                im[n] = re[n] * turnIm[n] + im[n] * turnRe[n];
                re[n] = r;
            }
            overlapRe[static_cast<std::size_t>(j)] = sumRe;
            overlapIm[static_cast<std::size_t>(j)] = sumIm;
        }
        for (int j = 0; j < rows; ++j) {
            const double a = overlapRe[static_cast<std::size_t>(j)], b = overlapIm[static_cast<std::size_t>(j)];
            h.values[static_cast<std::size_t>(j) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(i)] =
                k / (2.0 * kPi) * (a * a + b * b) / norm;
        }
    }
    return h;
}
