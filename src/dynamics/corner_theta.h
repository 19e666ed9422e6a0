#pragma once

#include "geometry/table_geometry.h"

// Theta of the straight path from the boundary point (x, y), whose theta = 0
// direction is (vx, vy), into corner k; `previous` where the case is undefined.
double cornerTheta(const TableGeometry& g, int k, double x, double y, double vx, double vy, double previous);
