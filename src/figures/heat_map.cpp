#include "figures/heat_map.h"

#include "figures/colour_maps.h"
#include "figures/figure_frame.h"
#include "figures/ticks.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// Cell edges halfway between centres; the outer cells as wide as their
// neighbours. One cell: a narrow band around its value, so that an axis
// never suggests values the grid does not hold.
std::vector<double> edges(const std::vector<double>& centres)
{
    const std::size_t n = centres.size();
    std::vector<double> e(n + 1);
    if (n == 1) {
        const double half = std::max(0.01, 0.02 * std::fabs(centres[0]));
        e = {centres[0] - half, centres[0] + half};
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
    if (!map.outline.empty() && map.outline.size() != map.values.size())
        throw std::runtime_error("a heat map's outline needs a value for each of its cells");
    if (map.logMinusOne && !(map.ys.front() >= 1.0))
        throw std::runtime_error("a heat map with rows at log10(y - 1) needs every y at least 1");
}

// The cell whose interval [edge i, edge i+1) holds v.
std::size_t cellOf(const std::vector<double>& e, double v)
{
    const auto at = std::upper_bound(e.begin(), e.end(), v);
    const auto i = std::distance(e.begin(), at) - 1;
    return std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(e.size()) - 2));
}

// Blue through a light grey to red (ColorBrewer's RdBu), for values on
// either side of a middle.
constexpr std::array<QRgb, 9> kDivergingStops = {
    0x2166ac, 0x4393c3, 0x92c5de, 0xd1e5f0, 0xf7f7f7, 0xfddbc7, 0xf4a582, 0xd6604d, 0xb2182b,
};

QRgb divergingColour(double t)
{
    if (!(t > 0.0))
        t = 0.0;
    t = std::min(t, 1.0) * (kDivergingStops.size() - 1);
    const std::size_t i = std::min<std::size_t>(std::size_t(t), kDivergingStops.size() - 2);
    const double f = t - double(i);
    const QRgb a = kDivergingStops[i], b = kDivergingStops[i + 1];
    auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// A trace's place on the diverging map: 0 at the middle of the stable band,
// asinh beyond it, so that |trace| = 2 stays visible beside traces of 100.
double traceScale(double v) { return std::asinh(v / 2); }

// The rows as plotted, and the circle's row when it gets a band of its own.
struct Rows {
    std::vector<double> ys;  // plotted centres of the rows above the band
    std::size_t first = 0;   // the map row of ys[0]
    bool circleBand = false; // map row 0 is drawn as a band below the axis
};

Rows plottedRows(const HeatMap& map)
{
    Rows rows;
    if (!map.logMinusOne) {
        rows.ys = map.ys;
        return rows;
    }
    rows.circleBand = map.ys.front() == 1.0 && map.ys.size() > 1;
    rows.first = rows.circleBand ? 1 : 0;
    for (std::size_t i = rows.first; i < map.ys.size(); ++i)
        rows.ys.push_back(heatMapY(map, map.ys[i]));
    return rows;
}

// The band of the circle's row: its height and the gap above it in units of the font size.
constexpr double kBandHeight = 1.6, kBandGap = 1.2;

// Where the circle's band lies in data y: [frame.y.from, top]; above it the gap up to low.
struct Band {
    double top = 0, low = 0;
};

// Contour segments of one level over the grid of centres (marching squares);
// squares with a missing corner are left out.
void addContour(std::vector<QPointF>& points, const std::vector<double>& xs, const std::vector<double>& ys,
                const std::function<double(std::size_t, std::size_t)>& value, double level)
{
    const double nan = std::nan("");
    for (std::size_t j = 0; j + 1 < ys.size(); ++j)
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            // Corners counterclockwise from the bottom left.
            const double v[4] = {value(i, j), value(i + 1, j), value(i + 1, j + 1), value(i, j + 1)};
            const QPointF at[4] = {{xs[i], ys[j]}, {xs[i + 1], ys[j]}, {xs[i + 1], ys[j + 1]}, {xs[i], ys[j + 1]}};
            if (!std::all_of(v, v + 4, [](double x) { return std::isfinite(x); }))
                continue;
            std::vector<QPointF> crossings;
            for (int k = 0; k < 4; ++k) {
                const double a = v[k] - level, b = v[(k + 1) % 4] - level;
                if ((a < 0) != (b < 0)) {
                    const double t = a / (a - b);
                    crossings.push_back(at[k] + t * (at[(k + 1) % 4] - at[k]));
                }
            }
            // Four crossings: a saddle, joined as the centre's mean says.
            if (crossings.size() == 4 && (((v[0] + v[1] + v[2] + v[3]) / 4 < level) != (v[0] < level)))
                std::rotate(crossings.begin(), crossings.begin() + 1, crossings.end());
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                points.push_back(crossings[k]);
                points.push_back(crossings[k + 1]);
                points.push_back({nan, nan});
            }
        }
}

std::optional<Band> circleBand(const HeatMap& map, const FigureFrame& frame)
{
    const Rows rows = plottedRows(map);
    if (!rows.circleBand)
        return std::nullopt;
    const PlotArea a = plotArea(frame);
    const double f = figureFontSize(frame.width, frame.height, frame.print);
    const double low = edges(rows.ys).front();
    const double perPixel = (frame.y.to - frame.y.from) / a.height;
    return Band{frame.y.from + kBandHeight * f * perPixel, low};
}

} // namespace

double heatMapY(const HeatMap& map, double y) { return map.logMinusOne ? std::log10(y - 1.0) : y; }

namespace {

// The colour bar's range and the colour of a value.
struct ValueColours {
    double low = INFINITY, high = -INFINITY;
    bool missing = false; // a cell without a value
    std::function<QRgb(double)> colour;
};

ValueColours valueColours(const HeatMap& map)
{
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
    std::function<QRgb(double)> colour;
    if (map.trace) {
        // Symmetric about the stable band's middle, reaching a little past it at least.
        const double reach = std::max({2.5, std::fabs(low), std::fabs(high)});
        low = -reach;
        high = reach;
        colour = [reach](double v) { return divergingColour(0.5 + 0.5 * traceScale(v) / traceScale(reach)); };
    } else {
        if (!(low <= high)) {
            low = 0.0;
            high = 1.0;
        } else if (low == high) {
            // One value: a range around it, so that its colour is the middle one.
            const double half = low == 0.0 ? 0.5 : std::fabs(low) * 0.05;
            low -= half;
            high += half;
        }
        colour = [low, high, m = map.colourMap](double v) { return mapColour(m, (v - low) / (high - low)); };
    }
    return {low, high, missing, std::move(colour)};
}

// One image pixel per figure pixel: sharp cell borders in every viewer.
QImage cellImage(const HeatMap& map, const FigureFrame& frame, const PlotArea& area, const Rows& rows,
                 const std::vector<double>& xEdges, const std::vector<double>& yEdges, const std::optional<Band>& band)
{
    QImage plot = plotImage(area);
    std::vector<std::size_t> columnCell(std::size_t(area.width));
    for (int c = 0; c < area.width; ++c)
        columnCell[std::size_t(c)]
            = cellOf(xEdges, frame.x.from + (c + 0.5) / area.width * (frame.x.to - frame.x.from));
    for (int r = 0; r < area.height; ++r) {
        const double y = frame.y.to - (r + 0.5) / area.height * (frame.y.to - frame.y.from);
        auto* line = reinterpret_cast<QRgb*>(plot.scanLine(r));
        std::size_t row = 0;
        if (!band || y >= band->low)
            row = rows.first + cellOf(yEdges, y);
        else if (y > band->top)
            continue; // the gap between the band and the rows above stays white
        for (int c = 0; c < area.width; ++c) {
            const double v = map.values[row * map.xs.size() + columnCell[std::size_t(c)]];
            line[c] = std::isfinite(v) ? frame.colourScale->colour(v) : frame.colourScale->noValueColour;
        }
    }
    return plot;
}

// The lines trace = -2 and trace = 2 that bound the stable band.
void addTraceContours(FigureFrame& frame, const HeatMap& map, const Rows& rows)
{
    FigureCurve contour;
    contour.colour = 0xff000000;
    const auto value = [&](std::size_t i, std::size_t j) { return map.values[(rows.first + j) * map.xs.size() + i]; };
    for (double level : {-2.0, 2.0})
        addContour(contour.points, map.xs, rows.ys, value, level);
    if (!contour.points.empty())
        frame.curves.push_back(std::move(contour));
}

// The border of the region the outline marks.
void addOutline(FigureFrame& frame, const HeatMap& map, const Rows& rows)
{
    FigureCurve border;
    border.colour = 0xffffffff;
    const auto value = [&](std::size_t i, std::size_t j) { return map.outline[(rows.first + j) * map.xs.size() + i]; };
    addContour(border.points, map.xs, rows.ys, value, 0.5);
    if (!border.points.empty())
        frame.curves.push_back(std::move(border));
}

} // namespace

FigureFrame heatMapFrame(const HeatMap& map, int width, int height, const PrintScale& print)
{
    check(map);
    const ValueColours colours = valueColours(map);
    const Rows rows = plottedRows(map);
    const std::vector<double> xEdges = edges(map.xs), yEdges = edges(rows.ys);
    FigureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.title = map.title;
    frame.x = {xEdges.front(), xEdges.back(), map.xLabel};
    frame.y = {yEdges.front(), yEdges.back(), map.logMinusOne ? "log\xe2\x82\x81\xe2\x82\x80(" + map.yLabel + " \xe2\x88\x92 1)"
                                                              : map.yLabel};
    frame.print = print;
    ColourScale scale;
    scale.from = colours.low;
    scale.to = colours.high;
    scale.label = map.valueLabel;
    scale.showsNoValue = colours.missing;
    scale.colour = colours.colour;
    frame.colourScale = scale;
    // The diverging map passes through a light grey of its own: missing cells stay the neutral one.
    frame.colourScale->noValueColour = map.trace ? kNoValueColour : noValueColour(map.colourMap);

    PlotArea area = plotArea(frame);
    if (area.width < 8 || area.height < 8)
        throw std::runtime_error("a heat map of " + std::to_string(width) + " x " + std::to_string(height)
                                 + " pixels leaves no room for the plot");
    const double f = figureFontSize(width, height, print);
    if (rows.circleBand) {
        // The band and its gap take fixed pixels below the lowest row's edge.
        const double band = (kBandHeight + kBandGap) * f;
        if (area.height < band + 8)
            throw std::runtime_error("a heat map of " + std::to_string(width) + " x " + std::to_string(height)
                                     + " pixels leaves no room for the circle's band");
        frame.y.from = yEdges.front() - band * (frame.y.to - yEdges.front()) / (area.height - band);
        area = plotArea(frame);
    }

    frame.plot = cellImage(map, frame, area, rows, xEdges, yEdges, circleBand(map, frame));
    if (map.trace)
        addTraceContours(frame, map, rows);
    if (!map.outline.empty())
        addOutline(frame, map, rows);
    return frame;
}

void writeHeatMap(const HeatMap& map, const std::string& path, int width, int height, const PrintScale& print)
{
    const FigureFrame frame = heatMapFrame(map, width, height, print);
    const std::optional<Band> band = circleBand(map, frame);
    if (!band) {
        writeFigure(frame, path);
        return;
    }
    writeDrawing(
        path, width, height, printDpi(width, height, print),
        [&](QPainter& p) {
            paintFrame(p, frame);
            // The axis's numbers stop above the band: its row is rr = 1, where log10(rr - 1) has no value.
            const PlotArea a = plotArea(frame);
            const double f = figureFontSize(width, height, print);
            const double line = std::max(1.0, 0.07 * f);
            const double bandMiddle = a.top + plotPixelY(a, frame.y, (frame.y.from + band->top) / 2);
            // The frame's own ticks, found as it finds them, covered where they lie below the rows.
            const Ticks ticks = frameYTicks(frame);
            for (double at : ticks.at)
                if (at < band->low) {
                    const double y = a.top + plotPixelY(a, frame.y, at);
                    p.fillRect(QRectF(0, y - 0.75 * f, a.left - line, 1.5 * f), Qt::white);
                }
            p.setPen(Qt::black);
            p.setFont(figureFont(p, f));
            const std::string label = map.yLabel + " = 1";
            const QRectF box(0, bandMiddle - f, a.left - line - 0.7 * f, 2.0 * f);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(label));
        },
        frame.title);
}
