#include "dynamics/mean_free_path.h"

#include <cmath>

namespace {

// The segment between an arc of angle phi and its chord, R^2 (phi - sin phi) / 2;
// by its series where the difference would cancel (nearly flat arcs of huge R).
double segment(double radius, double phi)
{
    const double p2 = phi * phi;
    const double cut = phi < 1e-2 ? phi * p2 / 6 * (1 - p2 / 20 * (1 - p2 / 42)) : phi - std::sin(phi);
    return radius * radius * cut / 2;
}

} // namespace

double tableArea(const TableGeometry& g)
{
    const Point c[4] = {g.corner1, g.corner2, g.corner3, g.corner4};
    double twice = 0;
    for (int i = 0; i < 4; ++i)
        twice += c[i].x * c[(i + 1) % 4].y - c[(i + 1) % 4].x * c[i].y;
    return std::fabs(twice) / 2 + segment(g.r, g.sEnd1 / g.r) + segment(g.R8, (g.sEnd2 - g.sEnd1) / g.R8)
           + segment(g.R, (g.sEnd3 - g.sEnd2) / g.R) + segment(g.R8, (g.sEnd4 - g.sEnd3) / g.R8);
}

double meanFreePath(const TableGeometry& g) { return kPi * tableArea(g) / g.perimeter(); }
