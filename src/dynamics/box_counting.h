#pragma once

// Box counting in the coordinates of equal invariant measure: s/L in [0, 1)
// and cos(theta) in [-1, 1], cut into C x C cells.

#include "dynamics/billiard_state.h"
#include "geometry/table_geometry.h"

#include <cstdint>
#include <vector>

struct PhaseCells {
    int perSide = 0;
    std::vector<std::uint8_t> visited; // row (cos theta) by column (s/L)

    explicit PhaseCells(int c = 0) : perSide(c), visited(static_cast<std::size_t>(c) * c, 0) {}

    // u in [0, 1] to its column or row. s = L and cos(theta) = 1 belong to
    // the last cell, and a rounding error below 0 to the first; the
    // comparisons come before the conversion, which a NaN would make undefined.
    int bin(double u) const
    {
        const double x = u * perSide;
        if (!(x >= 0))
            return 0;
        return x < perSide ? static_cast<int>(x) : perSide - 1;
    }
    int cellOf(double sOverL, double cosTheta) const { return bin((cosTheta + 1.0) * 0.5) * perSide + bin(sOverL); }
    void mark(double sOverL, double cosTheta) { visited[cellOf(sOverL, cosTheta)] = 1; }
    // Marks the bounce that st describes.
    void mark(const BilliardState& st, double inversePerimeter) { mark(st.s * inversePerimeter, st.cosTheta); }

    void add(const PhaseCells& other);
    long count() const;
    double fraction() const;
};
