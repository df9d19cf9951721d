/*
 * Turns an envelope map's grid into the data the 3D view draws, and tessellates a sphere for it.
 * BuildEnvelopeMesh walks every grid point and colours each inside point (only surface points when
 * surfaceOnly is set) between the map's two colours by its field value. It then either records a
 * sphere at the point's offset from the centroid, or hands the point to CTriangleMaker.
 * CTriangleMaker joins the point to its surface neighbours along the grid axes, and EnvelopeNormal
 * supplies the normal at each corner.
 */
#include "view3d/EnvelopeMesh.h"

#include <algorithm>
#include <cmath>

#include "analysis/Envelop.h"

namespace {

// The low byte is red, the next green, the third blue, each scaled to 0..1; for example 0x00FF00
// gives (0, 1, 0), and the top byte is ignored.
void Channels(std::uint32_t color, float out[3]) {
    out[0] = static_cast<float>(color & 0xFF) / 255.0f;
    out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
}

bool IsZero(CVector v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// Appends triangles for one grid point at a time into the mesh it was given; it reads the grid and
// writes only the mesh's vertices, normals and colours, three entries per corner.
class CTriangleMaker {
public:
    CTriangleMaker(C3DEnvelopeMesh& mesh, const CEnvGrid& grid, CVector centroid, double tolerance)
        : m_Mesh(mesh), m_Grid(grid), m_Centroid(centroid),
          m_dTolerance(tolerance), m_n{grid.GetCount(0), grid.GetCount(1), grid.GetCount(2)} {}

    // The triangles joining point (i, j, k) to its surface neighbours.
    void AddPoint(int i, int j, int k, const float color[4]) {
        // For each pair of axes with a surface neighbour on some side, one triangle joins the
        // point to the two neighbours. When all three axes have neighbours, a further triangle
        // joins them without the point, so a point with one neighbour on each axis yields four
        // triangles.
        const CVector p0 = m_Grid.At(i, j, k).GetPosition();
        const CVector n0 = Normal(i, j, k);
        const SNeighbour pi[2] = {Neighbour(i - 1, j, k), Neighbour(i + 1, j, k)};
        const SNeighbour pj[2] = {Neighbour(i, j - 1, k), Neighbour(i, j + 1, k)};
        const SNeighbour pk[2] = {Neighbour(i, j, k - 1), Neighbour(i, j, k + 1)};
        for (const SNeighbour& a : pi) {
            if (!a.present) continue;
            for (const SNeighbour& b : pj) {
                if (!b.present) continue;
                AddTriangle(p0, a.position, b.position, n0, a.normal, b.normal, color);
                for (const SNeighbour& c : pk)
                    if (c.present)
                        AddTriangle(c.position, a.position, b.position, c.normal, a.normal, b.normal, color);
            }
            for (const SNeighbour& c : pk)
                if (c.present) AddTriangle(p0, a.position, c.position, n0, a.normal, c.normal, color);
        }
        for (const SNeighbour& b : pj) {
            if (!b.present) continue;
            for (const SNeighbour& c : pk)
                if (c.present) AddTriangle(p0, b.position, c.position, n0, b.normal, c.normal, color);
        }
    }

private:
    // A neighbour on side -1 or +1 of an axis, when it exists and is a
    // surface point.
    struct SNeighbour {
        bool present = false;
        CVector position, normal;
    };

    CVector Normal(int i, int j, int k) const {
        return EnvelopeNormal(m_Grid, m_n[0], m_n[1], m_n[2], i, j, k);
    }

    // Neighbours outside the grid or not on the surface are left absent, so edges of the grid and
    // interior points produce no triangles.
    SNeighbour Neighbour(int i, int j, int k) const {
        SNeighbour n;
        if (!m_Grid.Contains(i, j, k) || !m_Grid.At(i, j, k).IsOnSurface()) return n;
        n.present = true;
        n.position = m_Grid.At(i, j, k).GetPosition();
        n.normal = Normal(i, j, k);
        return n;
    }

    void AddTriangle(CVector a, CVector b, CVector c, CVector na, CVector nb, CVector nc,
                     const float color[4]) {
        // Corner normals that are zero (EnvelopeNormal found no outside neighbour) fall back to
        // the face normal, so such corners never cause the triangle to be dropped by themselves.
        const CVector face = Cross(b - a, c - b);
        if (IsZero(na)) na = face;
        if (IsZero(nb)) nb = face;
        if (IsZero(nc)) nc = face;
        const double da = na * face, db = nb * face, dc = nc * face;
        // A triangle is dropped when any corner normal is within tolerance of perpendicular to the
        // face; with a tolerance of 0 nothing is dropped, not even a degenerate face.
        if (std::fabs(da) < m_dTolerance || std::fabs(db) < m_dTolerance || std::fabs(dc) < m_dTolerance)
            return;
        // Wound so that the face turns towards the outside the normals show.
        const bool outward = da > 0.0 || db > 0.0 || dc > 0.0;
        // If no corner normal points along the face normal, b and c are swapped, which flips the
        // face's winding.
        const CVector corners[3] = {a, outward ? b : c, outward ? c : b};
        const CVector normals[3] = {na, outward ? nb : nc, outward ? nc : nb};
        for (int n = 0; n < 3; ++n) {
            const CVector v = 2.0 * (corners[n] - m_Centroid);
            m_Mesh.vertices.insert(m_Mesh.vertices.end(), {static_cast<float>(v.x), static_cast<float>(v.y),
                                                           static_cast<float>(v.z)});
            m_Mesh.normals.insert(m_Mesh.normals.end(),
                                  {static_cast<float>(normals[n].x), static_cast<float>(normals[n].y),
                                   static_cast<float>(normals[n].z)});
            m_Mesh.colors.insert(m_Mesh.colors.end(), color, color + 4);
        }
    }

    C3DEnvelopeMesh& m_Mesh;
    const CEnvGrid& m_Grid;
    CVector m_Centroid;
    double m_dTolerance;
    int m_n[3];
};

} // namespace

// A map without a grid yields an empty mesh; otherwise the mesh's mode, blending and sphere radius
// come straight from the map's settings.
C3DEnvelopeMesh BuildEnvelopeMesh(const C3DEnvelopeMap& map, CVector centroid, int fieldIndex) {
    C3DEnvelopeMesh mesh;
    if (!map.grid) return mesh;
    const CEnvGrid& grid = *map.grid;
    float low[3], high[3];
    Channels(map.minColor, low);
    Channels(map.maxColor, high);
    const float alpha = static_cast<float>(map.transparency);
    const double range = map.maxValue - map.minValue;
    // Any non-zero display mode means triangles; only then is CTriangleMaker fed, and spheres stay
    // empty.
    mesh.triangles = map.displayMode != 0;
    mesh.blend = alpha < 1.0f;
    mesh.sphereRadius = map.sphereSize;
    CTriangleMaker triangles(mesh, grid, centroid, map.tolerance);
    const int nx = grid.GetCount(0), ny = grid.GetCount(1), nz = grid.GetCount(2);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                const CEnvPoint& point = grid.At(i, j, k);
                if (!point.IsInside() || (map.surfaceOnly && !point.IsOnSurface())) continue;
                // Not clamped: a map last derived for another field extrapolates.
                const double f = range == 0.0 ? 0.0 : (point.GetValue(fieldIndex) - map.minValue) / range;
                float color[4];
                for (int c = 0; c < 3; ++c)
                    color[c] = static_cast<float>(low[c] + f * (high[c] - low[c]));
                color[3] = alpha;
                if (mesh.triangles) {
                    triangles.AddPoint(i, j, k, color);
                } else {
                    C3DEnvelopeSphere& sphere = mesh.spheres.emplace_back();
                    sphere.position = point.GetPosition() - centroid;
                    std::copy(color, color + 4, sphere.color);
                }
            }
    return mesh;
}

// Fewer than 2 slices or stacks gives an empty model.
C3DSphereModel TessellateSphere(double radius, int slices, int stacks) {
    constexpr double kPi = 3.14159265358979323846;
    C3DSphereModel model;
    if (slices < 2 || stacks < 2) return model;
    // GLU keeps the sines and cosines in floats and multiplies them so.
    const auto add = [&](double rho, double theta) {
        const float st = static_cast<float>(std::sin(theta)), ct = static_cast<float>(std::cos(theta));
        const float sr = static_cast<float>(std::sin(rho)), cr = static_cast<float>(std::cos(rho));
        const float rs = static_cast<float>(radius * std::sin(rho)), rc = static_cast<float>(radius * std::cos(rho));
        model.vertices.insert(model.vertices.end(), {st * rs, ct * rs, rc});
        model.normals.insert(model.normals.end(), {st * sr, ct * sr, cr});
    };
    // Ring j (1 to stacks - 1) at polar angle pi j / stacks; slice i at
    // azimuth 2 pi i / slices from +y towards +x.
    for (int j = 1; j < stacks; ++j) {
        const double rho = kPi * j / stacks;
        for (int i = 0; i <= slices; ++i) {
            const int wrapped = i == slices ? 0 : i;
            const double theta = 2.0 * kPi * wrapped / slices;
            add(rho, theta);
        }
    }
    // Maps ring j (from 1) and slice i to its vertex index.
    const auto ring = [&](int j, int i) { return static_cast<std::uint32_t>((j - 1) * (slices + 1) + i); };
    const std::uint32_t top = ring(stacks, 0), bottom = top + 1;
    add(0.0, 0.0);
    add(kPi, 0.0);
    std::vector<std::uint32_t>& c = model.corners;
    // The fan about the +z pole runs against the slices, the one about -z
    // with them.
    for (int i = slices; i > 0; --i)
        c.insert(c.end(), {top, ring(1, i), ring(1, i - 1)});
    // Each quad of a strip between rings j and j + 1, split on its diagonal
    // from ring j + 1 at slice i to ring j at slice i + 1.
    for (int j = 1; j + 1 < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            c.insert(c.end(), {ring(j + 1, i + 1), ring(j + 1, i), ring(j, i + 1)});
            c.insert(c.end(), {ring(j + 1, i), ring(j, i), ring(j, i + 1)});
        }
    for (int i = 0; i < slices; ++i)
        c.insert(c.end(), {bottom, ring(stacks - 1, i), ring(stacks - 1, i + 1)});
    return model;
}

// Sums, over the 26 surrounding grid points that are not inside, each offset direction times a
// weight chosen by how many axes the offset spans. Points beyond the grid count for nothing. The
// sum is not normalised, and it is zero when no neighbour is outside.
CVector EnvelopeNormal(const CEnvGrid& grid, int nx, int ny, int nz, int i, int j, int k) {
    static constexpr double kWeights[4] = {0.0, 1.0, 0.707106781, 0.693361274};
    CVector normal;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c) {
                const int offsets = (a != 0) + (b != 0) + (c != 0);
                if (offsets == 0) continue;
                const int ni = i + a, nj = j + b, nk = k + c;
                if (ni < 0 || nj < 0 || nk < 0 || ni >= nx || nj >= ny || nk >= nz) continue;
                if (grid.At(ni, nj, nk).IsInside()) continue;
                normal = normal + kWeights[offsets] * CVector(a, b, c);
            }
    return normal;
}
