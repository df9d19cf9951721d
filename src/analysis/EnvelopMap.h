#pragma once
// The two steps of CEnvelop::UpdateMap apart, so that the slow one can run on
// the worker while the three-dimensional view draws the grid: the flags of
// every point are derived without changing the grid, then set, which is quick.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CEnvGrid;
struct CEnvMapOptions;

inline constexpr std::uint8_t kMapInside = 1;
inline constexpr std::uint8_t kMapSurface = 2;

// The map's flags derived slab by slab (the points of one first index i), so
// that a load derives them as its points come in and a job can tell how far
// it has got: a slab's inside flags need its own points, its surface flags
// the inside flags of the slabs on either side. The options must outlive it.
class CEnvMapFlags {
public:
    CEnvMapFlags(int nx, int ny, int nz, int field, const CEnvMapOptions& options);
    // The grid holds the points of slabs 0 to i, and slabs 0 to i - 1 have
    // been added: the inside flags of slab i, the surface flags of slab i - 1.
    void AddSlab(const CEnvGrid& grid, int i);
    // After the last slab: the surface flags of the last slab, then the flags
    // of every point (kMapInside, kMapSurface), i outermost, k innermost.
    std::vector<std::uint8_t> Finish();

private:
    std::size_t Index(int i, int j, int k) const;
    void DeriveSurface(int i);

    int m_n[3];
    int m_nField;
    const CEnvMapOptions& m_Options;
    std::vector<std::uint8_t> m_Flags;
};

// The map's flags of every point of the grid for the field and options
// (kMapInside, kMapSurface); i outermost, k innermost. progress(percent) is
// told each time the per cent of the slabs done grows, and 100 at the end.
std::vector<std::uint8_t> ComputeEnvelopeMapFlags(const CEnvGrid& grid, int field,
                                                  const CEnvMapOptions& options,
                                                  const std::function<void(int percent)>& progress = {});
// Sets the flags on the grid's points; flags of another grid's size are ignored.
void ApplyEnvelopeMapFlags(CEnvGrid& grid, const std::vector<std::uint8_t>& flags);
