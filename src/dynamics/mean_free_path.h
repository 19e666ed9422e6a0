#pragma once

#include "geometry/table_geometry.h"

// The table's area: the corners' quadrilateral and the four circular
// segments the arcs add to it.
double tableArea(const TableGeometry& g);

// The mean chord under the invariant measure, pi A / L (Santalo): the mean
// flight of an orbit that fills the whole phase space.
double meanFreePath(const TableGeometry& g);
