#pragma once
// What the envelope map draws, worked out from the grid once: the view keeps
// it in a display list and draws that until the map, its grid or its
// settings change, so that a frame does not walk the grid's millions of
// points. No OpenGL here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numerics/Vector.h"
#include "view3d/Scene.h"

class CEnvGrid;

// One sphere of the sphere display: its centre relative to the centroid
// (bohr; drawn at twice that) and its colour (red, green, blue, alpha).
struct C3DEnvelopeSphere {
    CVector position;
    float color[4] = {};
};

struct C3DEnvelopeMesh {
    // The triangulated surface (display mode not 0), else the spheres.
    bool triangles = false;
    // Translucent (transparency below 1): drawn with blending on.
    bool blend = false;
    double sphereRadius = 0.0;
    // Three corners per triangle in drawing order: the corner in scene units
    // (x, y, z), its normal (x, y, z) and its colour (red, green, blue,
    // alpha), in floats as GL takes them.
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<float> colors;
    // In grid order (i, j, k, k fastest); sphere n carries the selection
    // name scene::kFirstEnvelopeSphereName + n.
    std::vector<C3DEnvelopeSphere> spheres;

    std::size_t TriangleCount() const { return vertices.size() / 9; }
};

// The sphere gluSphere(radius, slices, stacks) draws with smooth normals,
// about the z axis from the +z pole down: (slices + 1) vertices on each of
// the stacks - 1 rings (the last one of a ring on its first, as GLU makes
// it), then the +z and the -z pole. The triangles, three corners each, are
// those Mesa draws of GLU's fans and quad strips, in its order and with its
// corners first to last, so that the sphere drawn from them at a point
// matches the quadric drawn there.
struct C3DSphereModel {
    // Per vertex: x, y, z (its normal: the unit direction).
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<std::uint32_t> corners;

    std::size_t VertexCount() const { return vertices.size() / 3; }
};
C3DSphereModel TessellateSphere(double radius, int slices, int stacks);

// The map of the scene: the points inside the map (and on its surface, when
// the map shows the surface only), coloured by the value of the field between
// the map's two colours (not clamped; equal window ends give the first
// colour). As spheres, one per point; as triangles, those joining each point
// to its surface neighbours on two or three different axes, each corner with
// its grid normal (the face normal where that is (0, 0, 0)), wound so that
// the face turns towards the outside; a triangle with a corner normal within
// the map's tolerance of perpendicular to its face is left out.
C3DEnvelopeMesh BuildEnvelopeMesh(const C3DEnvelopeMap& map, CVector centroid, int fieldIndex);

// The grid normal of point (i, j, k) of an nx x ny x nz grid: the sum of the
// directions to its neighbours outside the map (weighted 1, 0.707106781 and
// 0.693361274 for face, edge and corner neighbours), unnormalised; (0, 0, 0)
// when every existing neighbour is inside.
CVector EnvelopeNormal(const CEnvGrid& grid, int nx, int ny, int nz, int i, int j, int k);
