#pragma once

// The two orbits of rotation number p/q that every convex billiard has
// (Birkhoff): the chain of q chords, bounce points in cyclic order, of
// greatest total length, and the minimax one between it and its shift.

#include "orbits/boundary_curve.h"

#include <vector>

// Lifted perimeter positions x_0 < ... < x_{q-1}, with x_q = x_0 + p L.
struct ChordChain {
    int p = 1;
    std::vector<double> x;
    double length = 0;
};

struct BirkhoffPair {
    ChordChain maximum, minimax;
};

// Both orbits of p/q (0 < p < q, gcd 1), as critical points of the length;
// minimax.x is empty when no critical point of index one was found.
BirkhoffPair birkhoffChains(const BoundaryCurve& curve, int p, int q);

// The total length of the chain and its gradient (cos theta in minus cos
// theta out at each point); zero gradient is the law of reflection.
double chainLength(const BoundaryCurve& curve, const ChordChain& chain, std::vector<double>* gradient = nullptr);

// Bounce points of a chain: s and the angle of the chord that leaves it.
struct ChainPoint {
    double s, theta;
};
std::vector<ChainPoint> chainPoints(const BoundaryCurve& curve, const ChordChain& chain);
