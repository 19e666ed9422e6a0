#pragma once

#include "dynamics/billiard_state.h"
#include "geometry/table_geometry.h"
#include "phase/phase_window.h"
#include "phase/plot_geometry.h"
#include "platform/canvas.h"

#include <cmath>

// Pixel coordinates are truncated toward zero; values far outside the image
// (or not numbers) are pinned at +-kPixelPin, where any drawing clips them away.
inline constexpr double kPixelPin = 1e7;

inline int truncPixel(double v)
{
    if (!(v > -kPixelPin))
        return -static_cast<int>(kPixelPin);
    if (v > kPixelPin)
        return static_cast<int>(kPixelPin);
    return static_cast<int>(v);
}

// The inverse mapping of the cursor readout and the zoom: rows count from kPlotTop.
inline double pixelToS(const PhaseWindow& w, double x) { return (x - kPlotLeft) / w.scaleX + w.kn; }
inline double pixelToTheta(const PhaseWindow& w, double y) { return w.px - (y - kPlotTop) / w.scaleY; }

// Draws the mark of a hit whose unshifted pixel offsets are ax = (s - kn) *
// scaleX and ay = (theta - pn) * scaleY: the ellipse with corners (X, Y) and
// (X + m, Y - m). The stamp stands in for the ellipse call whenever the four
// truncated corners are a plain m x m box, which is all but never not so.
inline void drawMark(Canvas& canvas, const MarkStamp& stamp, int m, double ax, double ay)
{
    const int x1 = truncPixel(kPlotLeft + ax), y1 = truncPixel(kPlotBottom - ay);
    const int x2 = truncPixel(kPlotLeft + ax + m), y2 = truncPixel(kPlotBottom - ay - m);
    if (x2 - x1 == m && y1 - y2 == m) [[likely]]
        stamp.stamp(canvas, x1, y1);
    else
        canvas.ellipse(x1, y1, x2, y2);
}

// Marks a hit that lies strictly inside the window.
inline void markHit(Canvas& canvas, const MarkStamp& stamp, int markSize, const PhaseWindow& w, double s,
                    double theta)
{
    if (w.kn < s && s < w.kx && w.pn < theta && theta < w.px)
        drawMark(canvas, stamp, markSize, (s - w.kn) * w.scaleX, (theta - w.pn) * w.scaleY);
}

// The red grid (axes, breakpoints, theta = pi/4, pi/2, 3pi/4, top line) and
// the four green corner curves, leaving the pen black. The curves move the
// ball's boundary point, direction and theta.
void drawGrid(Canvas& canvas, const TableGeometry& g, const PhaseWindow& w, BilliardState& st, double scaleX,
              double scaleY);

// Blanks the image (white, last column and bottom row kept) and sets pen and
// brush to the mark colour.
void blankPhaseImage(Canvas& canvas, Rgb colour);
// "clear": blank the image and reset the window to the whole phase plane.
void clearPhaseImage(Canvas& canvas, PhaseWindow& w, const TableGeometry& g, Rgb colour, bool& paramsEdited);
