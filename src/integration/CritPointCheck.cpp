#include "integration/CritPointCheck.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/GradPath.h"
#include "analysis/Molecule.h"
#include "platform/core/Format.h"

namespace {

// A path up the density that ends at a (3,-1) or (3,+1) point: a saddle, not
// a maximum. Symmetry makes a bond path do so, as in a T-shaped complex whose
// hydrogen sits over the middle of a bond: the path from the hydrogen's bond
// point runs along the axis into the other bond's point.
bool EndsAtSaddle(const CGradPath& path) {
    const CCritPoint* end = path.GetEndPoint();
    return path.GetFieldIndex() == 0 && end && (end->GetType() == -1 || end->GetType() == 1);
}

// Whether a bond point has its two bond paths of the density, each up to a
// maximum or a saddle. A path that ended nowhere is missing.
bool HasBondPaths(const CCritPoint& bond) {
    int paths = 0;
    for (const CGradPath* path : bond.GetPathList(true)) {
        const CCritPoint* end = path->GetEndPoint();
        if (path->GetFieldIndex() == 0 && end && (end->GetType() == -3 || EndsAtSaddle(*path))) ++paths;
    }
    return paths >= 2;
}

// A bond point with both its paths, one of them ending at a saddle.
bool HasPathToSaddle(const CCritPoint& bond) {
    const CPathList& paths = bond.GetPathList(true);
    return HasBondPaths(bond) &&
           std::any_of(paths.begin(), paths.end(), [](const CGradPath* path) { return EndsAtSaddle(*path); });
}

int CountPathsToSaddles(const CMolecule& molecule) {
    int count = 0;
    for (const auto& point : *molecule.GetList(-1))
        if (point->GetFieldIndex() == 0 && HasPathToSaddle(*point)) ++count;
    return count;
}

std::string PathsToSaddlesText(int count) {
    return count == 1 ? std::string("1 (3,-1) critical point has a bond path that ends at a saddle point "
                                    "instead of a maximum: its paths are complete.")
                      : zel::Sprintf("%d (3,-1) critical points have a bond path that ends at a saddle point "
                                     "instead of a maximum: their paths are complete.",
                                     count);
}

} // namespace

SCritPointCount CountDensityCritPoints(const CMolecule& molecule) {
    SCritPointCount count;
    for (const auto& [type, number] : {std::pair{-3, &count.Maxima}, std::pair{-1, &count.Bonds},
                                       std::pair{1, &count.Rings}, std::pair{3, &count.Cages}})
        for (const auto& point : *molecule.GetList(type))
            if (point->GetFieldIndex() == 0) ++*number;
    return count;
}

std::string CheckCritPointsForBasin(CAtom& atom) {
    const CMolecule* molecule = atom.GetMolecule();
    if (!molecule) return {};
    atom.CollectBondedPoints();
    const SCritPointCount count = CountDensityCritPoints(*molecule);
    int withoutPaths = 0;
    for (const auto& point : *molecule->GetList(-1))
        if (point->GetFieldIndex() == 0 && !HasBondPaths(*point)) ++withoutPaths;

    std::vector<std::string> findings;
    bool search = false;
    if (count.Sum() != 1) {
        findings.push_back(
            zel::Sprintf("The critical points of the electron density are incomplete: %d "
                         "maxima, %d bond, %d ring and %d cage points give n - b + r - c = %d, "
                         "where a molecule has 1.",
                         count.Maxima, count.Bonds, count.Rings, count.Cages, count.Sum()));
        search = true;
    }
    if (withoutPaths > 0)
        findings.push_back(withoutPaths == 1
                               ? std::string("1 (3,-1) critical point has no bond paths.")
                               : zel::Sprintf("%d (3,-1) critical points have no bond paths.", withoutPaths));
    // Said only beside a warning: alone these points need no search.
    if (const int toSaddles = CountPathsToSaddles(*molecule); toSaddles > 0 && !findings.empty())
        findings.push_back(PathsToSaddlesText(toSaddles));
    if (atom.GetBondedPoints().empty() && count.Maxima > 1) {
        findings.push_back(atom.GetLabel() + " is bonded to no (3,-1) critical point.");
        if (withoutPaths == 0) search = true;
    }
    if (findings.empty()) return {};

    std::string text;
    for (const std::string& finding : findings)
        text += (text.empty() ? "" : " ") + finding;
    text += "\n\n";
    if (search)
        text +=
            "Search the missing critical points (Calculation > Critical points: iterate with grid points as "
            "starting values), then trace the paths uphill from the (3,-1) critical points (Calculation > "
            "Molecular graph).";
    else
        text += "Trace the paths uphill from the (3,-1) critical points (Calculation > Molecular graph).";
    text += "\n\nIntegrated with this set, the basin may come out wrong. Integrate all the same?";
    return text;
}

std::string NoteCritPointsForBasin(CAtom& atom) {
    const CMolecule* molecule = atom.GetMolecule();
    if (!molecule) return {};
    atom.CollectBondedPoints();
    // One of the atom's bond points has a path into a saddle, or is the
    // saddle another bond point's path runs into.
    bool concerned = false;
    for (const CBondPoint* bond : atom.GetBondedPoints()) {
        if (HasPathToSaddle(*bond)) concerned = true;
        for (const CGradPath* path : bond->GetPathList(false)) {
            const CCritPoint* lower = path->GetLowerPoint();
            if (EndsAtSaddle(*path) && lower && lower->GetType() == -1 && HasPathToSaddle(*lower))
                concerned = true;
        }
    }
    if (!concerned) return {};
    return PathsToSaddlesText(CountPathsToSaddles(*molecule)) + "\n\nThe basin of " + atom.GetLabel() +
           " is integrated with the (3,-1) critical points whose bond paths end at its maximum.";
}
