#include "phase/plot.h"

#include "dynamics/boundary.h"
#include "dynamics/corner_theta.h"
#include "phase/plot_geometry.h"

#include <cmath>

namespace {

void line(Canvas& c, int x1, int y1, int x2, int y2)
{
    c.moveTo(x1, y1);
    c.lineTo(x2, y2);
}

void drawCornerCurve(Canvas& canvas, const TableGeometry& g, const PhaseWindow& w, BilliardState& st, int k,
                     double scaleX, double scaleY)
{
    const double L = g.sEnd4;
    double s = 0.0;
    bool first = true;
    // A perimeter no real table has (not a number, or absurdly long from
    // nonsense parameters) must not hang the window.
    long samples = 0;
    constexpr long kMaxSamples = 2000000;
    do {
        s = s + 0.001;
        boundaryPoint(st, g, 1.0, s);
        st.theta = cornerTheta(g, k, st.x, st.y, st.vx, st.vy, st.theta);
        const int X = truncPixel(kPlotLeft + (s - w.kn) * scaleX);
        const int Y = truncPixel(kPlotBottom - (st.theta - w.pn) * scaleY);
        if (first)
            canvas.moveTo(X, Y);
        else
            canvas.lineTo(X, Y);
        first = false;
    } while (!(s > L) && L > 0.0 && ++samples < kMaxSamples);
}

} // namespace

void drawGrid(Canvas& canvas, const TableGeometry& g, const PhaseWindow& w, BilliardState& st, double scaleX,
              double scaleY)
{
    canvas.setPenColor(kRed);
    line(canvas, 0, 675, kPhaseImageWidth - 1, 675);
    line(canvas, 6, kPhaseImageHeight, 6, 0);
    for (double end : {g.sEnd1, g.sEnd2, g.sEnd3}) {
        const int X = truncPixel((end - w.kn) * scaleX + 6.0);
        line(canvas, X, 675, X, 9);
    }
    const int XL = truncPixel((g.sEnd4 - w.kn) * scaleX + 7.0);
    line(canvas, XL, 675, XL, 9);
    for (double theta : {kPi / 4, kPi / 2, 3 * kPi / 4}) {
        const int Y = truncPixel(675.0 - (theta - w.pn) * scaleY);
        line(canvas, 6, Y, 785, Y);
    }
    line(canvas, 6, 9, 785, 9);

    canvas.setPenColor(kGreen);
    boundaryPoint(st, g, 0.0, 0.0);
    for (int k = 1; k <= 4; ++k)
        drawCornerCurve(canvas, g, w, st, k, scaleX, scaleY);
    canvas.setPenColor(kBlack);
}

void blankPhaseImage(Canvas& canvas, Rgb colour)
{
    canvas.ensureDrawable();
    canvas.setBrushColor(kWhite);
    canvas.fillRect(0, 0, kPhaseImageWidth - 1, kPhaseImageHeight);
    canvas.setBrushColor(kBlack);
    canvas.setPenColor(colour);
    canvas.setBrushColor(colour);
}

void clearPhaseImage(Canvas& canvas, PhaseWindow& w, const TableGeometry& g, Rgb colour, bool& paramsEdited)
{
    blankPhaseImage(canvas, colour);
    w.scaleX = kPlotWidth / g.sEnd4;
    w.scaleY = 212.10191082802547; // 666 / 3.14, as the clear always set it
    w.kn = 0.0;
    w.kx = 11.0;
    w.pn = 0.0;
    w.px = kPi;
    paramsEdited = true;
}
