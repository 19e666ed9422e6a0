#pragma once

#include "dynamics/billiard_state.h"
#include "geometry/table_geometry.h"
#include "phase/phase_window.h"
#include "phase/run_data_file.h"

// The start of a run from state.s0 and state.cosTheta: opens "adat.dat" afresh
// with its header, reduces s0 modulo L, sets the launch point and direction,
// and sets the window's scales from its bounds.
void launch(BilliardState& state, const TableGeometry& geometry, PhaseWindow& window,
            RunDataFile& dataFile, double bTyped);
