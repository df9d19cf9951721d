// Plot records holding numbers the drawing would overflow on (or turn into
// numbers a document cannot hold): loading refuses them with the plot record's
// message and leave an empty document, the plot counter as for a new one;
// numbers inside the bounds draw and save.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../analysis/ByteWriter.h"
#include "PlotTestUtil.h"
#include "analysis/Atom.h"
#include "analysis/DocumentFile.h"
#include "analysis/Molecule.h"
#include "platform/core/NonFiniteWatch.h"
#include "platform/core/TextRecord.h"
#include "plots/ContourPlot.h"
#include "plots/MolGraphPlot.h"
#include "plots/SurfacePlot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The plot's protected view state, as the plot view and the dialogs set it.
struct PlotAccess : CPlot {
    static CMatrix& Orientation(CPlot& plot) { return plot.*(&PlotAccess::m_Orientation); }
    static double& EyeDistance(CPlot& plot) { return plot.*(&PlotAccess::m_dEyeDistance); }
    static double& ProjectionDistance(CPlot& plot) { return plot.*(&PlotAccess::m_dProjDistance); }
};

// The seed document of the fuzz targets: every plot kind, computed.
class PlotRecordBounds : public testing::Test {
public:
    void SetUp() override {
        const std::filesystem::path seed =
            std::filesystem::path(ZELMORA_TEST_DATA).parent_path() / "fuzz" / "corpus" / "document" / "rich.zlm";
        std::ifstream in(seed, std::ios::binary);
        m_seed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(LoadDocumentBytes(m_seed, m_molecule, error)) << error;
    }

    template <class P> P& Plot() {
        for (const auto& plot : m_molecule.GetPlotList())
            if (auto* p = dynamic_cast<P*>(plot.get())) return *p;
        throw std::logic_error("no such plot");
    }

    Bytes Store() {
        Bytes bytes;
        std::string error;
        EXPECT_TRUE(StoreDocumentBytes(m_molecule, bytes, error)) << error;
        return bytes;
    }

    zel::CScriptedPrompts m_prompts;
    zel::ScopedPromptService m_scoped{m_prompts};
    Bytes m_seed;
    CMolecule m_molecule;
};

TEST_F(PlotRecordBounds, NumbersBeyondTheBoundsAreRefused) {
    constexpr double huge = 1e200;
    struct Case {
        const char* name;
        std::function<void(PlotRecordBounds&)> damage;
    };
    const auto page = [](std::function<void(CPageSetup&)> change) {
        return [=](PlotRecordBounds& t) {
            CPlot& plot = t.Plot<CMolGraphPlot>();
            CPageSetup setup = plot.GetPageSetup();
            change(setup);
            plot.SetPageSetup(setup);
        };
    };
    const auto plane = [](std::function<void(CPlotPlane&)> change) {
        return [=](PlotRecordBounds& t) {
            CPlot& plot = t.Plot<CContourPlot>();
            CPlotPlane p = plot.GetPlane();
            change(p);
            plot.RestorePlane(p);
        };
    };
    const auto reliefPlane = [](std::function<void(CPlotPlane&)> change) {
        return [=](PlotRecordBounds& t) {
            CPlot& plot = t.Plot<CSurfacePlot>();
            CPlotPlane p = plot.GetPlane();
            change(p);
            plot.RestorePlane(p);
        };
    };
    const auto point = [](std::function<void(CSelectedPoint&)> change) {
        return [=](PlotRecordBounds& t) { change(*t.Plot<CContourPlot>().GetSelectedPoints().front()); };
    };
    const auto font = [](int height, int width) {
        return [=](PlotRecordBounds& t) {
            CPlot& plot = t.Plot<CContourPlot>();
            zel::LOGFONT f = plot.GetBaseLogFont();
            f.Height = height;
            f.Width = width;
            plot.SetLogFont(f);
        };
    };
    const Case cases[] = {
        {"relief orientation", [](PlotRecordBounds& t) { PlotAccess::Orientation(t.Plot<CSurfacePlot>()).Column(1).y = huge; }},
        {"relief node",
         [](PlotRecordBounds& t) {
             auto& nodes = const_cast<std::vector<CNode>&>(t.Plot<CSurfacePlot>().GetNodes());
             nodes[3].Position.z = -huge;
         }},
        {"relief node point",
         [](PlotRecordBounds& t) {
             auto& points = const_cast<std::vector<CVector>&>(t.Plot<CSurfacePlot>().GetNodePoints());
             points[0].x = huge;
         }},
        {"eye distance", [](PlotRecordBounds& t) { PlotAccess::EyeDistance(t.Plot<CSurfacePlot>()) = huge; }},
        {"contour plane corner", plane([](CPlotPlane& p) { p.Corner1.x = huge; })},
        {"plane width", plane([](CPlotPlane& p) { p.Width = huge; })},
        // Corners that span no plane in floating point: no normal, or one
        // whose x and y squared vanish, and no view direction.
        {"contour plane tilted by a subnormal amount", plane([](CPlotPlane& p) { p.Corner1.z = 2e-323; })},
        {"contour corners on one line", plane([](CPlotPlane& p) { p.Corner2 = 2.0 * p.Corner1 - p.Corner0; })},
        {"relief corner 0 on corner 1", reliefPlane([](CPlotPlane& p) { p.Corner1 = p.Corner0; })},
        {"relief corners 1e-13 apart", reliefPlane([](CPlotPlane& p) {
             p.Corner1 = p.Corner0 + CVector(1e-13, 0.0, 0.0);
             p.Corner2 = p.Corner0 + CVector(0.0, 1e-13, 0.0);
         })},
        {"left margin", page([](CPageSetup& s) { s.m_dMarginLeft = huge; })},
        {"negative bottom margin", page([](CPageSetup& s) { s.m_dMarginBottom = -1.0; })},
        {"paper width", page([](CPageSetup& s) { s.m_dPaperWidth = 1e9; })},
        {"paper height 0", page([](CPageSetup& s) { s.m_dPaperHeight = 0.0; })},
        {"overlay style", point([](CSelectedPoint& p) { p.m_nOverlayStyle = INT_MAX; })},
        {"molecular-graph path style", point([](CSelectedPoint& p) { p.m_nMolGraphStyle = -1; })},
        {"selected point position", point([](CSelectedPoint& p) { p.m_Position.y = huge; })},
        {"marker size", point([](CSelectedPoint& p) { p.m_dMarkerSize = huge; })},
        {"molecular-graph path width", point([](CSelectedPoint& p) { p.m_dMolGraphWidth = -huge; })},
        {"contour segment",
         [](PlotRecordBounds& t) {
             t.Plot<CContourPlot>().GetSegments().push_back(
                 std::make_unique<CLine>(CVector(), CVector(huge, 0.0, 0.0), 1, 0, 0, 0.5));
         }},
        {"font height", font(INT_MIN, 0)},
        {"font width", font(-500, 1 << 30)},
        {"plot counter", [](PlotRecordBounds&) { g_nPlotCounter = INT_MAX; }},
        {"negative plot counter", [](PlotRecordBounds&) { g_nPlotCounter = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.damage(*this);
        const Bytes damaged = Store();
        ASSERT_NE(damaged, m_seed);

        g_nPlotCounter = 5;
        CMolecule loaded;
        std::string error;
        EXPECT_FALSE(LoadDocumentBytes(damaged, loaded, error));
        EXPECT_EQ(error, "Invalid plot record in file.");
        EXPECT_TRUE(loaded.IsEmpty());
        EXPECT_TRUE(loaded.GetPlotList().empty());
        EXPECT_EQ(g_nPlotCounter, 0); // an empty document's
    }
    CPlot::ResetPlotCounter();
}

// Numbers at the edge of the bounds load; what the drawing then makes of them
// is stored only where finite, so the document still saves and loads.
TEST_F(PlotRecordBounds, DrawingALoadedMapStoresOnlyFiniteNumbers) {
    CSurfacePlot& relief = Plot<CSurfacePlot>();
    auto& nodes = const_cast<std::vector<CNode>&>(relief.GetNodes());
    // Every triangle without area, every point next to the eye: no normals,
    // and a perspective factor beyond any double.
    for (CNode& node : nodes)
        node.Position = {0.0, 0.0, 1e-300};
    PlotAccess::Orientation(relief) = CMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    PlotAccess::EyeDistance(relief) = 1.0000000000000002e-300;
    PlotAccess::ProjectionDistance(relief) = CPlot::kMaxCoordinate;
    // The largest page and font there may be.
    CPageSetup page = relief.GetPageSetup();
    page.m_dPaperWidth = page.m_dPaperHeight = CPlot::kMaxPageLength;
    page.m_dMarginLeft = page.m_dMarginTop = CPlot::kMaxPageLength;
    relief.SetPageSetup(page);
    zel::LOGFONT font = relief.GetBaseLogFont();
    font.Height = -CPlot::kMaxFontSize;
    relief.SetLogFont(font);

    CMolecule loaded;
    std::string error;
    ASSERT_TRUE(LoadDocumentBytes(Store(), loaded, error)) << error;
    for (const auto& plot : loaded.GetPlotList())
        plottest::Draw(*plot);
    Bytes saved;
    ASSERT_TRUE(StoreDocumentBytes(loaded, saved, error)) << error;
    CMolecule again;
    EXPECT_TRUE(LoadDocumentBytes(saved, again, error)) << error;
}

// The envelope grid's origin and points where a field can be found (the
// bound of a plot's coordinates): the views turn and project them, and the
// mesh size is their difference.
TEST_F(PlotRecordBounds, EnvelopePointsBeyondWhereAFieldCanBeAreRefused) {
    const Bytes& good = m_seed;
    const CEnvelop* envelope = m_molecule.GetEnvelope();
    ASSERT_TRUE(envelope && envelope->GetGrid());
    // The counts and the origin come before the points, the points in order.
    const CEnvGrid& grid = *envelope->GetGrid();
    const CVector o = envelope->GetOrigin();
    const Bytes head = analysistest::ByteWriter()
                           .Int(grid.GetCount(0))
                           .Int(grid.GetCount(1))
                           .Int(grid.GetCount(2))
                           .Double(o.x)
                           .Double(o.y)
                           .b;
    const auto start = std::search(good.begin(), good.end(), head.begin(), head.end());
    ASSERT_NE(start, good.end());
    const std::size_t origin = static_cast<std::size_t>(start - good.begin()) + 12;
    const CVector last = grid.At(grid.GetCount(0) - 1, grid.GetCount(1) - 1, grid.GetCount(2) - 1).GetPosition();
    const Bytes lastBytes = analysistest::ByteWriter().Double(last.x).Double(last.y).Double(last.z).b;
    const auto at = std::find_end(good.begin(), good.end(), lastBytes.begin(), lastBytes.end());
    ASSERT_NE(at, good.end());
    const std::size_t lastPoint = static_cast<std::size_t>(at - good.begin());
    for (const auto& [what, where, value] : {std::tuple{"origin", origin, 1e300},
                                              std::tuple{"last point's z", lastPoint + 16, -1.1e15}}) {
        SCOPED_TRACE(what);
        Bytes damaged = good;
        const Bytes number = analysistest::ByteWriter().Double(value).b;
        std::copy(number.begin(), number.end(), damaged.begin() + static_cast<std::ptrdiff_t>(where));
        CMolecule loaded;
        std::string error;
        EXPECT_FALSE(LoadDocumentBytes(damaged, loaded, error));
        EXPECT_EQ(error, "Invalid envelope grid in file.");
        EXPECT_TRUE(loaded.IsEmpty());
        EXPECT_EQ(loaded.GetEnvelope(), nullptr);
    }
}

// An atom's integrated properties beyond 1e100: its record squares and sums
// them, and a damaged 1e200 printed the magnitude of its field as infinite.
// At the bound the records print only finite numbers.
TEST_F(PlotRecordBounds, AtomResultsBeyondWhatTheRecordCanPrintAreRefused) {
    const CAtom& atom = *m_molecule.GetAtomList().front();
    const std::vector<double>& results = atom.m_ResultsA.Results;
    ASSERT_FALSE(results.empty());
    // The largest of them, a number no other field holds.
    const double largest = *std::max_element(results.begin(), results.end(),
                                             [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    ASSERT_NE(largest, 0.0);
    const Bytes stored = analysistest::ByteWriter().Double(largest).b;
    // The atoms follow the wavefunction, which may hold the same number.
    const std::string name = "CAtom";
    const auto atoms = std::search(m_seed.begin(), m_seed.end(), name.begin(), name.end());
    const auto at = std::search(atoms, m_seed.end(), stored.begin(), stored.end());
    ASSERT_NE(at, m_seed.end());
    const auto damaged = [&](double value) {
        Bytes bytes = m_seed;
        const Bytes number = analysistest::ByteWriter().Double(value).b;
        std::copy(number.begin(), number.end(), bytes.begin() + (at - m_seed.begin()));
        return bytes;
    };
    CMolecule refused;
    std::string error;
    EXPECT_FALSE(LoadDocumentBytes(damaged(1e200), refused, error));
    EXPECT_EQ(error, "Invalid atom record in file.");
    EXPECT_TRUE(refused.IsEmpty());

    CMolecule bounded;
    ASSERT_TRUE(LoadDocumentBytes(damaged(-1e100), bounded, error)) << error;
    zel::CNonFiniteWatch watch;
    zel::CTextRecord lines;
    for (const auto& each : bounded.GetAtomList())
        each->WriteRecord(&lines);
    EXPECT_GT(lines.Size(), 0u);
    EXPECT_EQ(watch.Printed(), 0);
}

} // namespace
