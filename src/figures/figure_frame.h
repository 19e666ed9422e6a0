#pragma once

// One frame for every figure: a raster plot area with axes, ticks, labels, a
// title, marks beside the x axis, curves over the points and an optional
// colour bar. The atlas's heat maps and the phase figures both draw with it.

#include <QImage>
#include <QPointF>
#include <QRgb>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

struct FigureAxis {
    double from = 0.0, to = 1.0;
    std::string label;
    double tickStep = 0.0; // 0: a round step chosen for the length
};

// A labelled position on the x axis (the table's corners), drawn above the plot.
struct AxisMark {
    double at = 0.0;
    std::string text;
};

// A polyline in data coordinates; a NaN point breaks it.
struct FigureCurve {
    std::vector<QPointF> points;
    QRgb colour = 0xff000000;
};

struct ColourScale {
    double from = 0.0, to = 1.0;
    bool logarithmic = false;
    std::string label;
    bool showsNoValue = false; // a swatch for cells without a value
    std::function<QRgb(double)> colour; // the colour of a value in [from, to]
};

struct FigureFrame {
    int width = 1200, height = 900;
    std::string title;
    FigureAxis x, y;
    std::vector<AxisMark> xMarks;
    std::optional<ColourScale> colourScale;
    std::vector<FigureCurve> curves;
    QImage plot; // the points, at exactly the plot area's size
    int jobs = 1; // threads that encode a PNG
};

// The plot area in figure pixels. Depends on the sizes, axes, marks and
// colour scale only, never on a loaded font, so the points can be counted
// before anything is drawn.
struct PlotArea {
    int left = 0, top = 0, width = 0, height = 0;
};
PlotArea plotArea(const FigureFrame& frame);

// The frame's pixel x of a data x, and back; pixel column c covers
// [c, c + 1) so that column c holds the data values of that interval.
inline double plotPixelX(const PlotArea& a, const FigureAxis& x, double v)
{
    return (v - x.from) / (x.to - x.from) * a.width;
}
inline double plotPixelY(const PlotArea& a, const FigureAxis& y, double v)
{
    return (y.to - v) / (y.to - y.from) * a.height;
}

// A blank image of the plot area's size, whitened on `jobs` threads; throws
// std::runtime_error when there is no memory for it.
QImage plotImage(const PlotArea& area, int jobs = 1);

// Font pixel size of tick labels for a figure of this size.
int figureFontSize(int width, int height);

// Draws the frame onto a painter whose device is width x height units.
void paintFrame(QPainter& painter, const FigureFrame& frame);
// The frame as PNG, SVG or PDF by the path's ending.
void writeFigure(const FigureFrame& frame, const std::string& path);

// PNG, SVG or PDF by the path's ending, of a width x height drawing: vector
// for SVG and PDF, with no date or random identifier in the bytes. Throws
// std::runtime_error naming the path when the ending is unknown or the file
// cannot be written; an existing file is replaced only by a complete one.
// `title` names the document inside SVG and PDF files; `jobs` threads
// encode a PNG, to the same bytes for any number.
void writeDrawing(const std::string& path, int width, int height, const std::function<void(QPainter&)>& paint,
                  const std::string& title = {}, int jobs = 1);

// True for a path ending in .png, .svg or .pdf (any case).
bool knownFigureEnding(const std::string& path);

// Drawing text needs a QGuiApplication; one is made (offscreen) when the
// process has none. Throws when a non-GUI application already exists.
void ensureGuiApplication();
