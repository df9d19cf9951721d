/*
 * Traces molecular-graph gradient paths from the molecule's critical-point lists and turns the
 * paths into text: log records, summary strings and list entries. CalcPointPaths serves both bond
 * paths (uphill from the (3,-1) list) and ring-cage paths (downhill from the (3,+1) list), and
 * drops any path that reached no critical point. CalcRingBondPaths traces uphill from the (3,+1)
 * points; it resets the global g_nRingPathCount first and reports its value afterwards as the
 * number of computed paths. Each job handles only points of the molecule's current field, stops
 * when cancelled and ends at the first path too long for memory. MolGraphEntries and
 * WriteMolGraphRecord list the same three groups in the same order: bond paths, ring-to-cage
 * paths, then ring paths in the graph.
 */
#include "analysis/MolecularGraph.h"

#include "analysis/Molecule.h"
#include "analysis/PathTracer.h"
#include "platform/core/Format.h"

#include <algorithm>
#include <array>
#include <vector>

// Set to 0 at the start of CalcRingBondPaths and read at its end as SRingBondCounts::Probes.
int g_nRingPathCount = 0;

namespace {

std::string Position(const char* format, CVector p) {
    return zel::Sprintf(format, p.x, p.y, p.z);
}

const char* kPos = "(%8.4lf,%8.4lf,%8.4lf)";

// The atom label of a (3,-3) point in parentheses. It is empty for a null point, for any other
// type, or for a maximum without an atom.
std::string AtomSuffix(const CCritPoint* point) {
    if (point == nullptr || point->GetType() != -3) return "";
    // The static_cast relies on type -3 meaning the point is a CMaxPoint, as CMaxPoint is used
    // elsewhere in this code.
    const CAtom* atom = static_cast<const CMaxPoint*>(point)->GetAtom();
    return atom ? "(" + atom->GetLabel() + ")" : "";
}

// Bond paths and ring-cage paths: the same loop over one list.
SPathCounts CalcPointPaths(CMolecule& molecule, zel::CTextRecord& log, ISearchProgress& progress,
                           bool bonds) {
    // GetList takes a critical-point type: -1 gives the (3,-1) points and 1 the (3,+1) points.
    const CMolecule::CCritPointList& list = *molecule.GetList(bonds ? -1 : 1);
    log.Clear();
    SPathCounts counts;
    const int n = static_cast<int>(list.size());
    for (const auto& point : list) {
        if (progress.IsCancelled()) break;
        // A point of another field adds no trials but still counts in n, so progress then stops
        // short of 100.
        if (point->GetFieldIndex() != molecule.GetFieldIndex()) continue;
        const CVector p = point->GetPosition();
        progress.SetStatus(bonds ? Position("uphill from (%0.2lf, %0.2lf, %0.2lf)", p)
                                 : Position("downhill from ring (%0.2lf, %0.2lf, %0.2lf)", p));
        // Each point counts as two trials whatever the trace returns, and Traced counts the paths
        // kept. With n = 4 and all four traced, progress reaches 50 * 8 / 4 = 100.
        counts.Trials += 2;
        const int made = bonds ? static_cast<CBondPoint*>(point.get())->TraceBondPaths()
                               : static_cast<CRingPoint*>(point.get())->TraceCagePaths();
        // A reference to the live list. Deleting a path removes it from this same list, so the
        // open paths are collected first and deleted in a second loop, not while this loop
        // iterates.
        const CPathList& paths = point->GetPathList(bonds);
        if (made != 0) {
            // Only the paths that reached a critical point are calculated and
            // kept; one that ran out somewhere is a failed trial and leaves the
            // graph again, so that the summary, the list and the record agree.
            std::vector<CGradPath*> open;
            for (CGradPath* path : paths) {
                // A bond path traced uphill is complete when it has an upper end, and a cage path
                // traced downhill when it has a lower end.
                if ((bonds ? path->GetEndPoint() : path->GetLowerPoint()) != nullptr)
                    ++counts.Traced;
                else
                    open.push_back(path);
            }
            for (CGradPath* path : open) {
                // The record is written before delete, because WriteReport reads the path's ends
                // and points.
                path->WriteReport(log, false);
                log.Add("   Gradient path reached no critical point and is not kept.");
                log.Add(" ");
                delete path; // leaves its start point's list
            }
        }
        // Only the kept paths are left in the list; when made is 0 nothing was deleted, and every
        // listed path is recorded.
        for (const CGradPath* path : paths)
            path->WriteReport(log, false);
        // A negative result is the too-long case. The kept paths of this point are already in the
        // log, ahead of the failure message.
        if (made < 0) {
            // A path too long for the memory ends the job: the next would
            // most likely be as long.
            counts.Failure = PathTooLongMessage();
            log.Add("   " + counts.Failure);
            log.Add(" ");
            break;
        }
        progress.SetProgress(static_cast<int>(50.0 * counts.Trials / n + 0.5));
    }
    return counts;
}

} // namespace

std::string PathSummary(const SPathCounts& counts) {
    return zel::Sprintf("Calculated %d Paths, %d trials failed", counts.Traced, counts.Failed());
}

std::string RingBondSummary(const SRingBondCounts& counts) {
    // A job that computed no path is reported as having no (3,+1) points.
    if (counts.Probes == 0) return "No (3,+1) critical points available!";
    return zel::Sprintf("Calculated %d paths connecting (3,-1) and (3,+1) critical points, total number "
                        "of computed gradient paths: %d",
                        counts.Found, counts.Probes);
}

SPathCounts CalcBondPaths(CMolecule& molecule, zel::CTextRecord& log, ISearchProgress& progress) {
    return CalcPointPaths(molecule, log, progress, true);
}

SPathCounts CalcRingCagePaths(CMolecule& molecule, zel::CTextRecord& log, ISearchProgress& progress) {
    return CalcPointPaths(molecule, log, progress, false);
}

SRingBondCounts CalcRingBondPaths(CMolecule& molecule, zel::CTextRecord& log, ISearchProgress& progress) {
    const CMolecule::CCritPointList& list = *molecule.GetList(1);
    log.Clear();
    g_nRingPathCount = 0;
    SRingBondCounts counts;
    const int n = static_cast<int>(list.size());
    int seen = 0;
    for (const auto& point : list) {
        if (progress.IsCancelled()) break;
        ++seen;
        // seen counts every point, skipped ones too, so 100 * seen / n reaches 100 at the end of
        // the list.
        if (point->GetFieldIndex() != molecule.GetFieldIndex()) continue;
        bool done = false;
        // A ring that already has an ascending path in the graph is skipped, so running the job
        // again does not trace that ring a second time.
        for (const CGradPath* path : point->GetPathList(true))
            if (path->IsInMolGraph()) done = true;
        if (done) continue;
        progress.SetStatus(Position("uphill from ring (%0.2lf, %0.2lf, %0.2lf)", point->GetPosition()));
        const int found = static_cast<CRingPoint*>(point.get())->TraceRingPaths();
        // A negative result adds nothing to Found.
        if (found > 0) counts.Found += found;
        for (const CGradPath* path : point->GetPathList(true))
            if (path->IsInMolGraph()) path->WriteReport(log, false);
        if (found < 0) {
            counts.Failure = PathTooLongMessage();
            log.Add("   " + counts.Failure);
            log.Add(" ");
            break;
        }
        progress.SetProgress(static_cast<int>(100.0 * seen / n + 0.5));
    }
    // Read after the loop, so a cancelled or failed job still reports the paths counted so far.
    counts.Probes = g_nRingPathCount;
    return counts;
}

std::vector<SMolGraphEntry> MolGraphEntries(const CMolecule& molecule) {
    std::vector<SMolGraphEntry> entries;
    const int field = molecule.GetFieldIndex();
    for (const auto& bond : *molecule.GetList(-1)) {
        if (bond->GetFieldIndex() != field) continue;
        for (CGradPath* path : bond->GetPathList(true)) {
            const CCritPoint* upper = path->GetEndPoint();
            std::string text;
            // Bond paths from a maximum get the atom label. Without an upper end the path's front
            // is shown: for a path traced uphill that found no upper end, that is its last traced
            // point.
            if (upper && upper->GetType() == -3)
                text = Position("(3,-3) to (3,-1) : (%8.4lf,%8.4lf,%8.4lf)", upper->GetPosition()) +
                       AtomSuffix(upper);
            else if (upper)
                text = Position("unknown to (3,-1): (%8.4lf,%8.4lf,%8.4lf)", upper->GetPosition());
            else
                text = Position("unknown to (3,-1): (%8.4lf,%8.4lf,%8.4lf)",
                                path->GetPointList().empty() ? bond->GetPosition()
                                                             : path->GetPointList().front());
            text += Position(" --> (%8.4lf,%8.4lf,%8.4lf)", bond->GetPosition());
            entries.push_back({text, path});
        }
    }
    for (const auto& ring : *molecule.GetList(1)) {
        if (ring->GetFieldIndex() != field) continue;
        for (CGradPath* path : ring->GetPathList(false)) {
            const CCritPoint* lower = path->GetLowerPoint();
            std::string text;
            if (lower)
                text = "(3,+1) to (3,+3) : " + Position(kPos, ring->GetPosition()) + " --> " +
                       Position(kPos, lower->GetPosition());
            else
                text = "(3,+1) to unknown: " + Position(kPos, ring->GetPosition()) + " --> " +
                       Position(kPos, path->GetPointList().empty() ? ring->GetPosition()
                                                                   : path->GetPointList().back());
            entries.push_back({text, path});
        }
    }
    for (const auto& ring : *molecule.GetList(1)) {
        if (ring->GetFieldIndex() != field) continue;
        for (CGradPath* path : ring->GetPathList(true)) {
            // Unlike the first two groups, only graph members are listed here.
            if (!path->IsInMolGraph()) continue;
            const CCritPoint* upper = path->GetEndPoint();
            std::string text;
            // A missing upper end is shown at the origin.
            const CVector u = upper ? upper->GetPosition() : CVector(0.0, 0.0, 0.0);
            if (upper && upper->GetType() == -1)
                text = "(3,-1) to (3,+1) : " + Position(kPos, u) + " --> ";
            else if (upper && upper->GetType() == -3)
                text = "(3,-3) to (3,+1) : " + Position(kPos, u) + AtomSuffix(upper) + " --> ";
            else
                text = "unknown to (3,+1) : " + Position(kPos, u) + " --> ";
            text += Position(kPos, ring->GetPosition());
            entries.push_back({text, path});
        }
    }
    return entries;
}

CBondPoint* CMolecule::FindBondPointBetween(CCritPoint* a, CCritPoint* b) const {
    // A null a finds nothing; b may be null.
    if (a == nullptr) return nullptr;
    for (const auto& q : *GetList(-1)) {
        if (q->GetFieldIndex() != a->GetFieldIndex()) continue;
        int count = 0;
        for (const CGradPath* path : q->GetPathList(true)) {
            const CCritPoint* end = path->GetEndPoint();
            // Counts the bond's paths ending at a or b. The count reaches 2 with one path to each
            // of them, or with two paths to the same one.
            if (end != nullptr && (end == a || end == b)) ++count;
        }
        if (count >= 2) return static_cast<CBondPoint*>(q.get());
    }
    return nullptr;
}

std::vector<const CGradPath*> CMolecule::OrderedPathList(const CCritPoint& point, bool ascending) const {
    const CPathList& list = point.GetPathList(ascending);
    std::vector<const CGradPath*> ordered(list.begin(), list.end());
    // Descending lists are returned as stored.
    if (!ascending) return ordered;
    // An ascending path with an upper end is kept in the upper point's list in
    // the document, and loading puts it back in the lower point's list in the
    // order of the upper points; paths without an upper end come first, as the
    // lower point stores them. Listing in that order makes a record the same
    // before saving and after opening the document again.
    const auto key = [this](const CGradPath* path) {
        const CCritPoint* upper = path->GetEndPoint();
        // A rank of -1 sorts before every path with an upper end, since those ranks start at 0.
        if (upper == nullptr) return std::array<long long, 3>{-1, 0, 0};
        const int type = upper->GetType();
        long long rank = 0;
        // The rank adds the sizes of the lists of the types that come before the upper end's type,
        // in the order -3, -1, 1, 3; the index within its own list is added after. With 3 maxima
        // and 5 bonds, the second ring gets 3 + 5 + 1 = 9.
        for (int t : {-3, -1, 1, 3}) {
            if (t == type) break;
            rank += static_cast<long long>(GetList(t)->size());
        }
        const auto& points = *GetList(type);
        const auto it = std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.get() == upper; });
        const CPathList& down = upper->GetPathList(false);
        // The second key is the path's place in the upper end's descending list, so paths that
        // share an upper end keep that list's order; the third key is always 0.
        return std::array<long long, 3>{rank + std::distance(points.begin(), it),
                                        std::distance(down.begin(), std::find(down.begin(), down.end(), path)), 0};
    };
    // A stable sort, so paths without an upper end, which all share the key {-1, 0, 0}, keep their
    // stored order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const CGradPath* a, const CGradPath* b) { return key(a) < key(b); });
    return ordered;
}

int CMolecule::WriteMolGraphRecord(zel::CTextRecord* lines) const {
    int count = 0;
    // Here the field is checked per path, while the tracing jobs check it per point.
    auto write = [&](int type, bool ascending) {
        for (const auto& point : *GetList(type))
            for (const CGradPath* path : OrderedPathList(*point, ascending))
                if (path->IsInMolGraph() && path->GetFieldIndex() == m_nField)
                    count += path->WriteReport(*lines, false);
    };
    // Same three groups in the same order as MolGraphEntries; lines is dereferenced, so it must
    // not be null.
    write(-1, true);
    write(1, false);
    write(1, true);
    return count;
}
