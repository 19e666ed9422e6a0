#pragma once

#include "geometry/table_geometry.h"

#include <cmath>

// The table's area by Green's theorem over points of the boundary: a check
// apart from every formula the engine has for it.
inline double greenArea(const TableGeometry& g)
{
    const int n = 200000;
    double twice = 0, x0 = 0, y0 = 0;
    boundaryPosition(g, 0, x0, y0);
    double px = x0, py = y0;
    for (int i = 1; i <= n; ++i) {
        double x = 0, y = 0;
        boundaryPosition(g, g.perimeter() * i / n, x, y);
        twice += px * y - x * py;
        px = x;
        py = y;
    }
    return std::fabs(twice) / 2;
}
