#pragma once

#include "dynamics/boundary.h"
#include "dynamics/bounce.h"

#include <gtest/gtest.h>

// A built table and a ball.
struct Table {
    TableGeometry g;
    BilliardState st;

    Table(double b, double rr) : g(buildTable(b, rr)) {}

    void place(double s, double thetaDegrees)
    {
        boundaryPoint(st, g, std::cos(thetaDegrees * kPi / 180.0), s);
    }
};
