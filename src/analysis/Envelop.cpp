// The envelope grid's data: the points, the box of the nuclei, the map flags
// and the document part.

#include "analysis/Envelop.h"
#include "analysis/EnvelopMap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

#include <unistd.h>

#include "analysis/Molecule.h"
#include "platform/core/Canvas.h"
#include "wavefunction/WfnLimits.h"

namespace {

// Total physical memory, found as the page count times the page size from sysconf. When either
// query fails or reports nothing, this gives SIZE_MAX, so the default limit then refuses no grid
// by its size.
std::size_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return SIZE_MAX;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

// This is a function-local static, so the limit starts at physical memory on first use. Being
// atomic, it can be set and read from the user-interface thread and the worker without a data
// race.
std::atomic<std::size_t>& MemoryLimit() {
    static std::atomic<std::size_t> limit{PhysicalMemory()};
    return limit;
}

} // namespace

// --- point ---------------------------------------------------------------------------

void CEnvPoint::CopyFrom(const CEnvPoint& point) {
    m_Position = point.m_Position;
    m_pAtom = point.m_pAtom;
    std::copy(std::begin(point.m_dValues), std::end(point.m_dValues), std::begin(m_dValues));
}

void CEnvPoint::Serialize(zel::CArchive& ar, const CAtomLookup& atoms) {
    if (ar.IsStoring()) {
        ar << m_Position.x << m_Position.y << m_Position.z << (m_pAtom ? m_pAtom->GetNumber() : 0);
        for (double value : m_dValues)
            ar << value;
        return;
    }
    int number = 0;
    ar >> m_Position.x >> m_Position.y >> m_Position.z >> number;
    for (double& value : m_dValues)
        ar >> value;
    // Number 0 never reaches the lookup, so even an atom numbered 0 would not be linked. A number
    // with no entry in the table also leaves the point without an atom.
    const auto it = number == 0 ? atoms.end() : atoms.find(number);
    m_pAtom = it == atoms.end() ? nullptr : it->second;
}

// --- grid ----------------------------------------------------------------------------

namespace {

// Revisions of all grids (grids are made and marked on the worker too).
std::uint64_t NextGridRevision() {
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the value before the increment, so the first revision is 1 and 0 is never
    // handed out. The atomic increment keeps revisions distinct across threads.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

CEnvGrid::CEnvGrid(int nx, int ny, int nz, Points points) : m_n{nx, ny, nz}, m_nRevision(NextGridRevision()) {
    // The count is computed in size_t, so the product of three ints is not formed in int.
    const std::size_t count =
        static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    // Room only: a load of millions of points would otherwise write the
    // whole grid once before it reads a point, with nothing to show for it.
    if (points == Points::Appended)
        m_Points.reserve(count);
    else
        m_Points.resize(count);
}

void CEnvGrid::MarkChanged() {
    m_nRevision = NextGridRevision();
}

double CEnvGrid::GetMesh() const {
    // The axis with the fastest-running index (z) is tried first, then y, then x. For example,
    // with a mesh of 0.5, point (0, 0, 1) lies 0.5 above (0, 0, 0) in z, giving 0.5.
    if (m_n[2] > 1) return At(0, 0, 1).GetPosition().z - At(0, 0, 0).GetPosition().z;
    if (m_n[1] > 1) return At(0, 1, 0).GetPosition().y - At(0, 0, 0).GetPosition().y;
    if (m_n[0] > 1) return At(1, 0, 0).GetPosition().x - At(0, 0, 0).GetPosition().x;
    return 0.0;
}

// --- envelope ------------------------------------------------------------------------

CMolecule* CEnvelop::GetMolecule() const {
    return m_pMolecule ? m_pMolecule : g_pMolecule;
}

void CEnvelop::ComputeBox() {
    CMolecule* molecule = GetMolecule();
    // Without a molecule or atoms, only the counts change, to 0; the origin keeps its previous
    // value.
    if (!molecule || molecule->GetAtomList().empty()) {
        SetCounts(0, 0, 0);
        return;
    }
    CVector low(1000, 1000, 1000), high(-1000, -1000, -1000);
    for (const auto& atom : molecule->GetAtomList()) {
        atom->ComputeNearestCritDistance();
        const CVector p = atom->GetPosition();
        low = CVector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = CVector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const double lows[3] = {low.x, low.y, low.z};
    const double highs[3] = {high.x, high.y, high.z};
    double origin[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Worked example: atoms with x from -1.2 to 2.5 give an origin of floor(-4.2) = -5 and an
        // upper bound of ceil(5.5) = 6. The count is then 6 - (-5) + 1 = 12 points.
        origin[axis] = std::floor(lows[axis] - 3.0);
        const double upper = std::ceil(highs[axis] + 3.0);
        // Nuclei far out give a count beyond int: the largest int (which no
        // grid allocates) rather than an undefined cast.
        m_n[axis] = zel::TruncToInt(upper - origin[axis] + 1.0);
    }
    m_Origin = CVector(origin[0], origin[1], origin[2]);
}

void CEnvelop::SetMemoryLimit(std::size_t bytes) {
    // A limit of 0 restores the physical-memory default rather than refusing every grid.
    MemoryLimit().store(bytes == 0 ? PhysicalMemory() : bytes);
}

std::size_t CEnvelop::GetMemoryLimit() {
    return MemoryLimit().load();
}

std::unique_ptr<CEnvGrid> CEnvelop::NewGrid(int nx, int ny, int nz, std::size_t kept,
                                            CEnvGrid::Points points) {
    if (nx < 1 || ny < 1 || nz < 1) return nullptr;
    // In doubles: the product of three ints overflows any integer type we have.
    const double bytes = static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz) *
                             static_cast<double>(sizeof(CEnvPoint)) +
                         static_cast<double>(kept);
    // Only the limit is consulted, not free memory, so the allocation below can still fail.
    if (bytes > static_cast<double>(GetMemoryLimit())) return nullptr;
    // Both bad_alloc and length_error (a count beyond vector's max_size) end as null, giving
    // callers a single failure result.
    try {
        return std::make_unique<CEnvGrid>(nx, ny, nz, points);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void CEnvelop::SwapIn(std::unique_ptr<CEnvGrid> grid) {
    // The counts are taken from the grid, so GetCount agrees with the installed grid. The previous
    // grid is destroyed only when its last shared owner, such as a view's scene, releases it.
    for (int axis = 0; axis < 3; ++axis)
        m_n[axis] = grid->GetCount(axis);
    m_pGrid = std::shared_ptr<CEnvGrid>(std::move(grid));
}

void CEnvelop::FreeGrid() {
    m_pGrid.reset();
    SetCounts(0, 0, 0);
}

void CEnvelop::UpdateMap() {
    CMolecule* molecule = GetMolecule();
    // Without a grid or a molecule, neither the flags nor the revision change.
    if (!m_pGrid || !molecule) return;
    UpdateMap(*m_pGrid, molecule->GetFieldIndex(), molecule->GetEnvMapOptions());
}

void CEnvelop::UpdateMap(CEnvGrid& grid, int field, const CEnvMapOptions& options) {
    // The flags are built in a separate vector and then written in one pass; that pass also gives
    // the grid a new revision.
    ApplyEnvelopeMapFlags(grid, ComputeEnvelopeMapFlags(grid, field, options));
}

CEnvMapFlags::CEnvMapFlags(int nx, int ny, int nz, int field, const CEnvMapOptions& options)
    : m_n{nx, ny, nz}, m_nField(field), m_Options(options),
      m_Flags(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz)) {}

// This uses the same layout as CEnvGrid, so flag n matches the nth point of an i, j, k walk with k
// fastest.
std::size_t CEnvMapFlags::Index(int i, int j, int k) const {
    return CEnvGrid::PointIndex(m_n, i, j, k);
}

void CEnvMapFlags::AddSlab(const CEnvGrid& grid, int i) {
    const auto& selected = m_Options.Atoms;
    for (int j = 0; j < m_n[1]; ++j)
        for (int k = 0; k < m_n[2]; ++k) {
            const CEnvPoint& point = grid.At(i, j, k);
            const double v = point.GetValue(m_nField);
            bool inside = false;
            // Both ends of the range count as inside. When atoms are selected, a point with no
            // atom is never inside.
            if (m_Options.MinValue <= v && v <= m_Options.MaxValue) {
                inside = selected.empty() ||
                         (point.GetAtom() &&
                          std::find(selected.begin(), selected.end(), point.GetAtom()) != selected.end());
            }
            if (inside) m_Flags[Index(i, j, k)] = kMapInside;
        }
    // Slab i-1 can get its surface only now, since its neighbours on the i side have just been
    // marked. AddSlab must therefore be called for i = 0, 1, 2 and so on, in order.
    if (i > 0) DeriveSurface(i - 1);
}

std::vector<std::uint8_t> CEnvMapFlags::Finish() {
    // The last slab has no following slab, so its surface is derived here. The flags are moved
    // out, leaving this map without them.
    if (m_n[0] > 0) DeriveSurface(m_n[0] - 1);
    return std::move(m_Flags);
}

// An inside point is on the surface when any of its up to 26 existing neighbours is outside.
// Positions beyond the grid do not count, so an inside point on the boundary whose existing
// neighbours are all inside is not surface.
void CEnvMapFlags::DeriveSurface(int i) {
    const auto exists = [this](int a, int b, int c) {
        return a >= 0 && b >= 0 && c >= 0 && a < m_n[0] && b < m_n[1] && c < m_n[2];
    };
    for (int j = 0; j < m_n[1]; ++j)
        for (int k = 0; k < m_n[2]; ++k) {
            std::uint8_t& flag = m_Flags[Index(i, j, k)];
            // Setting surface bits never touches inside bits, so the order in which points of the
            // slab are visited does not change the result.
            if (!(flag & kMapInside)) continue;
            bool surface = false;
            for (int a = -1; a <= 1 && !surface; ++a)
                for (int b = -1; b <= 1 && !surface; ++b)
                    for (int c = -1; c <= 1 && !surface; ++c)
                        if ((a || b || c) && exists(i + a, j + b, k + c) &&
                            !(m_Flags[Index(i + a, j + b, k + c)] & kMapInside))
                            surface = true;
            if (surface) flag |= kMapSurface;
        }
}

std::vector<std::uint8_t> ComputeEnvelopeMapFlags(const CEnvGrid& grid, int field,
                                                  const CEnvMapOptions& options,
                                                  const std::function<void(int percent)>& progress) {
    const int nx = grid.GetCount(0);
    CEnvMapFlags map(nx, grid.GetCount(1), grid.GetCount(2), field, options);
    // Starting from -1 lets the first 0 through, and repeats are dropped. For example, with nx =
    // 300, slabs 0, 1 and 2 all give 0, which is reported once.
    int told = -1;
    const auto tell = [&](int percent) {
        if (!progress || percent <= told) return;
        told = percent;
        progress(percent);
    };
    for (int i = 0; i < nx; ++i) {
        map.AddSlab(grid, i);
        // The surface of slab i comes with the next slab.
        tell(static_cast<int>(100.0 * i / nx));
    }
    std::vector<std::uint8_t> flags = map.Finish();
    tell(100);
    return flags;
}

void ApplyEnvelopeMapFlags(CEnvGrid& grid, const std::vector<std::uint8_t>& flags) {
    const int nx = grid.GetCount(0), ny = grid.GetCount(1), nz = grid.GetCount(2);
    // A flag vector of a different size leaves the points and the revision unchanged.
    if (flags.size() != static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz))
        return;
    std::size_t n = 0;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                CEnvPoint& point = grid.At(i, j, k);
                // Every point is written, so an earlier inside or surface flag is cleared where
                // the new map has none.
                point.SetInside(flags[n] & kMapInside ? 1 : 0);
                point.SetOnSurface(flags[n] & kMapSurface ? 1 : 0);
                ++n;
            }
    // This gives the grid a new revision, so a drawing made from its earlier flags can tell it is
    // out of date.
    grid.MarkChanged();
}

void CEnvelop::Serialize(zel::CArchive& ar) {
    using Cause = zel::CArchiveException::Cause;
    CEnvPoint::CAtomLookup atoms;
    if (CMolecule* molecule = GetMolecule()) {
        // The first atom of a number wins.
        for (const auto& atom : molecule->GetAtomList())
            atoms.emplace(atom->GetNumber(), atom.get());
    }
    if (ar.IsStoring()) {
        const CEnvGrid* grid = m_pGrid.get();
        const int counts[3] = {grid ? grid->GetCount(0) : 0, grid ? grid->GetCount(1) : 0,
                               grid ? grid->GetCount(2) : 0};
        ar << counts[0] << counts[1] << counts[2] << m_Origin.x << m_Origin.y << m_Origin.z << m_dThreshold
           << m_dMaxDistance;
        // Without a grid, the counts are stored as 0 and no point records follow.
        if (!m_pGrid) return;
        for (int i = 0; i < counts[0]; ++i)
            for (int j = 0; j < counts[1]; ++j)
                for (int k = 0; k < counts[2]; ++k)
                    m_pGrid->At(i, j, k).Serialize(ar, atoms);
        return;
    }

    int n[3] = {};
    ar >> n[0] >> n[1] >> n[2];
    CVector origin;
    double threshold = 0.0, maxDistance = 0.0;
    ar >> origin.x >> origin.y >> origin.z >> threshold >> maxDistance;
    // Every count at least 1, and points the rest of the data can hold (in
    // doubles: the product may overflow any integer).
    const double points = static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]);
    // For example, counts of 10 x 10 x 10 need 1000 records of 68 bytes, that is 68,000 bytes.
    // With less data remaining, the load is refused before anything is allocated.
    if (n[0] < 1 || n[1] < 1 || n[2] < 1 ||
        points > static_cast<double>(ar.Remaining() / CEnvPoint::kRecordBytes))
        throw zel::CArchiveException(Cause::BadCount, kBadGrid);
    // With kept at 0, only the new grid's own points are measured against the limit. Appended
    // reserves the points without constructing them.
    std::unique_ptr<CEnvGrid> grid = NewGrid(n[0], n[1], n[2], 0, CEnvGrid::Points::Appended);
    if (!grid) throw zel::CArchiveException(Cause::TooLarge, kNoMemory);
    // Positions where a field can be found (see CWfnLimits): the views turn
    // and project them, and the mesh is their difference.
    const auto inside = [](CVector p) { return CWfnLimits::IsPoint(p.x, p.y, p.z); };
    if (!inside(origin)) throw zel::CArchiveException(Cause::BadValue, kBadGrid);
    // The map comes slab by slab with the points, so that the progress of
    // reading them covers it too.
    CMolecule* molecule = GetMolecule();
    std::optional<CEnvMapFlags> map;
    // Without a molecule, no map is built and every point's flags stay 0.
    if (molecule) map.emplace(n[0], n[1], n[2], molecule->GetFieldIndex(), molecule->GetEnvMapOptions());
    for (int i = 0; i < n[0]; ++i) {
        for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k) {
                CEnvPoint point;
                point.Serialize(ar, atoms);
                if (!inside(point.GetPosition())) throw zel::CArchiveException(Cause::BadValue, kBadGrid);
                grid->Append(point);
            }
        // By this point slab i's points have all been appended, so At can reach every point that
        // AddSlab reads.
        if (map) map->AddSlab(*grid, i);
    }
    if (map) ApplyEnvelopeMapFlags(*grid, map->Finish());
    // These members are set only after every point has been read. A throw anywhere above therefore
    // leaves the origin, threshold, distance, counts and grid as they were.
    m_Origin = origin;
    m_dThreshold = threshold;
    m_dMaxDistance = maxDistance;
    SwapIn(std::move(grid));
}
