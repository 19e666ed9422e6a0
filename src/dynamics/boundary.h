#pragma once

#include "dynamics/billiard_state.h"
#include "geometry/table_geometry.h"

// Puts the ball at perimeter position s (reduced modulo L when beyond it) with
// the direction whose cosine with the tangent is cosTheta. A negative s leaves
// the state as it was.
void boundaryPoint(BilliardState& state, const TableGeometry& geometry, double cosTheta, double s);

// The start of a run from state.s0 and state.cosTheta without any file:
// reduces s0 modulo L and sets the launch point and direction.
void launchState(BilliardState& state, const TableGeometry& geometry);

