#include "figures/orbit_overlay.h"

#include "figures/figure_frame.h"
#include "geometry/table_geometry.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

struct Mark {
    OverlayClass stability;
    const char* name;
    QRgb colour;
};

constexpr Mark kMarks[] = {
    {OverlayClass::elliptic, "elliptic", 0xff1a9641},
    {OverlayClass::parabolic, "parabolic", 0xff2b83ba},
    {OverlayClass::hyperbolic, "hyperbolic", 0xffd7191c},
    {OverlayClass::inverseHyperbolic, "inverse hyperbolic", 0xffe66101},
    {OverlayClass::corner, "on a corner", 0xff555555},
};

const Mark& markOf(OverlayClass c)
{
    for (const Mark& m : kMarks)
        if (m.stability == c)
            return m;
    return kMarks[4];
}

// Circle, square, cross, triangle and diamond: told apart in grey print too.
void drawMark(QPainter& p, QPointF at, double r, OverlayClass c)
{
    const Mark& m = markOf(c);
    p.setPen(QPen(QColor::fromRgba(m.colour), std::max(1.0, r * 0.35)));
    p.setBrush(Qt::NoBrush);
    switch (c) {
    case OverlayClass::elliptic:
        p.setBrush(QColor::fromRgba(m.colour));
        p.drawEllipse(at, r, r);
        break;
    case OverlayClass::parabolic:
        p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        break;
    case OverlayClass::hyperbolic:
        p.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
        p.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
        break;
    case OverlayClass::inverseHyperbolic: {
        const QPointF t[3] = {at + QPointF(0, -r), at + QPointF(r, r), at + QPointF(-r, r)};
        p.drawPolygon(t, 3);
        break;
    }
    case OverlayClass::corner: {
        const QPointF d[4] = {at + QPointF(0, -r), at + QPointF(r, 0), at + QPointF(0, r), at + QPointF(-r, 0)};
        p.drawPolygon(d, 4);
        break;
    }
    }
}

} // namespace

bool writePhaseFigureWithOrbits(const PhaseFigure& figure, const std::vector<OverlayOrbit>& orbits,
                                const std::string& path, const StopCheck& stop)
{
    bool complete = true;
    const FigureFrame frame = phaseFigureFrame(figure, stop, complete);
    const PlotArea area = plotArea(frame);
    const double f = figureFontSize(frame.width, frame.height, frame.print);
    auto at = [&](double s, double theta) {
        const double y = figure.coords == PhaseCoords::cosine ? std::cos(theta) : toDegreesStepwise(theta);
        return QPointF(area.left + plotPixelX(area, frame.x, s), area.top + plotPixelY(area, frame.y, y));
    };
    writeDrawing(
        path, frame.width, frame.height, printDpi(frame.width, frame.height, frame.print),
        [&](QPainter& p) {
            paintFrame(p, frame);
            p.save();
            p.setClipRect(QRectF(area.left, area.top, area.width, area.height));
            p.setRenderHint(QPainter::Antialiasing, true);
            const double r = std::max(2.0, 0.28 * f);
            const QFont font = figureFont(p, 0.75 * f);
            p.setFont(font);
            for (const OverlayOrbit& o : orbits) {
                for (std::size_t i = 0; i < o.s.size() && i < o.theta.size(); ++i)
                    drawMark(p, at(o.s[i], o.theta[i]), r, o.stability);
                if (!o.s.empty()) {
                    const QPointF first = at(o.s[0], o.theta[0]);
                    // A white halo keeps the label legible over the portrait.
                    QPainterPath text;
                    text.addText(first + QPointF(1.3 * r, -1.1 * r), font, QString::fromStdString(o.label));
                    p.setPen(QPen(Qt::white, std::max(1.0, 0.18 * f)));
                    p.setBrush(Qt::NoBrush);
                    p.drawPath(text);
                    p.fillPath(text, Qt::black);
                }
            }
            p.restore();
            // The key, below the title, right of the plot's top left.
            double y = area.top + 0.5 * f;
            const double x0 = area.left + area.width - 11 * f;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 220));
            p.drawRect(QRectF(x0 - 0.5 * f, y - 0.3 * f, 11 * f, 5 * 1.1 * f + 0.6 * f));
            p.setFont(font);
            for (const Mark& m : kMarks) {
                drawMark(p, QPointF(x0 + 0.5 * f, y + 0.55 * f), r, m.stability);
                p.setPen(Qt::black);
                p.drawText(QRectF(x0 + 1.4 * f, y, 9 * f, 1.1 * f), Qt::AlignLeft | Qt::AlignVCenter, m.name);
                y += 1.1 * f;
            }
        },
        frame.title);
    return complete;
}
