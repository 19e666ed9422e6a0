#pragma once

#include "quantum/quantum_table.h"

#include <vector>

// The wave basis of one class about the table's centre: Bessel waves
// J_m(k rho) cos(m phi) (even) or sin(m phi) (odd), phi measured from the
// axis. A state is a coefficient vector over it; the same vector at another
// k is the state dilated, which is what the scaling method rests on.
//
// At each junction, where the curvature jumps, states carry weak singular
// terms r^nu log r that no sum of those waves reaches quickly: there the basis
// adds d/dnu [J_nu(k r) sin(nu theta)] and d/dnu [J_nu(k r) cos(nu theta)] at
// nu = 2, 3, 4 about the junction (theta from the tangent), mirrored into the
// class. They scale with the rest about the centre: at wavenumber k their
// point is the junction dilated by anchor / k.
struct WaveBasis {
    Parity parity = Parity::Even;
    int size = 0; // orders 0 .. size-1 (even) or 1 .. size (odd)
    double anchor = 0.0; // where the junction functions sit on the junctions; 0: none
    int columns() const { return size + (anchor > 0.0 ? kJunctionColumns : 0); }
    static constexpr int kJunctionColumns = 12; // 2 junctions x nu 2..4 x sin, cos
};

// d/dnu J_nu(z) at nu = n and its z-derivative.
void besselOrderDerivative(int n, double z, double& value, double& slope);

// The orders a state of wavenumber up to k needs on this table.
WaveBasis waveBasis(const QuantumTable& table, Parity parity, double k, double anchor);

// Values of every basis function and of its dilation derivative rho d/drho
// at the nodes, at wavenumber k: row-major, node by node.
struct BasisValues {
    int rows = 0, cols = 0;
    std::vector<double> value, dilation;
};
void evaluateBasis(const QuantumTable& table, const WaveBasis& basis, double k, const BoundaryNodes& nodes,
                   BasisValues& out);

// The level's error in k for each unit of its tension, up to k =
// kMeasuredErrorTop. The tension bounds the distance to a true level (Moler
// and Payne), but the true errors are far smaller: against particular
// solutions about other centres below 0.0023 of it on the first 100 levels of
// (0.6, 1.8), and against a boundary integral method (panels graded at the
// junctions, converged to 2e-13) below 0.0013 of it on every level within
// 0.2 of k = 60, 100 and 150 (median 1e-4 .. 2.4e-4). Above, where nothing
// has measured the ratio, the error is the tension itself.
inline constexpr double kErrorPerTension = 0.01;
inline constexpr double kMeasuredErrorTop = 150.2;
double statedError(double k, double tension);

// One level found in a window, with its state.
struct WindowLevel {
    double k = 0.0;
    // k times the boundary norm of the state over the norm of its dilation
    // derivative, both weighted by 1/(x.n) (Barnett's tension): how far the
    // state's boundary values would let a true level be.
    double tension = 0.0;
    double error = 0.0; // statedError(k, tension)
    std::vector<double> coefficients; // over the basis, unscaled
};

struct WindowResult {
    double centre = 0.0;
    WaveBasis basis;
    std::vector<WindowLevel> levels; // ascending in k
};

// The scaling method (Vergini and Saraceno) at the window centre k0: every
// level of the class with |k - k0| <= reach, from one generalized
// eigenproblem of the boundary norm and its k-derivative.
WindowResult solveWindow(const QuantumTable& table, Parity parity, double centre, double reach);

// rho d/drho of the state with these coefficients at wavenumber k, at the
// nodes: on the boundary that is (r.n) times its normal derivative.
std::vector<double> stateDilation(const QuantumTable& table, const WaveBasis& basis, double k,
                                  const std::vector<double>& coefficients, const BoundaryNodes& nodes);
// The whole-boundary weights 2 ds / (r.n) of the nodes.
std::vector<double> dilationWeights(const QuantumTable& table, const BoundaryNodes& nodes);
