#pragma once
// The rectangle of molecular space a plot shows (bohr). Plain record, copied
// member by member. CPlot::SetPlane derives the corners from the three points
// A, B and C that span the plane, the centre, the side lengths and the angle.

#include "numerics/Vector.h"

struct CPlotPlane {
    // Corner 0 is shared by the side of length Height (towards corner 1) and
    // the side of length Width (towards corner 2).
    CVector Corner0;
    CVector Corner1;
    CVector Corner2;
    CVector Centre;
    double Width = 0.0;
    double Height = 0.0;
    double Angle = 0.0; // turn of the rectangle about the plane normal, degrees
    CVector PointA;
    CVector PointB;
    CVector PointC;

    // Whether A, B and C span a plane in floating point: no side shorter than
    // 1e-12 bohr or 1e-12 of the points' distance from the origin, not on one
    // line (the plane normal would be zero), and no component of the unit
    // normal below 1e-150 but 0 (the plane tilted by a subnormal amount).
    static bool SpansPlane(CVector a, CVector b, CVector c);
};
