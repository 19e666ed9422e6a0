#include "figures/bifurcation_figure.h"

#include "figures/colour_maps.h"
#include "figures/figure_frame.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr QRgb kStabilityLine = 0xff9a9a9a;

// Far beyond the plot a trace of 1e9 would only strain the painter: held
// just outside, where the clip hides it.
double heldNear(double v, double from, double to)
{
    const double margin = 0.5 * (to - from);
    return std::isfinite(v) ? std::clamp(v, from - margin, to + margin) : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

void writeBifurcationFigure(const BifurcationFigure& figure, const std::string& path)
{
    if (figure.series.empty())
        throw std::invalid_argument("a bifurcation figure needs at least one orbit");
    if (!(figure.traceFrom < figure.traceTo) || !std::isfinite(figure.traceFrom) || !std::isfinite(figure.traceTo))
        throw std::invalid_argument("the trace range must run from a smaller to a larger finite number");
    double rrFrom = std::numeric_limits<double>::infinity(), rrTo = -rrFrom;
    for (const BifurcationSeries& s : figure.series)
        for (double rr : s.rr) {
            rrFrom = std::min(rrFrom, rr);
            rrTo = std::max(rrTo, rr);
        }
    if (!(rrFrom < rrTo))
        rrTo = rrFrom + 1;

    FigureFrame frame;
    frame.width = figure.width;
    frame.height = figure.height;
    frame.print = figure.print;
    frame.title = figure.title;
    frame.x = {rrFrom, rrTo, "rr", 0.0};
    frame.y = {figure.traceFrom, figure.traceTo, "trace of the monodromy", 0.0};
    for (double level : {2.0, -2.0})
        frame.curves.push_back({{QPointF(rrFrom, level), QPointF(rrTo, level)}, kStabilityLine, CurveDash::solid, {}});
    for (std::size_t i = 0; i < figure.series.size(); ++i) {
        const BifurcationSeries& s = figure.series[i];
        FigureCurve curve;
        curve.colour = qualitativeColour(int(i));
        for (std::size_t k = 0; k < s.rr.size() && k < s.trace.size(); ++k)
            curve.points.emplace_back(s.rr[k], heldNear(s.trace[k], figure.traceFrom, figure.traceTo));
        frame.curves.push_back(std::move(curve));
    }
    const PlotArea area = plotArea(frame);
    if (area.width < 8 || area.height < 8)
        throw std::runtime_error("a figure of " + std::to_string(frame.width) + " x " + std::to_string(frame.height)
                                 + " pixels leaves no room for the plot");
    frame.plot = plotImage(area);

    const double f = figureFontSize(frame.width, frame.height, frame.print);
    writeDrawing(
        path, frame.width, frame.height, printDpi(frame.width, frame.height, frame.print),
        [&](QPainter& p) {
            paintFrame(p, frame);
            // The key, top left inside the plot, and the names of the two lines.
            p.setFont(figureFont(p, 0.875 * f));
            const double line = 1.3 * f, x0 = area.left + 0.6 * f;
            double y = area.top + 0.6 * f;
            // On white, so that no line drawn behind it runs through its names.
            const QFontMetricsF metrics(p.font(), p.device());
            double names = 0.0;
            for (const BifurcationSeries& series : figure.series)
                names = std::max(names, metrics.horizontalAdvance(QString::fromStdString(series.label)));
            p.fillRect(QRectF(x0 - 0.3 * f, y - 0.2 * f, 2.3 * f + names, line * figure.series.size() + 0.4 * f)
                           .intersected(QRectF(area.left, area.top, area.width, area.height)),
                       QColor(255, 255, 255, 220));
            for (std::size_t i = 0; i < figure.series.size(); ++i, y += line) {
                p.setPen(QPen(QColor::fromRgba(qualitativeColour(int(i))), std::max(1.0, 0.15 * f)));
                p.drawLine(QPointF(x0, y + 0.5 * line), QPointF(x0 + 1.5 * f, y + 0.5 * line));
                p.setPen(Qt::black);
                p.drawText(QRectF(x0 + 2 * f, y, 20 * f, line), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromStdString(figure.series[i].label));
            }
            p.setPen(QColor::fromRgba(kStabilityLine));
            for (double level : {2.0, -2.0}) {
                if (level <= figure.traceFrom || level >= figure.traceTo)
                    continue;
                const double at = area.top + plotPixelY(area, frame.y, level);
                p.drawText(QRectF(area.left, at - line, area.width - 0.4 * f, line), Qt::AlignRight | Qt::AlignBottom,
                           QString::fromStdString(level > 0 ? "trace = 2" : "trace = -2"));
            }
        },
        figure.title);
}
