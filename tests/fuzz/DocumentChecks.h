#pragma once
// What the document fuzz target asks of every *.zlm input, shared with the
// tests that run it on the seeds and on damaged documents. A document is
// either refused with a message, leaving an empty molecule, or it loads and
// then:
//   - every record the program shows (critical points, molecular graph, each
//     atom, each surface, each gradient path) prints finite numbers only, and
//     every plot draws at finite page coordinates only;
//   - it saves, loads again, shows the same records and drawings and saves to
//     the same bytes;
//   - once its plots are computed again (bounded: see RecomputePlots) it
//     still draws finite coordinates only, saves, and its reload shows the
//     same again.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CMolecule;

namespace doccheck {

// What a document shows: its records' lines and each plot's drawing as a
// recording canvas writes it, and how many non-finite numbers reached them.
struct SShown {
    std::vector<std::string> Records;
    std::vector<std::vector<std::string>> Drawings;
    int PrintedNonFinite = 0;
    std::vector<int> DrawnNonFinite; // per plot, in list order
};

SShown Show(CMolecule& molecule);

// "" when nothing non-finite was shown, else what was.
std::string NonFiniteFault(const SShown& shown);

// "" when both show the same, else the first difference.
std::string ShownDifference(const SShown& first, const SShown& second);

// Grid counts, levels, chosen points and their paths a recomputation in the
// checks keeps at most: a fuzzed document may ask for a 1000 x 1000 grid
// with thousands of levels, which would take the fuzzer minutes per input.
// Smaller counts are kept as they are, so that a plot's own grid is computed
// whenever it is small, and invalid counts are kept so their refusal runs.
inline constexpr int kMaxRecomputeGrid = 8;
inline constexpr int kMaxRecomputeLevels = 8;
inline constexpr int kMaxRecomputePoints = 4;
inline constexpr int kMaxRecomputePaths = 4;
inline constexpr double kMaxRecomputePathLength = 5.0;
// The path options of the document scale the work of each overlay path as
// much: a point distance of 1e-11 bohr, which the options dialog accepts,
// asks for 1e12 points. The recomputation traces with a point distance and
// accuracies no finer than these.
inline constexpr double kMinRecomputePointDistance = 1e-3;
inline constexpr double kMinRecomputeAccuracy = 1e-10;

// Bounds the path options and every plot that computes as above, and
// computes the plots.
void RecomputePlots(CMolecule& molecule);

struct SResult {
    bool Loaded = false;
    std::string Refusal; // the message of a refused document
    std::string Fault;   // "" when the document passed (or was refused properly)
};

// All of the above on the document in bytes.
SResult CheckDocument(std::span<const std::uint8_t> bytes);

} // namespace doccheck
