#pragma once

// The traces of periodic orbits along rr, one line per orbit, with the lines
// |trace| = 2 where an orbit changes stability.

#include "figures/figure_frame.h"

#include <string>
#include <vector>

struct BifurcationSeries {
    std::string label;              // "1/3 max"
    std::vector<double> rr, trace;  // NaN: no orbit there, the line breaks
};

struct BifurcationFigure {
    std::vector<BifurcationSeries> series;
    double traceFrom = -6, traceTo = 6; // the traces shown; beyond, lines leave the plot
    int width = 1200, height = 900;
    PrintScale print;
    std::string title;
};

// PNG, SVG or PDF by the path's ending. Throws std::invalid_argument for an
// empty figure or a bad range, std::runtime_error when the file cannot be written.
void writeBifurcationFigure(const BifurcationFigure& figure, const std::string& path);
