// Damaged documents under AddressSanitizer: every truncation is refused, and
// every single flipped bit is either refused, leaving an empty molecule, or read
// into a consistently linked one. Never a crash, a leak or a stray read. The
// seeds of the document fuzz target, and damaged copies of them, pass the
// target's own checks (tests/fuzz/DocumentChecks.h): every seed loads.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fuzz/DocumentChecks.h"
#include "GraphTestUtil.h"
#include "analysis/Atom.h"
#include "analysis/DocumentFile.h"
#include "analysis/Molecule.h"
#include "plots/ContourPlot.h"
#include "plots/MolGraphPlot.h"
#include "plots/SurfacePlot.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const fs::path kSeeds = fs::path(ZELMORA_TEST_DATA).parent_path() / "fuzz" / "corpus" / "document";

std::vector<std::pair<fs::path, Bytes>> Seeds() {
    std::vector<std::pair<fs::path, Bytes>> seeds;
    for (const auto& entry : fs::directory_iterator(kSeeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(entry.path(),
                           Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return seeds;
}

std::vector<std::uint8_t> GraphDocument() {
    CMolecule molecule;
    graphtest::BuildGraph(molecule);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(StoreDocumentBytes(molecule, bytes, error)) << error;
    return bytes;
}

TEST(DocumentFuzz, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> bytes = GraphDocument();
    CMolecule molecule;
    std::string error;
    for (std::size_t n = 0; n < bytes.size() && !HasFailure(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(LoadDocumentBytes(bytes, molecule, error)) << error;
        EXPECT_FALSE(LoadDocumentBytes(std::span(bytes.data(), n), molecule, error));
        EXPECT_FALSE(error.empty());
        graphtest::ExpectEmpty(molecule);
    }
}

TEST(DocumentFuzz, FlippedBitsAreRefusedOrReadConsistently) {
    const std::vector<std::uint8_t> bytes = GraphDocument();
    CMolecule molecule;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < bytes.size() && !HasFailure(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "byte " << i << " bit " << bit);
            std::vector<std::uint8_t> damaged = bytes;
            damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ (1u << bit));
            std::string error;
            if (LoadDocumentBytes(damaged, molecule, error)) {
                graphtest::ExpectConsistentLinks(molecule);
            } else {
                ++refused;
                EXPECT_FALSE(error.empty());
                graphtest::ExpectEmpty(molecule);
            }
        }
    }
    // Tags, counts, numbers and the header are all in there.
    EXPECT_GT(refused, 100u);
}

TEST(DocumentFuzz, EverySeedLoadsAndPassesTheChecks) {
    const auto seeds = Seeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& [path, bytes] : seeds) {
        SCOPED_TRACE(path);
        const doccheck::SResult result = doccheck::CheckDocument(bytes);
        EXPECT_TRUE(result.Loaded) << result.Refusal;
        EXPECT_EQ(result.Fault, "");
    }
}

// One flipped bit in every 17th byte of every seed (the bit walks with the
// byte): refused properly or shown, saved, reloaded and recomputed as the
// fuzz target asks. Every byte would take minutes under the sanitizers; the
// fuzz target walks them all.
TEST(DocumentFuzz, DamagedSeedsPassTheChecks) {
    constexpr std::size_t kStride = 17;
    for (const auto& [path, bytes] : Seeds()) {
        SCOPED_TRACE(path);
        std::size_t loaded = 0;
        for (std::size_t i = 0; i < bytes.size() && !HasFailure(); i += kStride) {
            SCOPED_TRACE(testing::Message() << "byte " << i);
            Bytes damaged = bytes;
            damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ (1u << (i % 8)));
            const doccheck::SResult result = doccheck::CheckDocument(damaged);
            EXPECT_EQ(result.Fault, "");
            loaded += result.Loaded;
        }
        // Most flips land in numbers and texts, which still load.
        EXPECT_GT(loaded, bytes.size() / kStride / 4);
    }
}

// The checks see what the page mapping and the records would hide: a plot
// drawn at infinity, a record of NaN, a drawing that differs.
TEST(DocumentChecks, SeeNonFiniteNumbersAndDifferences) {
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    CMolecule molecule;
    const graphtest::Graph g = graphtest::BuildGraph(molecule);
    molecule.GetPlotList().push_front(std::make_unique<CMolGraphPlot>(&molecule));
    auto contour = std::make_unique<CContourPlot>(&molecule);
    CContourPlot* plot = contour.get();
    molecule.GetPlotList().push_back(std::move(contour));

    const doccheck::SShown clean = doccheck::Show(molecule);
    EXPECT_EQ(doccheck::NonFiniteFault(clean), "");
    EXPECT_EQ(doccheck::ShownDifference(clean, doccheck::Show(molecule)), "");

    const double inf = std::numeric_limits<double>::infinity();
    plot->GetSegments().push_back(
        std::make_unique<CLine>(CVector{inf, 0, 0}, CVector{0, 0, 0}, 0, 0, 0, 0.1));
    const doccheck::SShown atInfinity = doccheck::Show(molecule);
    EXPECT_EQ(doccheck::NonFiniteFault(atInfinity).rfind("plot 1 draws ", 0), 0u)
        << doccheck::NonFiniteFault(atInfinity);
    EXPECT_EQ(doccheck::ShownDifference(clean, atInfinity).rfind("drawing of plot 1", 0), 0u);
    plot->GetSegments().clear();

    g.atomA->m_ResultsA.Method = 1.0;
    g.atomA->m_ResultsA.AbsAccuracy = std::nan("");
    EXPECT_EQ(doccheck::NonFiniteFault(doccheck::Show(molecule)), "a record prints 1 non-finite numbers");
}

} // namespace
