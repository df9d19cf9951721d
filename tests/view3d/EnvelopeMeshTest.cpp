// What the envelope map draws, worked out without OpenGL: the colour of a
// point between the map's two colours, the spheres of the points shown, and
// the triangles through the surface points with their normals and winding.

#include <array>
#include <memory>
#include <vector>

#include "analysis/Envelop.h"
#include "view3d/EnvelopeMesh.h"

#include <gtest/gtest.h>

namespace {

// A grid of mesh 1 from the origin, every point inside; the surface points
// are those listed.
std::shared_ptr<CEnvGrid> Grid(int nx, int ny, int nz, const std::vector<std::array<int, 3>>& surface) {
    auto grid = std::make_shared<CEnvGrid>(nx, ny, nz);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                grid->At(i, j, k).SetPosition(CVector(i, j, k));
                grid->At(i, j, k).SetInside(1);
            }
    for (const auto& [i, j, k] : surface)
        grid->At(i, j, k).SetOnSurface(1);
    return grid;
}

C3DEnvelopeMap Map(std::shared_ptr<const CEnvGrid> grid) {
    C3DEnvelopeMap map;
    map.grid = std::move(grid);
    map.displayMode = 1;
    return map;
}

CVector Corner(const std::vector<float>& v, std::size_t n) {
    return {v[3 * n], v[3 * n + 1], v[3 * n + 2]};
}

// The centre of a 3 x 3 x 3 block and its six face neighbours on the surface.
const std::vector<std::array<int, 3>> kCross = {{1, 1, 1}, {0, 1, 1}, {2, 1, 1}, {1, 0, 1},
                                                {1, 2, 1}, {1, 1, 0}, {1, 1, 2}};

// The centre joins its neighbours on two axes in 12 triangles and the three
// neighbours of each octant in 8 more; a neighbour whose only surface
// neighbour lies on one axis draws none. Every grid normal is (0, 0, 0)
// (nothing is outside), so each corner takes its face's normal. Corners are
// twice their offset from the centroid.
TEST(EnvelopeMeshTest, TwentyTrianglesAboutAPointWithSurfaceNeighboursOnEverySide) {
    C3DEnvelopeMap map = Map(Grid(3, 3, 3, kCross));
    map.minColor = map.maxColor = 0x0000FF; // red
    const CVector centroid(0.5, 0.5, 0.5);
    const C3DEnvelopeMesh mesh = BuildEnvelopeMesh(map, centroid, 0);
    EXPECT_TRUE(mesh.triangles);
    EXPECT_FALSE(mesh.blend);
    EXPECT_TRUE(mesh.spheres.empty());
    ASSERT_EQ(mesh.TriangleCount(), 20u);
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    ASSERT_EQ(mesh.colors.size(), 4 * mesh.TriangleCount() * 3);

    // First: the centre, its neighbour at i - 1 and its neighbour at j - 1.
    EXPECT_EQ(Corner(mesh.vertices, 0), 2.0 * (CVector(1, 1, 1) - centroid));
    EXPECT_EQ(Corner(mesh.vertices, 1), 2.0 * (CVector(0, 1, 1) - centroid));
    EXPECT_EQ(Corner(mesh.vertices, 2), 2.0 * (CVector(1, 0, 1) - centroid));
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_EQ(Corner(mesh.normals, n), CVector(0, 0, 1)) << n;
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
        const CVector a = Corner(mesh.vertices, 3 * t), b = Corner(mesh.vertices, 3 * t + 1),
                      c = Corner(mesh.vertices, 3 * t + 2);
        const CVector face = Cross(b - a, c - b);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(Corner(mesh.normals, 3 * t + n), 0.25 * face) << t; // scene units: twice the bohr
            const float* color = &mesh.colors[4 * (3 * t + n)];
            EXPECT_EQ(std::vector<float>(color, color + 4), std::vector<float>({1, 0, 0, 1}));
        }
    }
}

// With the neighbour at i + 1 outside the map, the centre's grid normal is
// (1, 0, 0): its four triangles in the planes through the x direction have a
// corner normal perpendicular to their face and are left out; the other four
// with the centre and the four of the octants at i - 1 stay. Tolerance 0
// keeps them all.
TEST(EnvelopeMeshTest, TrianglesWithACornerNormalPerpendicularToTheirFaceAreLeftOut) {
    auto grid = Grid(3, 3, 3, kCross);
    grid->At(2, 1, 1).SetInside(0);
    grid->At(2, 1, 1).SetOnSurface(0);
    C3DEnvelopeMap map = Map(grid);
    EXPECT_EQ(BuildEnvelopeMesh(map, CVector(), 0).TriangleCount(), 8u);
    map.tolerance = 0.0;
    EXPECT_EQ(BuildEnvelopeMesh(map, CVector(), 0).TriangleCount(), 12u);
    // Surface points without surface neighbours on two axes draw nothing.
    EXPECT_EQ(BuildEnvelopeMesh(Map(Grid(3, 3, 3, {{1, 1, 1}, {0, 1, 1}, {2, 1, 1}})), CVector(), 0)
                  .TriangleCount(),
              0u);
}

// The colour of a point runs from the minimal value's colour to the maximal
// value's with the value of the field drawn, and goes on beyond the window
// (a map derived for another field); equal ends give the minimal value's
// colour. Spheres stand at the points shown, relative to the centroid, in grid
// order; interior points only when the map shows more than the surface.
TEST(EnvelopeMeshTest, SpheresColouredByTheValueOfTheField) {
    auto grid = Grid(4, 1, 1, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    const double values[4] = {0.0, 5.0, 10.0, 15.0};
    for (int i = 0; i < 4; ++i) {
        grid->At(i, 0, 0).SetValue(2, values[i]);
        grid->At(i, 0, 0).SetValue(0, 99.0);
    }
    C3DEnvelopeMap map = Map(grid);
    map.displayMode = 0;
    map.surfaceOnly = 0;
    map.minValue = 0.0;
    map.maxValue = 10.0;
    map.minColor = 0x0000FF; // red
    map.maxColor = 0xFF0000; // blue
    map.transparency = 0.25;
    map.sphereSize = 0.3;
    const CVector centroid(1, 2, 3);
    const C3DEnvelopeMesh all = BuildEnvelopeMesh(map, centroid, 2);
    EXPECT_FALSE(all.triangles);
    EXPECT_TRUE(all.blend);
    EXPECT_EQ(all.sphereRadius, 0.3);
    EXPECT_TRUE(all.vertices.empty());
    ASSERT_EQ(all.spheres.size(), 4u);
    const float expected[4][4] = {
        {1, 0, 0, 0.25f}, {0.5f, 0, 0.5f, 0.25f}, {0, 0, 1, 0.25f}, {-0.5f, 0, 1.5f, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all.spheres[i].position, CVector(i, 0, 0) - centroid) << i;
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(all.spheres[i].color[c], expected[i][c]) << i << " " << c;
    }

    map.surfaceOnly = 1;
    map.maxValue = map.minValue;
    map.transparency = 1.0;
    const C3DEnvelopeMesh surface = BuildEnvelopeMesh(map, centroid, 2);
    EXPECT_FALSE(surface.blend);
    ASSERT_EQ(surface.spheres.size(), 3u);
    EXPECT_EQ(surface.spheres[2].position, CVector(3, 0, 0) - centroid);
    for (const C3DEnvelopeSphere& sphere : surface.spheres)
        EXPECT_EQ(std::vector<float>(sphere.color, sphere.color + 4), std::vector<float>({1, 0, 0, 1}));

    map.grid = nullptr;
    const C3DEnvelopeMesh none = BuildEnvelopeMesh(map, centroid, 2);
    EXPECT_TRUE(none.spheres.empty());
    EXPECT_EQ(none.TriangleCount(), 0u);
}

} // namespace
