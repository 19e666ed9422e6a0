#pragma once

// The two period-2 orbits that every table has by its mirror symmetry, and
// the traces of their monodromy, taken on the orbit by the bounce map.

#include "geometry/table_geometry.h"

struct TwoBounceOrbit {
    double s = 0;     // where it starts, at theta = 90 degrees
    double chord = 0; // its length, as flown
    double trace = 0; // of the product of its two step matrices
    int arcs[2] = {};  // the arcs of its two hits
};

// Along the y axis, between the top and the bottom arcs.
TwoBounceOrbit verticalTwoBounce(const TableGeometry& g);
// Along the horizontal chord that meets the wall at right angles at both
// ends: at the height of the side arcs' centres when that lies between the
// corners, else at the bottom arc's centre height. The two kinds swap where
// the side arcs' centres lie at the bottom corners' height (rr = 2 / (1 - b)):
// within kSwapLineTolerance of it the chord runs through the corners, where
// the curvature jumps, and the trace is NaN.
TwoBounceOrbit horizontalTwoBounce(const TableGeometry& g);

// In the table's units (its bottom side is 2).
inline constexpr double kSwapLineTolerance = 1e-9;
