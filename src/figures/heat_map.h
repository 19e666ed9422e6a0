#pragma once

#include "figures/colour_maps.h"
#include "figures/figure_frame.h"

#include <string>
#include <vector>

// A value for each cell of a grid of tables, as the atlas computes it.
struct HeatMap {
    std::vector<double> xs;     // column centres (b), ascending
    std::vector<double> ys;     // row centres (rr), ascending
    std::vector<double> values; // values[row * xs.size() + col]; NaN: no value
    std::string title, xLabel, yLabel, valueLabel;
    // Rows placed at log10(y - 1), so that y just above 1 gets room; a row
    // at y = 1 is drawn as a labelled band below the axis.
    bool logMinusOne = false;
    // A monodromy trace: colours diverge from the stable band |v| < 2, whose
    // edges |v| = 2 are drawn as contours.
    bool trace = false;
    ColourMap colourMap = ColourMap::viridis; // for maps other than a trace's
    // A second field on the same cells whose level 1/2 is drawn as a white
    // line over the colours (the border of a region marked 1 on 0); empty: none.
    std::vector<double> outline;
};

// The y of a row as plotted: log10(y - 1) on a logMinusOne map.
double heatMapY(const HeatMap& map, double y);

// The figure of a heat map: cells as an image at the plot's pixel size. A
// single column or row spans a narrow band around its value.
FigureFrame heatMapFrame(const HeatMap& map, int width, int height, const PrintScale& print = {});

// PNG, SVG or PDF by the path's ending; throws std::runtime_error with a clear message.
void writeHeatMap(const HeatMap& map, const std::string& path, int width = 1200, int height = 900,
                  const PrintScale& print = {});
