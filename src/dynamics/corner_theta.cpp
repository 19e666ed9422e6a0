#include "dynamics/corner_theta.h"

#include <cmath>

double cornerTheta(const TableGeometry& g, int k, double x, double y, double vx, double vy, double previous)
{
    const double pi = kPi;
    const double T = std::atan(vy / vx);
    const double U = std::atan(vx / vy);
    const Point c1 = g.corner1, c2 = g.corner2, c3 = g.corner3, c4 = g.corner4;
    switch (k) {
    case 1: {
        const double A1 = std::atan((c1.y - y) / (c1.x - x));
        if (y > c1.y)
            return (pi - g.delta) - A1;
        if (x == c1.x || vy == 0.0)
            return previous;
        if (0.0 <= x && x < c1.x)
            return A1 - T;
        return pi / 2 + A1 + U;
    }
    case 2: {
        const double A2 = std::atan((c1.y - y) / (x - c2.x));
        if (y > c1.y)
            return g.delta + A2;
        if (x == c2.x || vy == 0.0)
            return previous;
        if (c2.x < x && x <= 0.0)
            return (pi - A2) - T;
        return (pi / 2 - A2) + U;
    }
    case 3: {
        const double A3 = std::atan((y - c3.y) / (x - c3.x));
        if (y > c3.y) {
            if ((x > c3.x && vx < 0.0) || (x <= c4.x && (x >= c3.x || vx > 0.0)))
                return A3 - T;
            return (A3 + pi) - T;
        }
        if ((x > c4.x && y > g.y3) || (x < c3.x && y < g.y3))
            return (U + pi / 2) + A3;
        return (pi - T) + A3;
    }
    default: {
        const double B4 = std::atan((y - c4.y) / (c4.x - x));
        if (y > c4.y) {
            if ((x > c4.x && vx < 0.0) || (x < c3.x && vx > 0.0))
                return -B4 - T;
            return (pi - B4) - T;
        }
        if ((y > g.y3 && x < c3.x) || (y < g.y3 && x > c4.x))
            return (pi - T) - B4;
        return -T - B4;
    }
    }
}
