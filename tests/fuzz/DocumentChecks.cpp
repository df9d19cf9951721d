/*
 * Loads a document from bytes, shows it, saves it, reloads it and compares the two. It then
 * recomputes its plots under bounds and runs the save-and-reload comparison again. Show collects
 * every record line and each plot's recorded drawing while watches count non-finite numbers;
 * NonFiniteFault and ShownDifference turn these snapshots into the first fault text. Check stops
 * at the first fault, and an empty string means the document passed. CheckDocument installs
 * scripted prompts and resets the global plot counter before and after each check, so every input
 * starts from the same state.
 */
#include "DocumentChecks.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <string>

#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/DocumentFile.h"
#include "analysis/GradPath.h"
#include "analysis/Molecule.h"
#include "analysis/Plot.h"
#include "numerics/Options.h"
#include "platform/core/NonFiniteWatch.h"
#include "platform/core/Prompt.h"
#include "platform/core/RecordingCanvas.h"
#include "platform/core/TextRecord.h"
#include "plots/ContourPlot.h"
#include "plots/SurfacePlot.h"

namespace doccheck {

namespace {

// Every record the program shows of a document: the record view's lists, each
// atom and surface, and the description of each gradient path.
void ShowRecords(CMolecule& molecule, std::vector<std::string>& out) {
    // All records go into one CTextRecord in a fixed order (critical points, molecular graph,
    // atoms, then for each critical point its surface and paths), so two documents can be compared
    // line by line.
    zel::CTextRecord lines;
    molecule.WriteCritPointRecord(&lines);
    molecule.WriteMolGraphRecord(&lines);
    for (const auto& atom : molecule.GetAtomList())
        atom->WriteRecord(&lines);
    // The critical-point lists are visited in the fixed order -3, -1, 1, 3; only CBondPoint
    // entries write a surface report, found by dynamic_cast.
    for (const int type : {-3, -1, 1, 3})
        for (const auto& point : *molecule.GetList(type)) {
            if (const auto* bond = dynamic_cast<const CBondPoint*>(point.get()))
                bond->WriteSurfaceReport(lines);
            for (const CGradPath* path : molecule.OrderedPathList(*point, true))
                path->WriteReport(lines, true);
        }
    out = lines.Lines();
}

// Erases everything after the first count elements; a list with count or fewer entries is left as
// it is.
template <class T> void KeepFirst(std::list<T>& list, std::size_t count) {
    if (list.size() > count)
        list.erase(std::next(list.begin(), static_cast<std::ptrdiff_t>(count)), list.end());
}

int AtMost(int value, int bound) {
    return std::min(value, bound);
}

// Caps each dimension on its own and only downward, so a 5 x 100 grid becomes 5 x 8 and a negative
// count reaches Compute unchanged; other plot types are left alone.
void BoundForRecompute(CPlot& plot) {
    if (auto* contour = dynamic_cast<CContourPlot*>(&plot)) {
        contour->SetRows(AtMost(contour->GetRows(), kMaxRecomputeGrid));
        contour->SetColumns(AtMost(contour->GetColumns(), kMaxRecomputeGrid));
        KeepFirst(contour->GetLevels(), kMaxRecomputeLevels);
        KeepFirst(contour->GetSelectedPoints(), kMaxRecomputePoints);
        // The loop runs after KeepFirst, so only the points that were kept have their path count
        // and length capped.
        for (const auto& point : contour->GetSelectedPoints()) {
            point->m_nPathCount = AtMost(point->m_nPathCount, kMaxRecomputePaths);
            point->m_dMaxPathLength = std::min(point->m_dMaxPathLength, kMaxRecomputePathLength);
        }
    } else if (auto* relief = dynamic_cast<CSurfacePlot*>(&plot)) {
        int m = 0;
        int n = 0;
        relief->GetGrid(&m, &n);
        relief->SetGrid(AtMost(m, kMaxRecomputeGrid), AtMost(n, kMaxRecomputeGrid));
    }
}

} // namespace

SShown Show(CMolecule& molecule) {
    SShown shown;
    {
        // The record watch closes before any plot is drawn, and each plot gets a fresh watch, so
        // the counts are kept apart.
        zel::CNonFiniteWatch watch;
        ShowRecords(molecule, shown.Records);
        shown.PrintedNonFinite = watch.Printed();
    }
    for (const auto& plot : molecule.GetPlotList()) {
        zel::CNonFiniteWatch watch;
        // Each plot is made current before Draw; the current plot is cleared after the loop, so
        // the molecule is left with none whether or not it has plots.
        molecule.SetCurrentPlot(plot.get());
        zel::CRecordingCanvas dc;
        plot->Draw(dc);
        shown.Drawings.push_back(dc.Records());
        // A label printed with the drawing counts as drawn.
        shown.DrawnNonFinite.push_back(watch.Truncated() + watch.Printed());
    }
    molecule.SetCurrentPlot(nullptr);
    return shown;
}

// Record counts are checked before plots, and only the first faulty plot is named, by its index in
// the plot list.
std::string NonFiniteFault(const SShown& shown) {
    if (shown.PrintedNonFinite > 0)
        return "a record prints " + std::to_string(shown.PrintedNonFinite) + " non-finite numbers";
    for (std::size_t i = 0; i < shown.DrawnNonFinite.size(); ++i)
        if (shown.DrawnNonFinite[i] > 0)
            return "plot " + std::to_string(i) + " draws " + std::to_string(shown.DrawnNonFinite[i]) +
                   " non-finite coordinates";
    return "";
}

// The lambda compares lines up to the shorter length and reports the first differing index, then
// any length mismatch. Records come before the plot count, and drawings are compared in order, so
// the message names the earliest difference.
std::string ShownDifference(const SShown& first, const SShown& second) {
    auto lines = [](const std::vector<std::string>& a, const std::vector<std::string>& b,
                    const std::string& what) -> std::string {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return what + " line " + std::to_string(i) + ": '" + a[i] + "' then '" + b[i] + "'";
        if (a.size() != b.size())
            return what + ": " + std::to_string(a.size()) + " lines then " + std::to_string(b.size());
        return "";
    };
    if (std::string d = lines(first.Records, second.Records, "records"); !d.empty()) return d;
    if (first.Drawings.size() != second.Drawings.size())
        return std::to_string(first.Drawings.size()) + " plots then " +
               std::to_string(second.Drawings.size());
    for (std::size_t i = 0; i < first.Drawings.size(); ++i)
        if (std::string d =
                lines(first.Drawings[i], second.Drawings[i], "drawing of plot " + std::to_string(i));
            !d.empty())
            return d;
    return "";
}

// std::max makes the options no finer than the minimums, changing the document's own options,
// which are saved with it later; plots without a compute title are skipped.
void RecomputePlots(CMolecule& molecule) {
    CDEOptions& paths = molecule.GetDEOptions();
    for (CDoubleOption* option : {&paths.AbsAccuracy, &paths.RelAccuracy})
        option->Current = std::max(option->Current, kMinRecomputeAccuracy);
    paths.PointDistance.Current = std::max(paths.PointDistance.Current, kMinRecomputePointDistance);
    for (const auto& plot : molecule.GetPlotList()) {
        if (plot->GetComputeTitle() == nullptr) continue;
        BoundForRecompute(*plot);
        // As the program computes a plot before drawing it.
        plot->SetRecompute(0);
        plot->SetBusy(1);
        {
            // The job scope spans only Compute; the busy flag is cleared after the scope ends.
            const CMolecule::CJobScope running(molecule);
            plot->Compute();
        }
        plot->SetBusy(0);
    }
}

namespace {

// Loaded and Refusal are set before any fault is returned; a refused document passes only with a
// message, an empty molecule and g_nPlotCounter at zero.
std::string Check(std::span<const std::uint8_t> bytes, SResult& result) {
    CMolecule molecule;
    std::string error;
    result.Loaded = LoadDocumentBytes(bytes, molecule, error);
    if (!result.Loaded) {
        result.Refusal = error;
        if (error.empty()) return "refused without a message";
        if (!molecule.IsEmpty()) return "refused but half loaded: " + error;
        if (g_nPlotCounter != 0) return "refused but the plot counter is not an empty document's";
        return "";
    }
    const SShown shown = Show(molecule);
    if (std::string fault = NonFiniteFault(shown); !fault.empty()) return "loaded: " + fault;

    // Bytes saved from the first load must reload and show the same, and saving that reload must
    // give identical bytes.
    std::vector<std::uint8_t> first;
    if (!StoreDocumentBytes(molecule, first, error)) return "loaded and shown but cannot be saved: " + error;
    CMolecule again;
    if (!LoadDocumentBytes(first, again, error)) return "saved but cannot be loaded again: " + error;
    const SShown reshown = Show(again);
    if (std::string d = ShownDifference(shown, reshown); !d.empty())
        return "the reload shows other things: " + d;
    std::vector<std::uint8_t> second;
    if (!StoreDocumentBytes(again, second, error)) return "reloaded but cannot be saved: " + error;
    if (first != second) return "saving the reloaded document gives other bytes";

    // The reload is the copy whose plots are computed again.
    RecomputePlots(again);
    const SShown computed = Show(again);
    if (std::string fault = NonFiniteFault(computed); !fault.empty()) return "recomputed: " + fault;
    // The recomputed copy is saved and reloaded once more, but only what it shows is compared, not
    // its bytes.
    std::vector<std::uint8_t> third;
    if (!StoreDocumentBytes(again, third, error)) return "recomputed but cannot be saved: " + error;
    CMolecule reloaded;
    if (!LoadDocumentBytes(third, reloaded, error))
        return "recomputed and saved but cannot be loaded: " + error;
    if (std::string d = ShownDifference(computed, Show(reloaded)); !d.empty())
        return "the recomputed document's reload shows other things: " + d;
    return "";
}

} // namespace

SResult CheckDocument(std::span<const std::uint8_t> bytes) {
    // The scripted prompts stay installed until Check has returned, so they cover every load, draw
    // and computation and the destruction of Check's molecules.
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    // The reset before makes plot numbering independent of earlier inputs; the reset after leaves
    // the counter at its start for the next input or test.
    CPlot::ResetPlotCounter();
    SResult result;
    result.Fault = Check(bytes, result);
    CPlot::ResetPlotCounter();
    return result;
}

} // namespace doccheck
