#pragma once

#include <string>
#include <vector>

// A value for each cell of a grid of tables, as the atlas computes it.
struct HeatMap {
    std::vector<double> xs;     // column centres (b), ascending
    std::vector<double> ys;     // row centres (rr), ascending
    std::vector<double> values; // values[row * xs.size() + col]; NaN: no value
    std::string title, xLabel, yLabel, valueLabel;
};

struct FigureFrame;
// The figure of a heat map: cells as an image at the plot's pixel size.
FigureFrame heatMapFrame(const HeatMap& map, int width, int height);

// PNG, SVG or PDF by the path's ending; throws std::runtime_error with a clear message.
void writeHeatMap(const HeatMap& map, const std::string& path, int width = 1200, int height = 900);
