// Heat maps as the atlas draws them: cells where their centres say, missing
// values visibly missing, every format at its size with its texts.
#include <gtest/gtest.h>

#include "figures/colour_maps.h"
#include "figures/figure_frame.h"
#include "figures/heat_map.h"
#include "figure_files.h"

#include <QImage>

#include <cmath>
#include <stdexcept>

namespace {

// Two columns (b 0.2, 0.4) and two rows (rr 1, 3): the lowest value bottom
// left, the highest bottom right, nothing top left.
HeatMap smallMap()
{
    HeatMap map;
    map.xs = {0.2, 0.4};
    map.ys = {1.0, 3.0};
    map.values = {0.0, 1.0, NAN, 0.5};
    map.title = "chaotic fraction";
    map.xLabel = "b";
    map.yLabel = "rr";
    map.valueLabel = "fraction";
    return map;
}

// The plot pixel at a data point.
QRgb plotColourAt(const FigureFrame& frame, double x, double y)
{
    const PlotArea a = plotArea(frame);
    return frame.plot.pixel(int(plotPixelX(a, frame.x, x)), int(plotPixelY(a, frame.y, y)));
}

TEST(HeatMap, CellsLieAroundTheirCentresAndMissingValuesShowNoColourOfTheMap)
{
    const FigureFrame frame = heatMapFrame(smallMap(), 600, 450);
    // Cells reach half a spacing beyond the outer centres.
    EXPECT_DOUBLE_EQ(frame.x.from, 0.1);
    EXPECT_DOUBLE_EQ(frame.x.to, 0.5);
    EXPECT_DOUBLE_EQ(frame.y.from, 0.0);
    EXPECT_DOUBLE_EQ(frame.y.to, 4.0);
    const PlotArea a = plotArea(frame);
    EXPECT_EQ(frame.plot.size(), QSize(a.width, a.height));

    struct Case { double b, rr; QRgb colour; };
    const Case cases[] = {
        {0.15, 0.5, sequentialColour(0.0)}, {0.45, 0.5, sequentialColour(1.0)},
        {0.35, 1.9, sequentialColour(1.0)}, {0.45, 3.5, sequentialColour(0.5)},
        {0.15, 3.5, kNoValueColour},        {0.29, 2.1, kNoValueColour},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plotColourAt(frame, c.b, c.rr), c.colour) << "b " << c.b << ", rr " << c.rr;
    for (int i = 0; i <= 100; ++i)
        EXPECT_NE(sequentialColour(i / 100.0), kNoValueColour);
    ASSERT_TRUE(frame.colourScale);
    EXPECT_TRUE(frame.colourScale->showsNoValue);
}

TEST(HeatMap, OneValueEverywhereStillGetsARangeAndItsMiddleColour)
{
    HeatMap map = smallMap();
    map.values = {2.0, 2.0, 2.0, 2.0};
    const FigureFrame frame = heatMapFrame(map, 400, 300);
    ASSERT_TRUE(frame.colourScale);
    EXPECT_LT(frame.colourScale->from, 2.0);
    EXPECT_GT(frame.colourScale->to, 2.0);
    EXPECT_FALSE(frame.colourScale->showsNoValue);
    EXPECT_EQ(plotColourAt(frame, 0.2, 1.0), sequentialColour(0.5));
}

TEST_F(FigureFiles, HeatMapInEveryFormatHasItsSizeAndItsTexts)
{
    const HeatMap map = smallMap();
    writeHeatMap(map, path("map.png"), 640, 480);
    const QImage png(QString::fromStdString(path("map.png")));
    EXPECT_EQ(png.size(), QSize(640, 480));
    // The picture holds the map's colours, not just a frame.
    EXPECT_GT(countColour(png, sequentialColour(1.0)), 640 * 480 / 20);
    EXPECT_GT(countColour(png, kNoValueColour), 640 * 480 / 20);

    writeHeatMap(map, path("map.svg"), 640, 480);
    const auto texts = svgTexts(path("map.svg"));
    for (const char* label : {"chaotic fraction", "b", "rr", "fraction", "no value", "0.2", "0.4", "1.0", "3.0"})
        EXPECT_TRUE(texts.count(label)) << label;

    writeHeatMap(map, path("map.pdf"), 640, 480);
    // Without a print size a figure prints at 96 dpi here: its shorter side 5 in long.
    EXPECT_EQ(pdfPageSize(path("map.pdf")), "480 x 360 pts");
    const QImage rendered = renderPdf(path("map.pdf"), 96);
    EXPECT_GT(countColour(rendered, kNoValueColour, 12), 640 * 480 / 20);
}

TEST_F(FigureFiles, BadMapsAndPathsThrowAndLeaveTheOldFile)
{
    writeHeatMap(smallMap(), path("keep.png"), 320, 240);
    const std::string before = bytes(path("keep.png"));
    HeatMap wrongCount = smallMap();
    wrongCount.values.pop_back();
    HeatMap descending = smallMap();
    descending.xs = {0.4, 0.2};
    HeatMap empty;
    for (const HeatMap* bad : {&wrongCount, &descending, &empty})
        EXPECT_THROW(writeHeatMap(*bad, path("keep.png"), 320, 240), std::runtime_error);
    EXPECT_THROW(writeHeatMap(smallMap(), path("keep.png"), 20, 20), std::runtime_error);
    EXPECT_THROW(writeHeatMap(smallMap(), path("map.tiff")), std::runtime_error);
    EXPECT_THROW(writeHeatMap(smallMap(), path("no/such/dir/map.png")), std::runtime_error);
    EXPECT_EQ(bytes(path("keep.png")), before);
}

TEST(HeatMap, SingleValuesLogRowsAndTraceContours)
{
    // One column: a narrow band around its value, not a unit wide.
    HeatMap one = smallMap();
    one.xs = {0.5};
    one.values = {0.0, 1.0};
    const FigureFrame narrow = heatMapFrame(one, 400, 300);
    EXPECT_NEAR(narrow.x.from, 0.49, 1e-12);
    EXPECT_NEAR(narrow.x.to, 0.51, 1e-12);

    // Rows at log10(rr - 1); rr = 1 below them in a band of its own colour.
    HeatMap log = smallMap();
    log.ys = {1.0, 1.01, 1.1, 2.0};
    log.values = {0.0, 0.0, 0.25, 0.25, 0.5, 0.5, 1.0, 1.0};
    log.logMinusOne = true;
    const FigureFrame logFrame = heatMapFrame(log, 600, 450);
    EXPECT_DOUBLE_EQ(logFrame.y.to, 0.5);
    EXPECT_LT(logFrame.y.from, -2.5);
    EXPECT_EQ(plotColourAt(logFrame, 0.3, -2.0), sequentialColour(0.25));
    EXPECT_EQ(plotColourAt(logFrame, 0.3, -1.0), sequentialColour(0.5));
    const PlotArea a = plotArea(logFrame);
    EXPECT_EQ(logFrame.plot.pixel(a.width / 2, a.height - 2), sequentialColour(0.0));

    // A trace: the stable band's middle is the diverging map's middle, and
    // the |trace| = 2 contour runs where the values cross 2.
    HeatMap trace = smallMap();
    trace.xs = {0.2, 0.4, 0.6};
    trace.ys = {1.0, 2.0, 3.0};
    trace.values = {0, 0, 0, 0, 4, 0, 0, 0, 0};
    trace.trace = true;
    const FigureFrame traceFrame = heatMapFrame(trace, 600, 450);
    ASSERT_EQ(traceFrame.curves.size(), 1u);
    for (const QPointF& p : traceFrame.curves[0].points) {
        if (std::isnan(p.x()))
            continue;
        // Halfway between the centre (4) and its neighbours (0).
        EXPECT_NEAR(std::fabs(p.x() - 0.4) / 0.2 + std::fabs(p.y() - 2.0), 0.5, 1e-12) << p.x() << " " << p.y();
    }
    ASSERT_TRUE(traceFrame.colourScale);
    EXPECT_EQ(traceFrame.colourScale->from, -traceFrame.colourScale->to);
    EXPECT_EQ(plotColourAt(traceFrame, 0.2, 3.0), qRgb(0xf7, 0xf7, 0xf7));
}

} // namespace
