#include "quantum/scaling.h"

#include "quantum/bessel.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace {

double digammaInteger(int m)
{
    double sum = -0.57721566490153286061;
    for (int j = 1; j < m; ++j)
        sum += 1.0 / j;
    return sum;
}

double factorial(int m)
{
    double f = 1.0;
    for (int j = 2; j <= m; ++j)
        f *= j;
    return f;
}

// One junction function and its dilation derivative about the centre at
// point p: `type` 0 sin, 1 cos; the junction at `corner` with tangent t.
void junctionFunction(int n, int type, double k, double px, double py, double sx, double sy, double tx, double ty,
                      double cy, double& value, double& dilation)
{
    const double dx = px - sx, dy = py - sy;
    const double rho = std::hypot(dx, dy);
    if (rho == 0.0) {
        value = dilation = 0.0;
        return;
    }
    // theta from the tangent towards the inside, the cut along the outward normal.
    const double inx = -ty, iny = tx;
    double theta = std::atan2(dx * inx + dy * iny, dx * tx + dy * ty);
    if (theta < -0.5 * kPi)
        theta += 2.0 * kPi;
    const double z = k * rho;
    double a = 0.0, aSlope = 0.0;
    besselOrderDerivative(n, z, a, aSlope);
    const double jn = std::cyl_bessel_j(n, z);
    const double jnSlope = 0.5 * (std::cyl_bessel_j(n - 1, z) - std::cyl_bessel_j(n + 1, z));
    const double sn = std::sin(n * theta), cn = std::cos(n * theta);
    double fRho, fTheta;
    if (type == 0) {
        value = a * sn + jn * theta * cn;
        fRho = k * (aSlope * sn + jnSlope * theta * cn);
        fTheta = n * a * cn + jn * (cn - n * theta * sn);
    } else {
        value = a * cn - jn * theta * sn;
        fRho = k * (aSlope * cn - jnSlope * theta * sn);
        fTheta = -n * a * sn - jn * (sn + n * theta * cn);
    }
    // (p - c) . grad f, with grad f = f_rho e_rho + f_theta / rho e_theta.
    const double ct = std::cos(theta), st = std::sin(theta);
    const double erx = ct * tx + st * inx, ery = ct * ty + st * iny;
    const double etx = -st * tx + ct * inx, ety = -st * ty + ct * iny;
    const double gx = fRho * erx + fTheta / rho * etx, gy = fRho * ery + fTheta / rho * ety;
    dilation = px * gx + (py - cy) * gy;
}

} // namespace

void besselOrderDerivative(int n, double z, double& value, double& slope)
{
    const double jn = std::cyl_bessel_j(n, z);
    const double jnSlope = 0.5 * ((n == 0 ? -std::cyl_bessel_j(1, z) : std::cyl_bessel_j(n - 1, z)) -
                                  std::cyl_bessel_j(n + 1, z));
    if (z < n + 3.0) {
        // The power series: no cancellation near the junction.
        const double half = 0.5 * z;
        double term = std::pow(half, n) / factorial(n); // (z/2)^(n+2k) / ((n+k)! k!)
        double sum = 0.0, sumSlope = 0.0;
        for (int k = 0; k < 60; ++k) {
            if (k > 0)
                term *= -half * half / (static_cast<double>(k) * (n + k));
            const double t = term * digammaInteger(n + k + 1);
            sum += t;
            sumSlope += t * (n + 2.0 * k) / z;
            if (std::fabs(term) < 1e-18 * std::fabs(sum) && k > 4)
                break;
        }
        value = jn * std::log(half) - sum;
        slope = jnSlope * std::log(half) + jn / z - sumSlope;
        return;
    }
    const double half = 0.5 * z;
    double sum = 0.0, sumSlope = 0.0;
    for (int k = 0; k < n; ++k) {
        const double jk = std::cyl_bessel_j(k, z);
        const double jkSlope =
            0.5 * ((k == 0 ? -std::cyl_bessel_j(1, z) : std::cyl_bessel_j(k - 1, z)) - std::cyl_bessel_j(k + 1, z));
        const double c = std::pow(half, k - n) / (factorial(k) * (n - k));
        sum += c * jk;
        sumSlope += c * ((k - n) / z * jk + jkSlope);
    }
    const double yn = std::cyl_neumann(n, z);
    const double ynSlope = 0.5 * (std::cyl_neumann(n - 1, z) - std::cyl_neumann(n + 1, z));
    value = 0.5 * kPi * yn + 0.5 * factorial(n) * sum;
    slope = 0.5 * kPi * ynSlope + 0.5 * factorial(n) * sumSlope;
}

double statedError(double k, double tension) { return k <= kMeasuredErrorTop ? kErrorPerTension * tension : tension; }

WaveBasis waveBasis(const QuantumTable& table, Parity parity, double k, double anchor)
{
    const double z = k * table.rhoMax;
    WaveBasis basis;
    basis.parity = parity;
    basis.anchor = anchor;
    // A state hugging the boundary where it lies farthest from the centre
    // needs orders up to z and a transition layer of about cbrt(z) beyond:
    // at high k three such layers miss whole levels (on (0.6, 1.8) two even
    // ones near k = 72 and three near 128), six find them. At low k more
    // orders than three layers let redundant directions through the
    // truncation, where they come out as spurious levels.
    const double layers = 3.0 + 3.0 * std::min(1.0, z / 100.0);
    basis.size = static_cast<int>(std::ceil(z + layers * std::cbrt(z) + 10.0));
    return basis;
}

void evaluateBasis(const QuantumTable& table, const WaveBasis& basis, double k, const BoundaryNodes& nodes,
                   BasisValues& out)
{
    const int n = basis.size;
    const int cols = basis.columns();
    const int first = basis.parity == Parity::Even ? 0 : 1;
    const std::size_t rows = nodes.x.size();
    out.rows = static_cast<int>(rows);
    out.cols = cols;
    out.value.assign(rows * static_cast<std::size_t>(cols), 0.0);
    out.dilation.assign(rows * static_cast<std::size_t>(cols), 0.0);
    // The junctions' tangents (towards growing s) and their points at this k.
    double jx[2], jy[2], jtx[2], jty[2];
    if (basis.anchor > 0.0) {
        const TableGeometry& g = table.geometry;
        const double ox[2] = {(g.corner1.x - g.x1) / g.r, (g.corner4.x - g.x3) / g.R};
        const double oy[2] = {(g.corner1.y - g.y1) / g.r, (g.corner4.y - g.y3) / g.R};
        for (int c = 0; c < 2; ++c) {
            jtx[c] = -oy[c];
            jty[c] = ox[c];
            const double scale = basis.anchor / k;
            jx[c] = scale * table.junctions[c].x;
            jy[c] = table.centreY + scale * (table.junctions[c].y - table.centreY);
        }
    }
    std::vector<double> j;
    for (std::size_t q = 0; q < rows; ++q) {
        const double dx = nodes.x[q], dy = nodes.y[q] - table.centreY;
        const double rho = std::hypot(dx, dy);
        const double phi = std::atan2(dx, dy);
        const double z = k * rho;
        besselJOrders(z, first + n, j);
        double* v = &out.value[q * static_cast<std::size_t>(cols)];
        double* d = &out.dilation[q * static_cast<std::size_t>(cols)];
        for (int i = 0; i < n; ++i) {
            const int m = first + i;
            const double angular = basis.parity == Parity::Even ? std::cos(m * phi) : std::sin(m * phi);
            const double jm = j[static_cast<std::size_t>(m)];
            // z J_m'(z) = z J_{m-1} - m J_m, with J_{-1} = -J_1.
            const double jPrev = m == 0 ? -j[1] : j[static_cast<std::size_t>(m - 1)];
            v[i] = jm * angular;
            d[i] = (z * jPrev - m * jm) * angular;
        }
        if (basis.anchor <= 0.0)
            continue;
        // Each junction function plus (even) or minus (odd) its mirror image.
        const double sign = basis.parity == Parity::Even ? 1.0 : -1.0;
        int col = n;
        for (int c = 0; c < 2; ++c)
            for (int nu = 2; nu <= 4; ++nu)
                for (int type = 0; type < 2; ++type, ++col) {
                    double f1, d1, f2, d2;
                    junctionFunction(nu, type, k, nodes.x[q], nodes.y[q], jx[c], jy[c], jtx[c], jty[c],
                                     table.centreY, f1, d1);
                    junctionFunction(nu, type, k, -nodes.x[q], nodes.y[q], jx[c], jy[c], jtx[c], jty[c],
                                     table.centreY, f2, d2);
                    v[col] = f1 + sign * f2;
                    d[col] = d1 + sign * d2;
                }
    }
}

WindowResult solveWindow(const QuantumTable& table, Parity parity, double centre, double reach)
{
    using Eigen::MatrixXd;
    using Eigen::VectorXd;
    WindowResult result;
    result.centre = centre;
    const double kTop = centre + reach;
    // Junction functions off: they do not scale about the centre with the
    // waves, and in the scaling method's pencil they cost levels and digits
    // (measured in docs/quantum.md); the basis keeps them for when they do.
    result.basis = waveBasis(table, parity, kTop, 0.0);
    const BoundaryNodes nodes = halfBoundaryNodes(table, kTop);
    const std::size_t rows = nodes.x.size();
    const int n = result.basis.columns();

    const std::vector<double> w = dilationWeights(table, nodes);
    BasisValues values;
    evaluateBasis(table, result.basis, centre, nodes, values);

    MatrixXd phi(rows, n), dil(rows, n);
    for (std::size_t q = 0; q < rows; ++q) {
        const double sw = std::sqrt(w[q]);
        for (int i = 0; i < n; ++i) {
            phi(static_cast<Eigen::Index>(q), i) = sw * values.value[q * static_cast<std::size_t>(n) + i];
            dil(static_cast<Eigen::Index>(q), i) = sw * values.dilation[q * static_cast<std::size_t>(n) + i];
        }
    }
    // Columns scaled to unit dilation norm, so that the evanescent orders do
    // not swamp the others in the truncation below.
    VectorXd scale(n);
    for (int i = 0; i < n; ++i) {
        const double norm = dil.col(i).norm();
        scale(i) = norm > 0.0 ? 1.0 / norm : 0.0;
    }
    phi = phi * scale.asDiagonal();
    dil = dil * scale.asDiagonal();

    const MatrixXd B = dil.transpose() * dil;
    const MatrixXd F = phi.transpose() * phi;
    const MatrixXd PD = phi.transpose() * dil;
    const MatrixXd C = PD + PD.transpose();

    // Directions the basis cannot tell apart on the boundary are dropped.
    Eigen::SelfAdjointEigenSolver<MatrixXd> bSolver(B);
    const VectorXd& bValues = bSolver.eigenvalues();
    const double bCut = 1e-14 * bValues(n - 1);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        kept += bValues(i) > bCut;
    MatrixXd Z(n, kept);
    for (int i = n - kept, c = 0; i < n; ++i, ++c)
        Z.col(c) = bSolver.eigenvectors().col(i) / std::sqrt(bValues(i));

    const MatrixXd Fr = Z.transpose() * F * Z;
    const MatrixXd Cr = Z.transpose() * C * Z;
    Eigen::SelfAdjointEigenSolver<MatrixXd> fSolver(Fr);
    VectorXd fValues = fSolver.eigenvalues();
    const double fFloor = 1e-300;
    MatrixXd Y = fSolver.eigenvectors();
    for (int i = 0; i < kept; ++i)
        Y.col(i) /= std::sqrt(std::max(fValues(i), fFloor));
    const MatrixXd H = Y.transpose() * Cr * Y;
    Eigen::SelfAdjointEigenSolver<MatrixXd> hSolver(H);

    // dF/dk = C/k; its eigenvalue lambda against F gives the shift to the
    // level, x = 2/lambda, corrected at second order by -x^2/(2k).
    for (int i = 0; i < kept; ++i) {
        const double beta = hSolver.eigenvalues()(i);
        if (beta == 0.0)
            continue;
        const double x = 2.0 * centre / beta;
        if (std::fabs(x) > 1.5 * reach)
            continue;
        const double shift = x - x * x / (2.0 * centre);
        if (std::fabs(shift) > reach)
            continue;
        WindowLevel level;
        level.k = centre - shift;
        const VectorXd c = scale.asDiagonal() * (Z * (Y * hSolver.eigenvectors().col(i)));
        level.coefficients.assign(c.data(), c.data() + n);
        result.levels.push_back(std::move(level));
    }

    // Each state polished with its vector held: at its own k the boundary
    // values still carry a part along the dilation derivative, which is the
    // remaining shift; two such steps leave the tension of the vector alone,
    // which is then the level's error.
    BasisValues at;
    for (WindowLevel& level : result.levels) {
        double boundary = 0.0, dilated = 0.0;
        for (int step = 0; step < 3; ++step) {
            WaveBasis anchored = result.basis;
            if (anchored.anchor > 0.0)
                anchored.anchor = level.k;
            evaluateBasis(table, anchored, level.k, nodes, at);
            double cross = 0.0;
            boundary = dilated = 0.0;
            for (std::size_t q = 0; q < rows; ++q) {
                double u = 0.0, du = 0.0;
                const double* v = &at.value[q * static_cast<std::size_t>(n)];
                const double* d = &at.dilation[q * static_cast<std::size_t>(n)];
                for (int i = 0; i < n; ++i) {
                    u += v[i] * level.coefficients[static_cast<std::size_t>(i)];
                    du += d[i] * level.coefficients[static_cast<std::size_t>(i)];
                }
                boundary += w[q] * u * u;
                dilated += w[q] * du * du;
                cross += w[q] * u * du;
            }
            if (step < 2)
                level.k -= level.k * cross / dilated;
        }
        level.tension = level.k * std::sqrt(boundary / dilated);
        level.error = statedError(level.k, level.tension);
        // A state normalised in the table: the integral of psi^2 is the
        // boundary integral of (r.n) u^2 over 2k^2, with (r.n) u = rho d/drho psi
        // (r from the centre).
        const double norm = std::sqrt(dilated / (2.0 * level.k * level.k));
        for (double& c : level.coefficients)
            c /= norm;
    }
    std::sort(result.levels.begin(), result.levels.end(),
              [](const WindowLevel& a, const WindowLevel& b) { return a.k < b.k; });
    return result;
}

std::vector<double> stateDilation(const QuantumTable& table, const WaveBasis& basis, double k,
                                  const std::vector<double>& coefficients, const BoundaryNodes& nodes)
{
    BasisValues at;
    evaluateBasis(table, basis, k, nodes, at);
    const std::size_t n = static_cast<std::size_t>(basis.columns());
    std::vector<double> out(nodes.x.size(), 0.0);
    for (std::size_t q = 0; q < out.size(); ++q)
        for (std::size_t i = 0; i < n; ++i)
            out[q] += at.dilation[q * n + i] * coefficients[i];
    return out;
}

std::vector<double> dilationWeights(const QuantumTable& table, const BoundaryNodes& nodes)
{
    std::vector<double> w(nodes.x.size());
    for (std::size_t q = 0; q < w.size(); ++q) {
        const double rn = nodes.x[q] * nodes.nx[q] + (nodes.y[q] - table.centreY) * nodes.ny[q];
        w[q] = 2.0 * nodes.weight[q] / rn;
    }
    return w;
}
