/*
 * Models a closed boundary of four circular arcs parameterised by arc length s. It gives the
 * position, unit tangent and curvature at any s, the chord between two boundary points, and the
 * linearised map of one bounce between them. boundaryCurve must fill arcs in increasing s, because
 * at() scans them in that order.
 */
#include "orbits/boundary_curve.h"

#include <cmath>

BoundaryCurve boundaryCurve(const TableGeometry& g)
{
    BoundaryCurve c;
    c.perimeter = g.perimeter();
    // The angles of the start corners follow from the ones boundaryPoint
    // turns through; far out in rr the centres lie 1e9 away, so points are
    // taken from the corners rather than from the centres.
    c.arcs[0] = {0.0, g.sEnd1, g.r, kPi / 2 - g.delta, g.corner1};
    c.arcs[1] = {g.sEnd1, g.sEnd2, g.R8, kPi - g.sideHalfAngle - g.legTilt, g.corner2};
    c.arcs[2] = {g.sEnd2, g.sEnd3, g.R, -kPi / 2 - g.bottomHalfAngle, g.corner3};
    c.arcs[3] = {g.sEnd3, g.sEnd4, g.R8, g.legTilt - g.sideHalfAngle, g.corner4};
    for (int k = 0; k < 4; ++k) {
        c.corners[k] = c.arcs[k].sStart;
        const double before = c.arcs[(k + 3) % 4].radius, after = c.arcs[k].radius;
        // The jump test uses a relative tolerance: radii 2 and 3 differ by 1, which is more than
        // 3e-9, so that corner is flagged.
        c.curvatureJumps[k] = std::fabs(before - after) > 1e-9 * std::max(before, after);
    }
    return c;
}

double BoundaryCurve::wrap(double s) const
{
    double r = std::fmod(s, perimeter);
    if (r < 0)
        r += perimeter;
    // For a tiny negative s, fmod plus perimeter can round up to exactly perimeter, so that result
    // is mapped to 0 to keep s in [0, perimeter).
    return r >= perimeter ? 0.0 : r;
}

double BoundaryCurve::gap(double s, double t) const
{
    double d = std::fmod(s - t, perimeter);
    // The result lies in [-perimeter/2, perimeter/2). With perimeter 10, s = 9 and t = 1 give 8,
    // which becomes -2.
    if (d >= perimeter / 2)
        d -= perimeter;
    else if (d < -perimeter / 2)
        d += perimeter;
    return d;
}

CurvePoint BoundaryCurve::at(double s) const
{
    s = wrap(s);
    int k = 0;
    // The loop stops at k = 3, so the last arc takes every s from sEnd3 up to the perimeter.
    while (k < 3 && s >= arcs[k].sEnd)
        ++k;
    const CurveArc& a = arcs[k];
    const double turn = (s - a.sStart) / a.radius;
    const double half = a.startAngle + turn / 2;
    const double chord = 2 * a.radius * std::sin(turn / 2);
    CurvePoint p;
    p.x = a.start.x - chord * std::sin(half);
    p.y = a.start.y + chord * std::cos(half);
    p.tx = -std::sin(a.startAngle + turn);
    p.ty = std::cos(a.startAngle + turn);
    p.curvature = 1 / a.radius;
    p.arc = k + 1;
    return p;
}

Chord chordBetween(const CurvePoint& a, const CurvePoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    Chord c;
    c.length = std::hypot(dx, dy);
    const double inv = 1 / c.length;
    c.cosA = (dx * a.tx + dy * a.ty) * inv;
    // Signed sines: the cross product of the tangent at a with the chord, and of the chord with
    // the tangent at b.
    c.sinA = (a.tx * dy - a.ty * dx) * inv;
    c.cosB = (dx * b.tx + dy * b.ty) * inv;
    c.sinB = (dx * b.ty - dy * b.tx) * inv;
    return c;
}

StepJacobian stepJacobian(const CurvePoint& from, const CurvePoint& to)
{
    // With h the chord length, cos(theta0) = -dh/ds0 and cos(theta1) = dh/ds1.
    const Chord c = chordBetween(from, to);
    const double l = c.length;
    const double h11 = c.sinA * c.sinA / l - from.curvature * c.sinA;
    const double h22 = c.sinB * c.sinB / l - to.curvature * c.sinB;
    const double h12 = c.sinA * c.sinB / l;
    StepJacobian j;
    // Dividing by h12 and sinB requires that the chord is not tangent to the boundary at either
    // end.
    j.a = -h11 / h12;
    j.b = c.sinA / h12;
    j.c = -(h12 - h22 * h11 / h12) / c.sinB;
    j.d = -(h22 / h12) * c.sinA / c.sinB;
    return j;
}
