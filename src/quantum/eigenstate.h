#pragma once

#include "quantum/levels.h"

#include <functional>
#include <vector>

// One level's state: its boundary function u(s) = d psi/dn over the whole
// perimeter and psi on a grid over the table, normalised so that the
// integral of psi^2 over the table is 1 (by Rellich's identity, the boundary
// integral of (r.n) u^2 is then 2 k^2).
struct Eigenstate {
    double k = 0.0;
    Parity parity = Parity::Even;
    std::vector<double> s, u; // ascending s over [0, L)
    std::vector<double> weight; // the arc length each (s, u) stands for
    // psi at x = xMin + (i + 1/2) dx, y = yMin + (j + 1/2) dy, row j, column i; NaN outside.
    int columns = 0, rows = 0;
    double xMin = 0.0, yMin = 0.0, dx = 0.0, dy = 0.0;
    std::vector<double> psi;
};

// psi of the level at (x, y).
double stateValue(const QuantumTable& table, const Level& level, double x, double y);

// The state's boundary function alone (s, u and weight; no psi grid).
Eigenstate boundaryFunction(const QuantumTable& table, const Level& level);

// The state of `level` with psi on a grid of `columns` across the table.
Eigenstate eigenstate(const QuantumTable& table, const Level& level, int columns);

// The state of the index-th level (1-based) of one class, counted from
// k = 0: the levels up to it are computed on `jobs` threads. Throws
// std::invalid_argument for an index or grid the engine does not hold.
struct EigenstateRequest {
    Parity parity = Parity::Even;
    int index = 1;
    int columns = 200;
    int jobs = 1;
    std::function<bool()> stop;
};
// Fills `level` (with its error) and returns the state; false when stopped.
bool levelState(const QuantumTable& table, const EigenstateRequest& request, Level& level, Eigenstate& state);

// The Poincare-Husimi function of a state (Baecker, Fuerstberger and
// Schubert): the overlap of u with coherent states on the boundary,
// periodic in the perimeter L, of width 1/sqrt(k) in s,
//   H(q, p) = k / (2 pi) |<c_qp, u>|^2 / <u, u>,
//   c_qp(s) = (k / pi)^(1/4) sum_m exp(i k p (s - q + m L) - k (s - q + m L)^2 / 2),
// on the phase portrait's coordinates: q = s, p = cos theta. So normalised,
// its integral over q in [0, L) and all p is 1.
struct Husimi {
    int columns = 0, rows = 0; // q at (i + 1/2) L / columns, p at -1 + (j + 1/2) 2 / rows
    std::vector<double> values; // values[j * columns + i]
};
Husimi husimi(const QuantumTable& table, const Eigenstate& state, int columns, int rows);
