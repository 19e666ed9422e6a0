// How the quantum page's accuracy figures near k = 60, 100 and 150 were
// measured, kept so that they can be measured again (not built by CMake):
//   apt-get install libeigen3-dev libboost-math-dev
//   g++ -O2 -std=c++20 -I/usr/include/eigen3 -o bim tools/boundary-integral-check.cpp
//   vellacor-cli spectrum --b 0.6 --rr 1.8 --kmin 149.8 --kmax 150.2 --tolerance 0.5 --csv k150.csv
//   awk -F, 'NR > 1 {print $1, $2}' k150.csv > start.txt
//   ./bim refine 0.6 1.8 start.txt --pw 1.6 --lev 5     # k as given, class, k found, sigma_min, evaluations
// `./bim circle ...` and `./bim scan ...` are the circle's check and the
// search for levels missing between given k (see main).
//
// Independent boundary-integral (Nystrom) check of Dirichlet levels of the
// circular-trapezoid table. Unknown: u = d psi/dn on the boundary, equation
//   (I - 2 K') u = 0,  K'(x,y) = d/dn_x G_k(x,y),  G_k = (i/4) H0^(1)(k|x-y|),
// whose null space is nontrivial exactly at interior Dirichlet levels
// (the exterior Neumann problem with radiation condition has no real levels).
// Discretisation: panels of n-point Gauss-Legendre nodes on the four arcs,
// dyadically graded towards the four junctions; self and adjacent panels
// integrated against the Lagrange interpolant with graded (u^p) sub-rules, so
// the r^2 log r part of the kernel is resolved. Mirror symmetry x -> -x: rows
// for right-half targets only, columns folded with +/- the mirror node.
#include <Eigen/Dense>
#include <boost/math/special_functions/bessel.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using cd = std::complex<double>;
using Eigen::MatrixXcd;
using Eigen::VectorXcd;
static const double PI = 3.14159265358979323846;

// ---------------- Gauss-Legendre ----------------
static void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w)
{
    x.assign(n, 0.0);
    w.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(PI * (i + 0.75) / (n + 0.5));
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = z;
            for (int k = 2; k <= n; ++k) {
                double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            double dp = n * (z * p1 - p0) / (z * z - 1.0);
            double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-16) break;
        }
        double p0 = 1.0, p1 = z;
        for (int k = 2; k <= n; ++k) {
            double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
            p0 = p1;
            p1 = p2;
        }
        double dp = n * (z * p1 - p0) / (z * z - 1.0);
        x[n - 1 - i] = z;
        w[n - 1 - i] = 2.0 / ((1.0 - z * z) * dp * dp);
    }
}

// ---------------- Hankel H1^(1) of order 1 ----------------
static cd hankel1(double z)
{
    if (z < 25.0) {
        double j = boost::math::cyl_bessel_j(1, z);
        double y = boost::math::cyl_neumann(1, z);
        return cd(j, y);
    }
    // Asymptotic expansion: H = sqrt(2/(pi z)) e^{i(z - 3pi/4)} sum_m i^m a_m / z^m
    const double mu = 4.0;
    double a = 1.0;
    double sr = 1.0, si = 0.0; // running sum
    double zi = 1.0 / z;
    double zp = 1.0;
    double prev = 1e300;
    for (int m = 1; m < 60; ++m) {
        a *= (mu - (2.0 * m - 1) * (2.0 * m - 1)) / (8.0 * m);
        zp *= zi;
        double t = a * zp;
        if (std::fabs(t) > prev) break;
        prev = std::fabs(t);
        switch (m & 3) {
        case 0: sr += t; break;
        case 1: si += t; break;
        case 2: sr -= t; break;
        case 3: si -= t; break;
        }
        if (std::fabs(t) < 1e-17) break;
    }
    double ph = z - 0.75 * PI;
    double s = std::sin(ph), c = std::cos(ph);
    double amp = std::sqrt(2.0 / (PI * z));
    cd e(c, s);
    return amp * e * cd(sr, si);
}

// ---------------- geometry ----------------
struct Arc {
    double cx, cy, rho, t0, t1; // CCW from t0 to t1
};
struct Table {
    double b, rr;
    Arc top, left, bottom, right;
    double area, perim;
    double yT, yB;
};

static Table buildTable(double b, double rr)
{
    Table T;
    T.b = b;
    T.rr = rr;
    double h = std::sqrt(2.0 * b + 3.0 - b * b);
    double alpha = (b == 1.0) ? PI / 2 : std::atan(h / (1.0 - b));
    if (alpha < 0) alpha += PI;
    double yT = h - std::tan(alpha / 2), yB = -std::tan(alpha / 2);
    T.yT = yT;
    T.yB = yB;
    double side = std::atan(h / (2.0 * rr - 1.0 + b));
    double delta = alpha - side;
    double bh = PI - alpha - side;
    double r = b / std::sin(delta);
    double R8 = 1.0 / std::sin(side);
    double R = 1.0 / std::sin(bh);
    T.top = {0.0, yT - r * std::cos(delta), r, PI / 2 - delta, PI / 2 + delta};
    T.bottom = {0.0, yB + R * std::cos(bh), R, -PI / 2 - bh, -PI / 2 + bh};
    // right arc: chord corner4 (1,yB) -> corner1 (b,yT), centre inwards
    double mx = 0.5 * (1 + b), my = 0.5 * (yB + yT);
    double ux = b - 1, uy = yT - yB;
    double L = std::hypot(ux, uy);
    ux /= L;
    uy /= L;
    double inx = -uy, iny = ux; // left of the direction of travel = inwards
    double cxr = mx + inx * R8 * std::cos(side), cyr = my + iny * R8 * std::cos(side);
    double a4 = std::atan2(yB - cyr, 1 - cxr), a1 = std::atan2(yT - cyr, b - cxr);
    T.right = {cxr, cyr, R8, a4, a1};
    T.left = {-cxr, cyr, R8, PI - a1, PI - a4};
    T.perim = 0;
    T.area = 0;
    for (const Arc* A : {&T.top, &T.left, &T.bottom, &T.right}) {
        T.perim += A->rho * (A->t1 - A->t0);
        T.area += 0.5 * A->rho *
                  (A->cx * (std::sin(A->t1) - std::sin(A->t0)) - A->cy * (std::cos(A->t1) - std::cos(A->t0)) +
                   A->rho * (A->t1 - A->t0));
    }
    return T;
}

// ---------------- discretisation ----------------
struct Panel {
    int arc; // 0 top, 1 left, 2 bottom, 3 right
    double cx, cy, rho, t0, t1;
};
struct Node {
    double x, y, nx, ny, th, w;
    int arc;
};

struct Params {
    int n = 16;          // nodes per panel
    double perWave = 1.0; // panel length in wavelengths
    int levels = 10;     // dyadic levels towards each junction
    int m = 32;          // sub-rule order
    int pgrade = 3;      // sub-rule grading power
};

struct Disc {
    std::vector<Panel> panels; // full ring, CCW; right half first (M panels), then mirrors
    int M = 0;
    int n = 0;
    std::vector<Node> nodes;
    int Nh = 0, Nf = 0;
    std::vector<int> mirror; // full node -> its mirror node
};

static void segmentPanels(std::vector<Panel>& out, int arc, const Arc& A, double ta, double tb, bool gradeA,
                          bool gradeB, double hmax, int levels)
{
    double len = A.rho * (tb - ta);
    int nu = std::max(1, (int)std::ceil(len / hmax));
    if (gradeA && gradeB && nu < 2) nu = 2;
    std::vector<double> cuts;
    for (int i = 0; i <= nu; ++i) cuts.push_back(ta + (tb - ta) * i / nu);
    std::vector<double> c2;
    for (int i = 0; i < nu; ++i) {
        double a = cuts[i], bb = cuts[i + 1];
        if (i == 0 && gradeA) {
            c2.push_back(a);
            for (int l = levels; l >= 1; --l) c2.push_back(a + (bb - a) / std::ldexp(1.0, l));
        } else if (i == nu - 1 && gradeB) {
            c2.push_back(a);
            for (int l = 1; l <= levels; ++l) c2.push_back(bb - (bb - a) / std::ldexp(1.0, l));
        } else {
            c2.push_back(a);
        }
    }
    c2.push_back(tb);
    for (size_t i = 0; i + 1 < c2.size(); ++i) out.push_back({arc, A.cx, A.cy, A.rho, c2[i], c2[i + 1]});
}

static Disc discretise(const Table& T, double k, const Params& P)
{
    Disc D;
    D.n = P.n;
    double hmax = P.perWave * 2 * PI / k;
    std::vector<Panel> rh;
    segmentPanels(rh, 2, T.bottom, -PI / 2, T.bottom.t1, false, true, hmax, P.levels);
    segmentPanels(rh, 3, T.right, T.right.t0, T.right.t1, true, true, hmax, P.levels);
    segmentPanels(rh, 0, T.top, T.top.t0, PI / 2, true, false, hmax, P.levels);
    D.M = (int)rh.size();
    D.panels = rh;
    for (int p = D.M - 1; p >= 0; --p) {
        Panel q = rh[p];
        Panel mq;
        mq.arc = (q.arc == 3) ? 1 : q.arc;
        mq.cx = -q.cx;
        mq.cy = q.cy;
        mq.rho = q.rho;
        mq.t0 = PI - q.t1;
        mq.t1 = PI - q.t0;
        D.panels.push_back(mq);
    }
    std::vector<double> gx, gw;
    gaussLegendre(P.n, gx, gw);
    for (const Panel& q : D.panels) {
        double mid = 0.5 * (q.t0 + q.t1), half = 0.5 * (q.t1 - q.t0);
        for (int j = 0; j < P.n; ++j) {
            double th = mid + half * gx[j];
            Node nd;
            nd.nx = std::cos(th);
            nd.ny = std::sin(th);
            nd.x = q.cx + q.rho * nd.nx;
            nd.y = q.cy + q.rho * nd.ny;
            nd.th = th;
            nd.w = q.rho * half * gw[j];
            nd.arc = q.arc;
            D.nodes.push_back(nd);
        }
    }
    D.Nf = (int)D.nodes.size();
    D.Nh = D.M * P.n;
    D.mirror.resize(D.Nf);
    int NP = 2 * D.M;
    for (int p = 0; p < NP; ++p)
        for (int q = 0; q < P.n; ++q) D.mirror[p * P.n + q] = (NP - 1 - p) * P.n + (P.n - 1 - q);
    return D;
}

// K'(x, y) = -(i k/4) H1(k r) (x - y).n_x / r
static inline cd kernel(double k, const Node& t, double yx, double yy, double dth, int yarc, double rho)
{
    double r, g;
    if (yarc == t.arc) {
        double s = std::fabs(std::sin(0.5 * dth));
        r = 2.0 * rho * s;
        g = s;
    } else {
        double dx = t.x - yx, dy = t.y - yy;
        r = std::hypot(dx, dy);
        g = (dx * t.nx + dy * t.ny) / r;
    }
    return cd(0.0, -0.25 * k) * hankel1(k * r) * g;
}

struct SubRules {
    int n, m;
    // for each target position q: 2m points (t, weight) and Lagrange values [2m x n]
    std::vector<std::vector<double>> selfT, selfW, selfL;
    std::vector<double> prevT, prevW, prevL, nextT, nextW, nextL; // m points each
};

static void lagrangeRow(const std::vector<double>& gx, const std::vector<double>& bw, double t, double* out)
{
    int n = (int)gx.size();
    for (int j = 0; j < n; ++j)
        if (t == gx[j]) {
            for (int i = 0; i < n; ++i) out[i] = (i == j);
            return;
        }
    double s = 0;
    for (int j = 0; j < n; ++j) {
        out[j] = bw[j] / (t - gx[j]);
        s += out[j];
    }
    for (int j = 0; j < n; ++j) out[j] /= s;
}

static SubRules makeSubRules(const Params& P)
{
    SubRules S;
    S.n = P.n;
    S.m = P.m;
    std::vector<double> gx, gw, ux, uw;
    gaussLegendre(P.n, gx, gw);
    gaussLegendre(P.m, ux, uw);
    std::vector<double> bw(P.n);
    for (int j = 0; j < P.n; ++j) {
        double p = 1;
        for (int i = 0; i < P.n; ++i)
            if (i != j) p *= (gx[j] - gx[i]);
        bw[j] = 1.0 / p;
    }
    int pg = P.pgrade;
    auto graded = [&](double s, double e, std::vector<double>& T, std::vector<double>& W) {
        for (int a = 0; a < P.m; ++a) {
            double u = 0.5 * (ux[a] + 1.0), wu = 0.5 * uw[a];
            T.push_back(s + (e - s) * std::pow(u, pg));
            W.push_back((e - s) * pg * std::pow(u, pg - 1) * wu);
        }
    };
    S.selfT.resize(P.n);
    S.selfW.resize(P.n);
    S.selfL.resize(P.n);
    for (int q = 0; q < P.n; ++q) {
        graded(gx[q], -1.0, S.selfT[q], S.selfW[q]);
        graded(gx[q], 1.0, S.selfT[q], S.selfW[q]);
        for (double& w : S.selfW[q]) w = std::fabs(w);
        S.selfL[q].resize(2 * P.m * P.n);
        for (int a = 0; a < 2 * P.m; ++a) lagrangeRow(gx, bw, S.selfT[q][a], &S.selfL[q][a * P.n]);
    }
    graded(1.0, -1.0, S.prevT, S.prevW);
    for (double& w : S.prevW) w = std::fabs(w);
    graded(-1.0, 1.0, S.nextT, S.nextW);
    S.prevL.resize(P.m * P.n);
    S.nextL.resize(P.m * P.n);
    for (int a = 0; a < P.m; ++a) {
        lagrangeRow(gx, bw, S.prevT[a], &S.prevL[a * P.n]);
        lagrangeRow(gx, bw, S.nextT[a], &S.nextL[a * P.n]);
    }
    return S;
}

// Rows for right-half targets over all nodes: A = I - 2 K' W
static MatrixXcd fillRows(const Disc& D, const SubRules& S, double k)
{
    int Nh = D.Nh, Nf = D.Nf, n = D.n, NP = 2 * D.M;
    std::vector<double> E_gx, E_gw;
    gaussLegendre(n, E_gx, E_gw);
    MatrixXcd A(Nh, Nf);
    for (int i = 0; i < Nh; ++i) {
        const Node& t = D.nodes[i];
        for (int j = 0; j < Nf; ++j) {
            const Node& s = D.nodes[j];
            if (j == i) {
                A(i, j) = 0;
                continue;
            }
            double rho = D.panels[j / n].rho;
            A(i, j) = -2.0 * kernel(k, t, s.x, s.y, t.th - s.th, s.arc, rho) * s.w;
        }
        // corrections: self and the two ring neighbours
        int p = i / n, q = i % n;
        for (int which = 0; which < 3; ++which) {
            int pq = (which == 0) ? p : (which == 1 ? (p + NP - 1) % NP : (p + 1) % NP);
            const Panel& Q = D.panels[pq];
            const std::vector<double>* TT;
            const std::vector<double>* WW;
            const std::vector<double>* LL;
            if (which == 0) {
                TT = &S.selfT[q];
                WW = &S.selfW[q];
                LL = &S.selfL[q];
            } else if (which == 1) {
                TT = &S.prevT;
                WW = &S.prevW;
                LL = &S.prevL;
            } else {
                TT = &S.nextT;
                WW = &S.nextW;
                LL = &S.nextL;
            }
            double mid = 0.5 * (Q.t0 + Q.t1), half = 0.5 * (Q.t1 - Q.t0);
            cd acc[64];
            for (int j = 0; j < n; ++j) acc[j] = 0;
            int na = (int)TT->size();
            for (int a = 0; a < na; ++a) {
                double th = mid + half * (*TT)[a];
                double yx = Q.cx + Q.rho * std::cos(th), yy = Q.cy + Q.rho * std::sin(th);
                double dth = (which == 0) ? half * (E_gx[q] - (*TT)[a]) : t.th - th;
                cd kv = kernel(k, t, yx, yy, dth, Q.arc, Q.rho) * (Q.rho * half * (*WW)[a]);
                const double* L = &(*LL)[a * n];
                for (int j = 0; j < n; ++j) acc[j] += kv * L[j];
            }
            for (int j = 0; j < n; ++j) A(i, pq * n + j) = -2.0 * acc[j];
        }
        A(i, i) += 1.0;
    }
    return A;
}

// folded, weight-symmetrised matrix of one class (sign +1 even, -1 odd)
static MatrixXcd fold(const Disc& D, const MatrixXcd& A, int sign)
{
    int Nh = D.Nh;
    MatrixXcd B(Nh, Nh);
    for (int j = 0; j < Nh; ++j) {
        int mj = D.mirror[j];
        double sj = std::sqrt(D.nodes[j].w);
        for (int i = 0; i < Nh; ++i) {
            double si = std::sqrt(D.nodes[i].w);
            B(i, j) = (A(i, j) + double(sign) * A(i, mj)) * (si / sj);
        }
    }
    return B;
}

// smallest singular values by subspace iteration on (B^H B)^{-1}
struct SmallSV {
    std::vector<double> s;
    VectorXcd u, v; // for the smallest: B v = s u
};
static SmallSV smallSV(const Eigen::PartialPivLU<MatrixXcd>& lu, const MatrixXcd& B, int p, int iters)
{
    int N = (int)B.rows();
    MatrixXcd X = MatrixXcd::Zero(N, p);
    srand(12345);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < p; ++j) X(i, j) = cd(rand() / (double)RAND_MAX - 0.5, rand() / (double)RAND_MAX - 0.5);
    for (int it = 0; it < iters; ++it) {
        MatrixXcd Y = lu.matrixLU().template triangularView<Eigen::Upper>().adjoint().solve(X);
        lu.matrixLU().template triangularView<Eigen::UnitLower>().adjoint().solveInPlace(Y);
        Y = lu.permutationP().transpose() * Y;
        MatrixXcd Z = lu.solve(Y);
        for (int a = 0; a < p; ++a) { // modified Gram-Schmidt, twice
            for (int rep = 0; rep < 2; ++rep)
                for (int c = 0; c < a; ++c) Z.col(a) -= Z.col(c) * Z.col(c).dot(Z.col(a));
            Z.col(a) /= Z.col(a).norm();
        }
        X = Z;
    }
    MatrixXcd C = B * X;
    Eigen::JacobiSVD<MatrixXcd> svd(C, Eigen::ComputeThinU | Eigen::ComputeThinV);
    SmallSV r;
    auto sv = svd.singularValues();
    for (int j = p - 1; j >= 0; --j) r.s.push_back(sv(j));
    r.v = X * svd.matrixV().col(p - 1);
    r.u = svd.matrixU().col(p - 1);
    return r;
}

struct Engine {
    Table T;
    Params P;
    SubRules S;
    Disc D;
    double kDisc = -1;
    Engine(double b, double rr, const Params& p) : T(buildTable(b, rr)), P(p), S(makeSubRules(p)) {}
    void ensure(double k)
    {
        // the discretisation is frozen per window so that the matrix is smooth in k
        if (kDisc < 0) {
            D = discretise(T, k, P);
            kDisc = k;
        }
    }
    MatrixXcd matrix(double k, int sign)
    {
        ensure(k);
        MatrixXcd A = fillRows(D, S, k);
        return fold(D, A, sign);
    }
};

// secant on f(k) = 1/(u^H B(k)^{-1} v), analytic with a zero at each level
static double refine(Engine& E, int sign, double k0, double& sigmaEnd, int& nevals)
{
    MatrixXcd B = E.matrix(k0, sign);
    Eigen::PartialPivLU<MatrixXcd> lu(B);
    SmallSV sv = smallSV(lu, B, 3, 6);
    nevals = 1;
    VectorXcd u = sv.u, v = sv.v;
    auto f = [&](double k) {
        MatrixXcd Bk = E.matrix(k, sign);
        Eigen::PartialPivLU<MatrixXcd> l(Bk);
        VectorXcd x = l.solve(v);
        ++nevals;
        return 1.0 / u.dot(x); // u^H x
    };
    cd fa = 1.0 / u.dot(lu.solve(v));
    double ka = k0;
    double kb = k0 + 1e-5;
    cd fb = f(kb);
    for (int it = 0; it < 12; ++it) {
        cd kn = cd(kb) - fb * (kb - ka) / (fb - fa);
        double knew = kn.real();
        if (std::fabs(knew - k0) > 0.01) knew = k0 + (knew > k0 ? 0.01 : -0.01);
        ka = kb;
        fa = fb;
        kb = knew;
        if (std::fabs(kb - ka) < 1e-13 * kb) break;
        fb = f(kb);
        if (std::fabs(kb - ka) < 3e-12 * kb) break;
    }
    MatrixXcd Bf = E.matrix(kb, sign);
    Eigen::PartialPivLU<MatrixXcd> lf(Bf);
    SmallSV s2 = smallSV(lf, Bf, 3, 6);
    sigmaEnd = s2.s[0];
    ++nevals;
    return kb;
}

// ---------------- Bessel zeros for the circle check ----------------
static std::vector<double> besselZerosIn(int mmax, double lo, double hi)
{
    // all zeros of J_m in (lo, hi), m = 0..mmax (scan then bisection)
    std::vector<double> z;
    for (int m = 0; m <= mmax; ++m) {
        double step = 0.01;
        double a = lo, fa = std::cyl_bessel_j((double)m, a);
        for (double x = lo + step; x <= hi + 1e-12; x += step) {
            double fx = std::cyl_bessel_j((double)m, x);
            if (fa * fx < 0) {
                double l = x - step, r = x, fl = fa;
                for (int it = 0; it < 200 && r - l > 1e-15 * r; ++it) {
                    double c = 0.5 * (l + r), fc = std::cyl_bessel_j((double)m, c);
                    if (fc * fl <= 0)
                        r = c;
                    else {
                        l = c;
                        fl = fc;
                    }
                }
                z.push_back(0.5 * (l + r));
                z.push_back((double)m);
            }
            a = x;
            fa = fx;
        }
    }
    return z; // pairs (zero, m)
}

static Params parseParams(int argc, char** argv, int start)
{
    Params P;
    for (int i = start; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--n") P.n = atoi(argv[i + 1]);
        else if (a == "--pw") P.perWave = atof(argv[i + 1]);
        else if (a == "--lev") P.levels = atoi(argv[i + 1]);
        else if (a == "--m") P.m = atoi(argv[i + 1]);
        else if (a == "--pg") P.pgrade = atoi(argv[i + 1]);
    }
    return P;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bim geom|hank|circle|scan|refine ...\n");
        return 1;
    }
    std::string mode = argv[1];
    if (mode == "geom") {
        double b = atof(argv[2]), rr = atof(argv[3]);
        Table T = buildTable(b, rr);
        printf("area %.15f perimeter %.15f\n", T.area, T.perim);
        const Arc* arcs[4] = {&T.top, &T.left, &T.bottom, &T.right};
        const char* nm[4] = {"top", "left", "bottom", "right"};
        for (int a = 0; a < 4; ++a) {
            const Arc& A = *arcs[a];
            printf("%s centre (%.15f, %.15f) rho %.15f angles %.15f %.15f start (%.15f,%.15f) end (%.15f,%.15f)\n",
                   nm[a], A.cx, A.cy, A.rho, A.t0, A.t1, A.cx + A.rho * cos(A.t0), A.cy + A.rho * sin(A.t0),
                   A.cx + A.rho * cos(A.t1), A.cy + A.rho * sin(A.t1));
        }
        // tangent continuity at the four corners
        for (int a = 0; a < 4; ++a) {
            const Arc& A = *arcs[a];
            const Arc& B = *arcs[(a + 1) % 4];
            double ex = A.cx + A.rho * cos(A.t1), ey = A.cy + A.rho * sin(A.t1);
            double sx = B.cx + B.rho * cos(B.t0), sy = B.cy + B.rho * sin(B.t0);
            printf("junction %s->%s: position gap %.3e, normal angle gap %.3e\n", nm[a], nm[(a + 1) % 4],
                   hypot(ex - sx, ey - sy), remainder(A.t1 - B.t0, 2 * PI));
        }
        return 0;
    }
    if (mode == "hank") {
        for (double z : {0.5, 3.0, 20.0, 24.9, 25.0, 25.1, 40.0, 100.0, 333.3, 700.0}) {
            cd h = hankel1(z);
            double j = std::cyl_bessel_j(1.0, z), y = std::cyl_neumann(1.0, z);
            printf("z=%g  J1 err %.2e  Y1 err %.2e  %.17g %.17g\n", z, std::fabs(h.real() - j), std::fabs(h.imag() - y), h.real(), h.imag());
        }
        return 0;
    }
    if (mode == "scan") {
        // scan b rr k0 k1 step [params]: the 3 smallest singular values per class
        double b = atof(argv[2]), rr = atof(argv[3]), k0 = atof(argv[4]), k1 = atof(argv[5]), st = atof(argv[6]);
        Params P = parseParams(argc, argv, 7);
        Engine E(b, rr, P);
        E.ensure(k1);
        fprintf(stderr, "Nh=%d Nf=%d panels(half)=%d\n", E.D.Nh, E.D.Nf, E.D.M);
        for (double k = k0; k <= k1 + 1e-12; k += st) {
            auto c0 = std::chrono::steady_clock::now();
            MatrixXcd A = fillRows(E.D, E.S, k);
            auto c1 = std::chrono::steady_clock::now();
            fprintf(stderr, "fill %.2fs\n", std::chrono::duration<double>(c1 - c0).count());
            printf("%.6f", k);
            for (int sign : {1, -1}) {
                MatrixXcd B = fold(E.D, A, sign);
                Eigen::PartialPivLU<MatrixXcd> lu(B);
                auto c2 = std::chrono::steady_clock::now();
                SmallSV sv = smallSV(lu, B, 5, 5);
                auto c3 = std::chrono::steady_clock::now();
                fprintf(stderr, "lu+fold %.2fs sv %.2fs\n", std::chrono::duration<double>(c2 - c1).count(), std::chrono::duration<double>(c3 - c2).count());
                c1 = c3;
                printf(" %s %.4e %.4e %.4e", sign > 0 ? "E" : "O", sv.s[0], sv.s[1], sv.s[2]);
            }
            printf("\n");
            fflush(stdout);
        }
        return 0;
    }
    if (mode == "refine") {
        // refine b rr file [params]: file lines "k class"; discretisation frozen at the largest k
        double b = atof(argv[2]), rr = atof(argv[3]);
        FILE* f = fopen(argv[4], "r");
        std::vector<std::pair<double, int>> st;
        char cls[32];
        double kk;
        double kmax = 0;
        while (fscanf(f, "%lf %31s", &kk, cls) == 2) {
            st.push_back({kk, std::strcmp(cls, "even") == 0 ? 1 : -1});
            kmax = std::max(kmax, kk);
        }
        fclose(f);
        Params P = parseParams(argc, argv, 5);
        Engine E(b, rr, P);
        E.ensure(kmax + 0.2);
        fprintf(stderr, "Nh=%d Nf=%d panels(half)=%d\n", E.D.Nh, E.D.Nf, E.D.M);
        for (auto& s : st) {
            double sig;
            int ne;
            double kr = refine(E, s.second, s.first, sig, ne);
            printf("%.15f %s %.15f %.3e %d\n", s.first, s.second > 0 ? "even" : "odd", kr, sig, ne);
            fflush(stdout);
        }
        return 0;
    }
    if (mode == "zeros") {
        // zeros R lo hi: Bessel zeros j_{m,n}/R in (lo, hi)
        double R = atof(argv[2]), lo = atof(argv[3]), hi = atof(argv[4]);
        auto z = besselZerosIn((int)(hi * R) + 2, lo * R, hi * R);
        for (size_t i = 0; i < z.size(); i += 2) printf("%.15f m=%d\n", z[i] / R, (int)z[i + 1]);
        return 0;
    }
    return 0;
}
