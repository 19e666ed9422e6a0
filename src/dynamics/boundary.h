#pragma once

#include "dynamics/billiard_state.h"
#include "geometry/table_geometry.h"

#include <cmath>

// Puts the ball at perimeter position s (reduced modulo L when beyond it) with
// the direction whose cosine with the tangent is cosTheta. A negative s leaves
// the state as it was.
void boundaryPoint(BilliardState& state, const TableGeometry& geometry, double cosTheta, double s);

// What a placement does with the rest of the record.
enum class Placement {
    fresh,  // cleared; the ball has left arc 1 (bounce() reflects at the arc of the last hit)
    moved,  // kept, as when the cursor moves the ball of a run
    launch, // kept but for the arc, 1, as a run launches; s0 reduced modulo L
};

// Perimeter position s as every placement takes it: beyond L, modulo L; L
// itself stays (corner1 at the end of arc 4).
inline double perimeterPosition(const TableGeometry& g, double s) { return s > g.sEnd4 ? std::fmod(s, g.sEnd4) : s; }

// The one way to put the ball at perimeter position s (reduced modulo L
// beyond it) with the direction whose cosine with the tangent is cosTheta;
// s0 and cosTheta hold what was given. From typed degrees, cosTheta is the
// cosine of launchRadians (a run's launch) or pointRadians (a phase point).
void placeBall(BilliardState& state, const TableGeometry& geometry, double s, double cosTheta,
               Placement placement = Placement::fresh);

// The start of a run from state.s0 and state.cosTheta without any file.
void launchState(BilliardState& state, const TableGeometry& geometry);

