/*
 * Finds the uphill gradient paths from a ring point to bond points. Probe directions lie in the
 * plane of the second and third columns of the Hessian eigenvector frame, and each is ordered by
 * its angle there. SearchRingPaths first probes toward each maximum of the field, or along the two
 * axis directions if none is reached. It then splits wide gaps and drops neighbours that reach the
 * same maximum. It bisects each sector between two different maxima until a path ends at a point
 * of type -1, and HandOver moves that path from its RingDirection into the graph's lists. A probe
 * too long for memory throws SRingProbeTooLong, and TraceRingPaths turns that into -1.
 */
#include "analysis/RingPaths.h"

#include "analysis/MolecularGraph.h"
#include "analysis/Molecule.h"
#include "analysis/PathTracer.h"
#include "numerics/Matrix.h"
#include "platform/core/Format.h"
#include "platform/core/JobState.h"
#include "platform/core/Prompt.h"

#include <cmath>
#include <list>
#include <memory>
#include <vector>

namespace {

constexpr double kFullTurn = 6.283186; // the search's own constant for a full turn
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Marks that no retry angle is set; every angle the search uses is non-negative, so it never
// collides with one.
constexpr double kNoRetry = -9.0;

using DirectionList = std::list<std::unique_ptr<RingDirection>>;

// A probe from the ring point in r's direction; r owns the path afterwards.
// 1 when the trace ran; a probe too long for the memory ends the whole search
// (SRingProbeTooLong).
int Probe(CRingPoint& ring, RingDirection& r, const CMatrix& frame) {
    // Each probe replaces the record's earlier path, so a record owns at most one path and the
    // bisection loops can reuse one record.
    delete r.Path;
    r.Path = nullptr;
    CMolecule* molecule = ring.GetMolecule();
    auto* path = new CGradPath(molecule, molecule->NextObjectNumber(), ring.GetFieldIndex());
    path->SetLowerPoint(&ring);
    path->SetLowerPointNumber(ring.GetNumber());
    ++g_nRingPathCount;
    r.Path = path;
    const CVector direction = r.Cosine * frame.Column(1) + r.Sine * frame.Column(2);
    // Far ends of signature up to 1 are candidates, and the first traced point lies 0.02 bohr
    // along the path.
    const int traced = TracePathUphill(molecule, path, 1, direction, 0.02);
    if (traced == kTraceTooLong) throw SRingProbeTooLong();
    return traced;
}

// A trace that could not start yields 0 and no end point.
CCritPoint* ReachedEnd(int traced, const RingDirection& r) {
    return traced && r.Path ? r.Path->GetEndPoint() : nullptr;
}

CCritPoint* ReachedMaximum(int traced, const RingDirection& r) {
    CCritPoint* end = ReachedEnd(traced, r);
    return end && end->GetType() == -3 ? end : nullptr;
}

// The path joins the molecular graph: ring point's ascending list, its upper
// end's descending list.
void HandOver(CRingPoint& ring, RingDirection& r) {
    // The record lets go of the path first, so that its destructor does not delete a path the
    // graph now holds.
    CGradPath* path = r.Path;
    r.Path = nullptr;
    path->SetInMolGraph();
    ring.AddAscendingPath(path);
    path->GetEndPoint()->AddDescendingPath(path);
}

std::string MaximumName(const CCritPoint* maximum) {
    if (const CAtom* atom = static_cast<const CMaxPoint*>(maximum)->GetAtom()) return atom->GetLabel();
    const CVector p = maximum->GetPosition();
    return zel::Sprintf("Maximum at (%8.4lf,%8.4lf,%8.4lf)", p.x, p.y, p.z);
}

// Keeps the list sorted by angle; a record with an angle equal to an existing one goes after it.
void InsertByAngle(DirectionList& list, std::unique_ptr<RingDirection> r) {
    auto it = list.begin();
    while (it != list.end() && (*it)->Angle <= r->Angle)
        ++it;
    list.insert(it, std::move(r));
}

} // namespace

RingDirection::~RingDirection() {
    delete Path;
}

void RingDirection::SetAngle(double angle) {
    Angle = angle;
    Cosine = std::cos(angle);
    Sine = std::sin(angle);
}

int CRingPoint::TraceRingPaths() {
    CMolecule* molecule = GetMolecule();
    // Returns 0 when the Hessian or its eigen data is missing at the ring point.
    if (molecule == nullptr || !molecule->EvaluateHessian(GetPosition())) return 0;
    const CTensor hessian = molecule->GetHessianEigen();
    if (!hessian.HasEigenData()) return 0;
    const CMatrix frame = *hessian.GetEigenvectors();

    // Old graph paths of this field are all collected before any is deleted, so no deletion
    // happens while m_AscendingPaths is being walked.
    std::vector<CGradPath*> old;
    for (CGradPath* path : m_AscendingPaths)
        if (path->IsInMolGraph() && path->GetFieldIndex() == m_nField) old.push_back(path);
    for (CGradPath* path : old)
        delete path;
    try {
        return SearchRingPaths(frame);
    } catch (const SRingProbeTooLong&) {
        return -1; // the paths handed over before stay in the graph
    }
}

int CRingPoint::SearchRingPaths(const CMatrix& frame) {
    CMolecule* molecule = GetMolecule();
    DirectionList list;
    // Targeted probes toward every maximum of the field.
    for (const auto& maximum : *molecule->GetList(-3)) {
        if (IsCancelRequested()) break;
        if (maximum->GetFieldIndex() != m_nField) continue;
        const CVector d = maximum->GetPosition() - m_Position;
        CVector c;
        if (!frame.Solve(d, c)) continue;
        // Skips a maximum that lies nearly along the first column. For example, coordinates (300,
        // 1, 1) are skipped because 300 exceeds 100 × 2.
        if (std::fabs(c.x) > 100.0 * (std::fabs(c.y) + std::fabs(c.z))) continue; // near the normal
        const double n = std::sqrt(c.y * c.y + c.z * c.z);
        if (n == 0.0) continue;
        auto r = std::make_unique<RingDirection>();
        r->Distance = std::sqrt(d * d);
        r->Cosine = c.y / n;
        r->Sine = c.z / n;
        // Gives an angle in [0, kFullTurn): for instance, cosine 0 and sine -1 give kFullTurn -
        // π/2.
        r->Angle = r->Sine >= 0.0 ? std::acos(r->Cosine) : kFullTurn - std::acos(r->Cosine);
        const int traced = Probe(*this, *r, frame);
        // Only probes that reach a maximum are kept; the others die with r, together with their
        // paths.
        if (CCritPoint* reached = ReachedMaximum(traced, *r)) {
            r->Maximum = reached;
            InsertByAngle(list, std::move(r));
        }
    }
    // Axis probes when no maximum was reached.
    if (list.empty()) {
        for (double angle : {0.0, kPi}) {
            auto r = std::make_unique<RingDirection>();
            r->Angle = angle;
            r->Cosine = angle == 0.0 ? 1.0 : -1.0;
            r->Sine = 0.0;
            // Distance only ranks records that reach the same maximum when duplicates are dropped.
            r->Distance = 10.0;
            const int traced = Probe(*this, *r, frame);
            if (CCritPoint* reached = ReachedMaximum(traced, *r)) {
                r->Maximum = reached;
                list.push_back(std::move(r));
            }
        }
    }
    if (list.empty()) return 0;

    // Gap probes split every gap of pi/2 or more.
    {
        // prev starts at the last record, so the first gap measured is the wrap-around one. For
        // example, with angles 0.5 and 5.0 it is 0.5 - 5.0 + 2π ≈ 1.78, and the probe goes to 5.0
        // + 0.89.
        RingDirection* prev = list.back().get();
        auto cur = list.begin();
        while (cur != list.end()) {
            double gap = (*cur)->Angle - prev->Angle;
            if (gap < 0.0) gap += kTwoPi;
            if (gap < kPi / 2.0) {
                prev = cur->get();
                ++cur;
                continue;
            }
            // A gap wider than π is advanced by π/2 at a time. The new record becomes prev, so the
            // remainder of the gap up to the same cur is measured again.
            const double step = gap <= kPi ? gap / 2.0 : kPi / 2.0;
            auto r = std::make_unique<RingDirection>();
            r->SetAngle(prev->Angle + step);
            r->Distance = 10.0;
            const int traced = Probe(*this, *r, frame);
            if (CCritPoint* reached = ReachedMaximum(traced, *r)) {
                r->Maximum = reached;
                prev = r.get();
                // A probe angle past cur's angle means it wrapped beyond the last record, so it
                // goes to the end of the list.
                if ((*cur)->Angle >= r->Angle)
                    list.insert(cur, std::move(r));
                else
                    list.push_back(std::move(r));
            } else {
                // A probe that reaches no maximum leaves the gap unsplit and the walk moves on.
                prev = cur->get();
                ++cur;
            }
        }
    }

    // Neighbours at the same maximum: the nearer target stays.
    {
        // Among consecutive records at the same maximum, the one with the smaller Distance stays;
        // on a tie the earlier one stays.
        RingDirection* prev = nullptr;
        auto prevIt = list.end();
        for (auto cur = list.begin(); cur != list.end();) {
            if (prev == nullptr || (*cur)->Maximum != prev->Maximum) {
                prev = cur->get();
                prevIt = cur;
                ++cur;
            } else if ((*cur)->Distance >= prev->Distance) {
                cur = list.erase(cur);
            } else {
                list.erase(prevIt);
                prev = cur->get();
                prevIt = cur;
                ++cur;
            }
        }
        // The first and last records are neighbours across the wrap, so the same rule applies to
        // them.
        if (list.size() > 1 && list.front()->Maximum == list.back()->Maximum) {
            if (list.front()->Distance >= list.back()->Distance)
                list.pop_front();
            else
                list.pop_back();
        }
    }
    if (list.size() < 2) return 0;

    // Close the circle when the wrapping sector lies between two maxima.
    if (list.front()->Maximum != list.back()->Maximum) {
        auto copy = std::make_unique<RingDirection>();
        const RingDirection& first = *list.front();
        copy->Cosine = first.Cosine;
        copy->Sine = first.Sine;
        copy->Angle = first.Angle + kFullTurn;
        copy->Maximum = first.Maximum;
        copy->BondPoint = first.BondPoint;
        copy->Distance = first.Distance;
        list.push_back(std::move(copy));
    }

    int found = 0;
    const int limit = molecule->GetDEOptions().MaxBisections.Current;
    for (auto cur = std::next(list.begin()); cur != list.end(); ++cur) {
        if (IsCancelRequested()) break;
        RingDirection* prev = std::prev(cur)->get();
        CBondPoint* bond = molecule->FindBondPointBetween((*cur)->Maximum, prev->Maximum);
        // While two neighbouring maxima have no bond point between them, BisectSector adds a
        // direction that reaches a third maximum. cur then points at that direction, so the search
        // continues on the narrower sector from prev to added.
        while (bond == nullptr) {
            RingDirection* added = BisectSector(prev, cur->get(), frame, limit);
            if (added == nullptr) {
                zel::ShowMessageBox("Missing bond critical point between " + MaximumName((*cur)->Maximum) +
                                        " and " + MaximumName(prev->Maximum) +
                                        " or extremly bent paths in ring plane",
                                    zel::PromptButtons::OK);
                break;
            }
            cur = list.insert(cur, std::unique_ptr<RingDirection>(added));
            bond = molecule->FindBondPointBetween(added->Maximum, prev->Maximum);
        }
        if (bond == nullptr) continue;
        // The unique_ptr owns the returned record; once HandOver has taken its path, only the
        // record itself is deleted.
        std::unique_ptr<RingDirection> result(BisectToBondPoint(prev, cur->get(), frame));
        if (result) {
            HandOver(*this, *result);
            ++found;
        }
    }
    return found; // the list destroys the records and the probes not handed over
}

RingDirection* CRingPoint::BisectToBondPoint(RingDirection* a, RingDirection* b, const CMatrix& frame) {
    const int limit = GetMolecule()->GetDEOptions().MaxBisections.Current;
    double a1 = a->Angle;
    double a2 = b->Angle;
    // last holds the latest angle that reached a's or b's maximum. Reaching any other maximum sets
    // i to limit, so exactly one more probe runs, at that angle.
    double last = a1;
    double retry = kNoRetry;
    int i = 0;
    auto r = std::make_unique<RingDirection>();
    CCritPoint* end = nullptr;
    do {
        ++i;
        // Midpoint bisection: with a1 = 1.0 and a2 = 2.0 the probe goes to 1.5, which becomes a1
        // if the probe reaches a's maximum.
        const double angle = retry == kNoRetry ? (a1 + a2) / 2.0 : retry;
        r->SetAngle(angle);
        const int traced = Probe(*this, *r, frame);
        end = ReachedEnd(traced, *r);
        // Returns without a result if the probe has no end or ends at a point of type 1 or 3; r
        // deletes that probe's path.
        if (end == nullptr || end->GetType() == 1 || end->GetType() == 3) return nullptr;
        if (end->GetType() == -3) {
            r->Maximum = end;
            if (end == a->Maximum) {
                a1 = angle;
                last = angle;
            } else if (end == b->Maximum) {
                a2 = angle;
                last = angle;
            } else {
                i = limit;
                retry = last;
            }
        }
    } while (end->GetType() != -1 && i <= limit);
    if (end->GetType() == -1) {
        r->BondPoint = end;
        return r.release();
    }
    HandOver(*this, *r); // marks the sector whose bond point was not reached
    return nullptr;
}

// Returns a new record whose probe reached a maximum other than a's and b's, and the caller owns
// it. Returns nullptr at once if a probe reaches no maximum. If all limit + 1 probes reach a's or
// b's maximum, the last probe's path goes to the graph and the result is nullptr.
RingDirection* CRingPoint::BisectSector(RingDirection* a, RingDirection* b, const CMatrix& frame, int limit) {
    double a1 = a->Angle;
    double a2 = b->Angle;
    int i = 0;
    auto r = std::make_unique<RingDirection>();
    do {
        ++i;
        const double angle = (a1 + a2) / 2.0;
        r->SetAngle(angle);
        const int traced = Probe(*this, *r, frame);
        CCritPoint* end = ReachedMaximum(traced, *r);
        if (end == nullptr) return nullptr;
        r->Maximum = end;
        if (end == a->Maximum)
            a1 = angle;
        else if (end == b->Maximum)
            a2 = angle;
        else
            return r.release();
    } while (i <= limit);
    HandOver(*this, *r);
    return nullptr;
}
