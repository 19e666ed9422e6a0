#include "figures/heat_map.h"

#include "figures/colour_maps.h"
#include "figures/figure_frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Cell edges halfway between centres; the outer cells as wide as their
// neighbours (one cell: one unit wide).
std::vector<double> edges(const std::vector<double>& centres)
{
    const std::size_t n = centres.size();
    std::vector<double> e(n + 1);
    if (n == 1) {
        e = {centres[0] - 0.5, centres[0] + 0.5};
        return e;
    }
    for (std::size_t i = 1; i < n; ++i)
        e[i] = (centres[i - 1] + centres[i]) / 2;
    e[0] = centres[0] - (e[1] - centres[0]);
    e[n] = centres[n - 1] + (centres[n - 1] - e[n - 1]);
    return e;
}

void check(const HeatMap& map)
{
    if (map.xs.empty() || map.ys.empty())
        throw std::runtime_error("a heat map needs at least one column and one row");
    if (map.values.size() != map.xs.size() * map.ys.size())
        throw std::runtime_error("a heat map of " + std::to_string(map.xs.size()) + " x " + std::to_string(map.ys.size())
                                 + " cells needs as many values, not " + std::to_string(map.values.size()));
    for (const auto* centres : {&map.xs, &map.ys}) {
        for (std::size_t i = 0; i < centres->size(); ++i)
            if (!std::isfinite((*centres)[i]) || (i > 0 && !((*centres)[i] > (*centres)[i - 1])))
                throw std::runtime_error("a heat map's cell centres must be finite and strictly ascending");
    }
}

// The cell whose interval [edge i, edge i+1) holds v.
std::size_t cellOf(const std::vector<double>& e, double v)
{
    const auto at = std::upper_bound(e.begin(), e.end(), v);
    const auto i = std::distance(e.begin(), at) - 1;
    return std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(e.size()) - 2));
}

} // namespace

FigureFrame heatMapFrame(const HeatMap& map, int width, int height)
{
    check(map);
    double low = INFINITY, high = -INFINITY;
    bool missing = false;
    for (const double v : map.values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        } else {
            missing = true;
        }
    }
    if (!(low <= high)) {
        low = 0.0;
        high = 1.0;
    } else if (low == high) {
        // One value: a range around it, so that its colour is the middle one.
        const double half = low == 0.0 ? 0.5 : std::fabs(low) * 0.05;
        low -= half;
        high += half;
    }
    const auto colour = [low, high](double v) { return sequentialColour((v - low) / (high - low)); };

    const std::vector<double> xEdges = edges(map.xs), yEdges = edges(map.ys);
    FigureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.title = map.title;
    frame.x = {xEdges.front(), xEdges.back(), map.xLabel};
    frame.y = {yEdges.front(), yEdges.back(), map.yLabel};
    frame.colourScale = ColourScale{low, high, false, map.valueLabel, missing, colour};

    const PlotArea area = plotArea(frame);
    if (area.width < 8 || area.height < 8)
        throw std::runtime_error("a heat map of " + std::to_string(width) + " x " + std::to_string(height)
                                 + " pixels leaves no room for the plot");
    // One image pixel per figure pixel: sharp cell borders in every viewer.
    frame.plot = plotImage(area);
    std::vector<std::size_t> columnCell(std::size_t(area.width));
    for (int c = 0; c < area.width; ++c)
        columnCell[std::size_t(c)]
            = cellOf(xEdges, frame.x.from + (c + 0.5) / area.width * (frame.x.to - frame.x.from));
    for (int r = 0; r < area.height; ++r) {
        const std::size_t row = cellOf(yEdges, frame.y.to - (r + 0.5) / area.height * (frame.y.to - frame.y.from));
        auto* line = reinterpret_cast<QRgb*>(frame.plot.scanLine(r));
        for (int c = 0; c < area.width; ++c) {
            const double v = map.values[row * map.xs.size() + columnCell[std::size_t(c)]];
            line[c] = std::isfinite(v) ? colour(v) : kNoValueColour;
        }
    }
    return frame;
}

void writeHeatMap(const HeatMap& map, const std::string& path, int width, int height)
{
    writeFigure(heatMapFrame(map, width, height), path);
}
