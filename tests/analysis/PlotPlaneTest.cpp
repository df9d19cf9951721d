// The plane of a plot (corners from three points, the centre, the sides and
// the angle) and the orientation of a plot (rotations and the recovery of the
// angles), against closed forms: rectangle identities, Rodrigues' formula and
// rotation matrices.

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TestPlot.h"
#include "platform/core/Prompt.h"

namespace {

constexpr double kPi = std::numbers::pi;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

// p turned by t about the axis through c along n (right-handed).
CVector Rodrigues(CVector n, CVector c, CVector p, double t) {
    // The axis is scaled to unit length first, so callers may pass axes of any nonzero length, as
    // the z-axis cases with lengths 2 and 1 do.
    n = n / n.Length();
    const CVector v = p - c;
    // The part of v along n is kept and the part across it turns by t; e.g. n along z, v = (1, 0,
    // 0) and t = π/2 give c + (0, 1, 0), a right-handed quarter turn.
    return c + std::cos(t) * v + std::sin(t) * Cross(n, v) + (1 - std::cos(t)) * (n * v) * n;
}

// Each coordinate gets its own check, so a failure shows which component is off, and each check
// carries the label.
void ExpectNear(CVector a, CVector b, double tolerance, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Fills only the inputs: three points, the centre, the sizes and the angle in degrees. The corners
// are read back after SetPlane.
CPlotPlane Plane(CVector a, CVector b, CVector c, CVector centre, double width, double height, double angle) {
    CPlotPlane plane;
    plane.PointA = a;
    plane.PointB = b;
    plane.PointC = c;
    plane.Centre = centre;
    plane.Width = width;
    plane.Height = height;
    plane.Angle = angle;
    return plane;
}

// AB is the longest side and the centre is its midpoint. At angle 0 the width runs along AB and
// the height runs towards C. So Corner0 = (2, 0, 0) - (2, 0, 0) - (0, 1, 0) = (0, -1, 0), and
// Corner1 lies one height above it on C's side.
TEST(PlotPlane, CornersOfAPlaneAlongTheLongestSide) {
    CTestPlot plot(nullptr);
    ASSERT_EQ(plot.SetPlane(Plane({0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {2, 0, 0}, 4, 2, 0)), 0);
    const CPlotPlane p = plot.GetPlane();
    ExpectNear(p.Corner0, {0, -1, 0}, 1e-14);
    ExpectNear(p.Corner1, {0, 1, 0}, 1e-14);
    ExpectNear(p.Corner2, {4, -1, 0}, 1e-14);
}

TEST(PlotPlane, CornersSpanTheRectangleInThePlane) {
    // A fixed seed keeps the 200 random trials the same on every run.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-5, 5);
    std::uniform_real_distribution<double> side(0.5, 8);
    auto point = [&] { return CVector{coordinate(random), coordinate(random), coordinate(random)}; };
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const CVector a = point(), b = point(), c = point();
        // A centre in the plane of the three points.
        const double s = coordinate(random) / 5, r = coordinate(random) / 5;
        // s and r lie in [-1, 1], so the centre is a combination of the plane's own directions and
        // lies in the plane.
        const CVector centre = a + s * (b - a) + r * (c - a);
        // Angles reach ±180 degrees, which covers the whole turn.
        const double width = side(random), height = side(random), angle = coordinate(random) * 36;
        CTestPlot plot(nullptr);
        ASSERT_EQ(plot.SetPlane(Plane(a, b, c, centre, width, height, angle)), 0);
        const CPlotPlane p = plot.GetPlane();
        const CVector n = CPlot::PlaneNormal(a, b, c);
        // The rectangle identities: Corner0 to Corner1 is the height and Corner0 to Corner2 is the
        // width.
        EXPECT_NEAR((p.Corner1 - p.Corner0).Length(), height, 1e-9);
        EXPECT_NEAR((p.Corner2 - p.Corner0).Length(), width, 1e-9);
        // The two sides must be perpendicular.
        EXPECT_NEAR((p.Corner1 - p.Corner0) * (p.Corner2 - p.Corner0), 0.0, 1e-9);
        // Corner1 and Corner2 are opposite corners, so their midpoint is the centre.
        ExpectNear(0.5 * (p.Corner1 + p.Corner2), centre, 1e-9);
        // A corner is in the plane when its offset from a has no component along the normal.
        for (CVector corner : {p.Corner0, p.Corner1, p.Corner2})
            EXPECT_NEAR(n * (corner - a), 0.0, 1e-9);
        // The stored record is the one given.
        EXPECT_EQ(p.PointA, a);
        EXPECT_EQ(p.Width, width);
        EXPECT_EQ(p.Angle, angle);
    }
}

TEST(PlotPlane, AngleTurnsTheCornersAboutTheNormal) {
    const CVector a{0, 0, 0}, b{3, 1, 0.5}, c{0.5, 2, 1};
    const CVector centre = a + 0.3 * (b - a) + 0.2 * (c - a);
    CTestPlot straight(nullptr), turned(nullptr);
    ASSERT_EQ(straight.SetPlane(Plane(a, b, c, centre, 2, 1, 0)), 0);
    ASSERT_EQ(turned.SetPlane(Plane(a, b, c, centre, 2, 1, 90)), 0);
    const CVector n = CPlot::PlaneNormal(a, b, c);
    // A 90-degree angle must equal a quarter turn of the straight corners about the normal through
    // the centre. This ties the angle's units and sense to the normal's direction.
    ExpectNear(turned.GetPlane().Corner0, Rodrigues(n, centre, straight.GetPlane().Corner0, kPi / 2), 1e-12);
    ExpectNear(turned.GetPlane().Corner2, Rodrigues(n, centre, straight.GetPlane().Corner2, kPi / 2), 1e-12);

    // A centre on the longest side's base point: the width runs along that side.
    CTestPlot based(nullptr);
    // Here the centre is B, the end of the longest side, rather than its midpoint.
    ASSERT_EQ(based.SetPlane(Plane({0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {4, 0, 0}, 2, 1, 0)), 0);
    const CPlotPlane p = based.GetPlane();
    // A zero cross product means the width side is parallel to the x axis, pointing either way.
    EXPECT_NEAR(Cross(p.Corner2 - p.Corner0, CVector{1, 0, 0}).Length(), 0.0, 1e-12);
}

TEST(PlotPlane, TiesOnTheLongestSideAndACentreOnTheTip) {
    struct Case {
        const char* what;
        CVector a, b, c;
        CVector tip, nudge;
    };
    // The tip is the vertex that SetPlane picks when sides tie for longest. The nudge is the side
    // vector it moves the centre along. E.g. in the first case the centre becomes (0, 0, 0) +
    // 0.001 · (4, 0, 0) = (0.004, 0, 0).
    const Case cases[] = {
        {"AB strictly longest: tip A", {0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {0, 0, 0}, {4, 0, 0}},
        {"|AB| = |AC| > |BC|: tip C", {0, 0, 0}, {5, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 0}},
        {"|AB| = |BC| > |AC|: tip B", {0, 0, 0}, {0.5, 2, 0}, {1, 0, 0}, {0.5, 2, 0}, {0.5, -2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestPlot plot(nullptr);
        // The centre is put exactly on the tip, which is the case that triggers the move.
        ASSERT_EQ(plot.SetPlane(Plane(c.a, c.b, c.c, c.tip, 1, 1, 0)), 0);
        // A centre on the tip moves by a thousandth of the side's vector.
        EXPECT_EQ(plot.GetPlane().Centre, c.tip + 0.001 * c.nudge);
    }
}

TEST(PlotPlane, PointsThatSpanNoPlaneAreRefused) {
    struct Case {
        const char* what;
        CVector a, b, c;
        bool spans;
    };
    // A point set spans a plane only if the cross product of its sides survives in floating point.
    // A subnormal tilt or sides of 1e-13 vanish, while a tilt of 1e-100 still counts.
    const Case cases[] = {
        {"on one line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false},
        {"A equal to B", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, false},
        {"all equal", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, false},
        {"small but spanning", {0, 0, 0}, {1e-9, 0, 0}, {0, 1e-9, 0}, true},
        // Not a plane in floating point.
        {"sides of 1e-13 bohr", {0, 0, 0}, {1e-13, 0, 0}, {0, 1e-13, 0}, false},
        {"sides of 1e-13 of the points' distance", {1e3, 0, 0}, {1e3, 1e-10, 0}, {1e3, 0, 1e-10}, false},
        {"tilted by a subnormal amount", {0, 0, 0}, {5, 0, 2e-323}, {0, 5, 0}, false},
        {"tilted by 1e-100", {0, 0, 0}, {5, 0, 1e-100}, {0, 5, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The static check and SetPlane must agree on every case.
        EXPECT_EQ(CPlotPlane::SpansPlane(c.a, c.b, c.c), c.spans);
        CTestPlot plot(nullptr);
        // The default plane is recorded, so a refusal can be shown to leave it untouched.
        const CPlotPlane before = plot.GetPlane();
        const CVector centre = c.a;
        // SetPlane returns 0 when it accepts the plane and 1 when it refuses it.
        EXPECT_EQ(plot.SetPlane(Plane(c.a, c.b, c.c, centre, 1, 1, 0)), c.spans ? 0 : 1);
        // On a refusal, both the computed corners and the stored points keep their earlier values.
        if (!c.spans) {
            EXPECT_EQ(plot.GetPlane().Corner0, before.Corner0);
            EXPECT_EQ(plot.GetPlane().PointB, before.PointB);
        }
    }
}

TEST(PlotPlane, RotateAboutAxisIsRightHanded) {
    // A fixed seed makes the 100 random axes, centres, points and angles repeatable. The axes are
    // not normalised.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-3, 3);
    auto point = [&] { return CVector{coordinate(random), coordinate(random), coordinate(random)}; };
    for (int trial = 0; trial < 100; ++trial) {
        const CVector n = point(), c = point(), p = point();
        const double t = coordinate(random);
        ExpectNear(CPlot::RotateAboutAxis(n, c, p, t), Rodrigues(n, c, p, t), 1e-12, std::to_string(trial));
    }
    // Axes along z take the other branch.
    for (CVector n : {CVector{0, 0, 2}, CVector{0, 0, -1}})
        ExpectNear(CPlot::RotateAboutAxis(n, {1, 1, 0}, {2, 1, 5}, 0.5),
                   Rodrigues(n, {1, 1, 0}, {2, 1, 5}, 0.5), 1e-12);
    // RotateInPlane must match a turn about the z axis through its first argument.
    ExpectNear(CPlot::RotateInPlane({1, 2, 3}, {2, 2, 7}, 0.7),
               Rodrigues({0, 0, 1}, {1, 2, 3}, {2, 2, 7}, 0.7), 1e-14);

    // Scripted prompts catch the message box that a zero axis raises, so the test can read its
    // text.
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    // With a zero axis, the point comes back unchanged.
    EXPECT_EQ(CPlot::RotateAboutAxis({}, {1, 1, 1}, {4, 5, 6}, 1.0), CVector(4, 5, 6));
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Error! Length of axe is zero"});
}

TEST(PlotOrientation, RotationsAndTheKindsThatTurnOnlyInTheirPlane) {
    const double x = 0.3, y = -0.4, z = 1.1;
    // These are rotation matrices in the sign convention the orientation uses, one for each axis,
    // at the three angles.
    auto rx = CMatrix({1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)});
    auto ry = CMatrix({std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)});
    auto rz = CMatrix({std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1});
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        CTestPlot plot(nullptr);
        plot.SetKind(kind);
        plot.RotateX(x);
        plot.RotateY(y);
        plot.RotateZ(z);
        // Kinds 1 and 2 keep only the z turn. The other kinds compose all three turns with x
        // applied first, so the product is rz · ry · rx.
        const CMatrix expected = (kind == 1 || kind == 2) ? rz : rz * ry * rx;
        // The orientation is compared column by column with the expected product.
        for (int k = 0; k < 3; ++k)
            ExpectNear(plot.GetOrientation().Column(k), expected.Column(k), 1e-15);
    }
}

TEST(PlotOrientation, AnglesRecoveredFromTheOrientation) {
    struct Case {
        double x, y, z; // degrees turned, about x first
        int ax, ay, az; // the angles recovered, rounded
    };
    // The recovered angles are whole degrees, rounded, e.g. 30.25 becomes 30 and -170.7 becomes
    // -171.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        // Whole degrees come back as they were typed, not a degree short.
        {-60, 0, 0, -60, 0, 0},
        {-60, 35, -123, -60, 35, -123},
        {30.25, -45.25, 120.25, 30, -45, 120},
        {-170.7, 80.7, -10.7, -171, 81, -11},
        {179.4, -89.4, 5.4, 179, -89, 5},
        // The x axis turned onto z: only z - x is defined; x comes back as 0.
        {20, 90, 40.4, 0, 90, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
        CTestPlot plot(nullptr);
        // The turns are applied in the order x, y, z, matching the cases' convention.
        plot.RotateX(Radians(c.x));
        plot.RotateY(Radians(c.y));
        plot.RotateZ(Radians(c.z));
        plot.Modify();
        // The angles are read only after Modify, as three integers for x, y and z.
        const int* angles = plot.GetAngles();
        EXPECT_EQ(angles[0], c.ax);
        EXPECT_EQ(angles[1], c.ay);
        EXPECT_EQ(angles[2], c.az);
    }
}

} // namespace
