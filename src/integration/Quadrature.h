#pragma once
// The frame every integration over a basin, a beta sphere or an interatomic
// surface shares. N integrals (one per selected property) are computed at once
// as nested one-dimensional quadratures. Each level is an initial-value
// problem y' = F(t), y(t0) = 0, solved by the ODE adapter from t0 to t1; its
// right-hand side F(t) is the complete integration of the next inner level at
// the fixed outer coordinate t. Adaptive step control of the solver makes each
// level an adaptive quadrature, and all N integrals share one step sequence,
// so linear identities among the integrands hold among the integrals to
// rounding.
//
// Every level runs on one solver made once per job (CQuadratureLevel) and
// restarted for each run. The levels share one context (the atom, the bounds,
// the current coordinates, one failure flag per level) and the atom's three
// caches, which keep the last result of a level keyed by its argument: the
// solver evaluates a right-hand side several times at one argument, and a
// whole inner integration is not repeated for that.
//
// Angles are radians, lengths bohr. Threads: one integration runs at a time,
// on the worker and on the threads it starts, each with its own levels and
// caches (CutIntoPieces); the right-hand sides poll the job's cancel flag.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "numerics/OdeSolver.h"

class CAtom;
class CEvaluator;
class CMolecule;

// What the levels of one integration share.
struct CQuadratureContext {
    CAtom* Atom = nullptr;
    CMolecule* Molecule = nullptr;
    double Phi0 = 0.0, Phi1 = 0.0;     // phi window
    double Theta0 = 0.0, Theta1 = 0.0; // theta window
    double Radius = 0.0;               // beta sphere
    double Phi = 0.0;                  // argument of the running phi-level right-hand side
    double Theta = 0.0;                // argument of the running theta-level right-hand side
    // Level failure flags (0 or 1): cleared just before a level runs, raised
    // by the level's own right-hand side when it fails.
    int FailPhi = 0;
    int FailTheta = 0;
    int FailR = 0;
    // The uphill membership search failed (radial coordinates, envelope).
    int SearchFailed = 0;
    // Natural coordinates: the theta cut of the running phi, the region
    // (1-based) and the number of regions.
    double ThetaCut = 0.0;
    int Region = 0;
    int RegionCount = 0;
    // Number of integrals.
    int N = 0;
    // Accuracy demanded of every step.
    double AbsAccuracy = 1e-4;
    double RelAccuracy = 1e-4;
};

// The tolerances of a level nested `depth` levels inside the outermost one
// (phi: 0, theta: 1, the ray or path: 2, one depth further for the rays that
// start at a nucleus and for natural coordinates' theta level and paths):
// both accuracy options divided by
// 10^depth. An inner level's error enters every value the level around it
// integrates, and its noise makes that level's adaptive steps go astray, so
// the options are met by the final integrals only when each inner level is
// held tighter than the one around it. Tightening the inner levels costs
// little: their smoother results let the outer levels take fewer steps.
double LevelTolerance(double tolerance, int depth);

// One cache: entry 0 the argument at which the level last finished (-1:
// empty), entries 1 to N its N values. A view of the atom's array.
class CLevelCache {
public:
    explicit CLevelCache(double* data = nullptr) : m_data(data) {}
    bool Holds(double t) const { return m_data && m_data[0] == t; }
    void Clear() {
        if (m_data) m_data[0] = -1.0;
    }
    void Store(double t, const double* values, int n);
    void Load(double* values, int n) const;
    // A level's right-hand side begins here: true with the cached values in
    // `values` when the cache holds t, else false with `values` set to 0.
    bool Enter(double t, double* values, int n) const;

private:
    double* m_data;
};

// The solver of one level, made once per job. Run is the level pattern: y = 0
// at t0, one solver call towards t1, y = the state reached.
//
// With kFromEstimate the solver starts instead from an estimate of the
// integral, the integrand at t0 times (t1 - t0), which is taken off again at
// the end. Started from 0 the relative tolerance has nothing to be relative
// to: the first steps are held to the absolute tolerance alone, far below
// what the integral they add to will need, and the solver creeps up from tiny
// steps (on a benzene carbon's natural job, a fifth of the theta integrals of
// each phi run). From the estimate every step is held to the relative
// tolerance of an integral of about the final size, as the last steps are
// anyway. It suits an integrand whose value at t0 is typical of it; natural
// coordinates' theta level is not one (its integrand carries u^4 and is five
// times its mean at the start), and started so it lost up to 7e-5 electrons
// on the dimer's carbons.
class CQuadratureLevel {
public:
    // n >= 1 equations; throws std::bad_alloc when the solver cannot be made.
    explicit CQuadratureLevel(int n);

    int Size() const { return m_solver.Size(); }
    // The optional inputs: the largest step (0: none) and the steps allowed
    // per call (0: the solver's default of 500).
    void SetLimits(double maxStep, long maxSteps);

    // True when the solver reached t1; y (Size() values) holds the state it
    // reached either way. A right-hand side that returns < 0 stops the run.
    enum Start { kFromZero, kFromEstimate };
    bool Run(const COdeSolver::Rhs& rhs, double t0, double t1, double relTol, double absTol, double* y,
             Start start = kFromZero);

    // The solver's return code of the last run (0 when it reached t1 or was
    // not called).
    int Flag() const { return m_nFlag; }
    // Where the last run stopped (t1 when it reached it).
    double Reached() const { return m_dReached; }
    // Why the last run failed on the solver's own account, for a message:
    // the return code and the solver's diagnostic.
    std::string FailureReason() const;
    // The last run failed on the solver's own account (accuracy, convergence,
    // too many steps), not because a right-hand side stopped it or the run
    // could not start. Only then do the levels show their message.
    bool SolverFailed() const { return m_bSolverFailed; }

    COdeSolver& Solver() { return m_solver; }

    // Components (indices below Size()) that the following runs integrate
    // on the steps the others take, without a say in them; empty: none.
    void SetUnsteered(const std::vector<int>& components) {
        if (components != m_unsteered) m_unsteered = components;
    }

private:
    COdeSolver m_solver;
    std::vector<double> m_zero;
    std::vector<double> m_start;
    std::vector<double> m_absTol;
    std::vector<int> m_unsteered;
    int m_nFlag = 0;
    double m_dReached = 0.0;
    bool m_bSolverFailed = false;
};

// The steps a phi or theta level may take in one run, each a whole integral
// of the level below. Where a property of a heavy atom vanishes by symmetry
// (a component of the force on a nucleus that lies on an axis of the frame),
// its integrand, of the size of Z rho at the nucleus, cancels over the
// angles, and the noise of the inner integrals sets the outer level's steps.
// In radial coordinates the phi level took up to 524 steps in a quarter turn
// on selenium at the origin of H2Se, 533 and 536 on bromine on the axes of
// BrCN and bromomethane, 704 on krypton in KrF2, 664 on rubidium in RbCl
// and 1474 on silver in AgCl, each still advancing where the solver's
// default of 500 stopped it minutes into the job. A run that ends within 500
// steps runs as it did under that limit; a level that cannot meet its
// accuracy still stops, after this many steps.
inline constexpr long kLevelMaxSteps = 20000;

// The level held in `level`, made anew for n equations when it is missing or
// has another size; nullptr (and `level` empty) when the solver cannot be made.
CQuadratureLevel* EnsureLevel(std::unique_ptr<CQuadratureLevel>& level, int n);

// The outermost level of an integration is cut into pieces, each integrated
// adaptively on its own and on whichever thread is free; the pieces'
// integrals are summed in their order. The cut depends on the range alone,
// never on the number of threads, so that a job gives the same result, bit
// for bit, on one thread and on all of them.
//
// The runs from..to (either direction) that a run is cut into: equal parts
// no wider than kPieceWidth radians, in the run's direction. Every piece
// costs its solver a start at small steps, each step a whole inner
// integral: water's hydrogen took 0.83 million evaluations in one piece a
// turn, 1.8 in four and 3.6 in sixteen, its oxygen 6.8 million in pieces
// of a quarter turn and 9.5 in eighths, which eight cores did not make up
// for. A quarter turn leaves a full turn four pieces, and a natural-
// coordinate arc between two kinks, run from its middle out, mostly two.
inline constexpr double kPieceWidth = 1.5707963267948966; // pi / 2
std::vector<std::pair<double, double>> CutIntoPieces(double from, double to);

// The clock a job's times are read from: seconds from a fixed point, read
// from any thread. The jobs read the steady clock unless given another.
using JobClock = std::function<double()>;
double SteadySeconds();

// Runs body(i, evaluator) for the count pieces on every core
// (zel::ForEachPiece). false when cancelled, or when a thread could not be
// given what it needs (an evaluator, memory).
bool ForEachPieceOf(CMolecule& molecule, int count, const std::function<void(int, CEvaluator&)>& body);

// The progress of the pieces of one integration: each piece reports its own
// share, and g_nProgress shows their mean, each piece counting with its
// weight (1 unless set before the pieces run). Neither ever goes back: a
// piece's share only counts where it is above what the piece reported
// before, and the mean only where it is above what g_nProgress shows (the
// pieces report from their threads at once).
class CPieceProgress {
public:
    explicit CPieceProgress(int count)
        : m_permille(static_cast<std::size_t>(count)), m_weights(static_cast<std::size_t>(count), 1.0) {}
    void SetWeight(int piece, double weight) { m_weights[static_cast<std::size_t>(piece)] = weight; }
    // share: 0..1 of the piece done; from the piece's own thread.
    void Set(int piece, double share);

private:
    std::vector<std::atomic<int>> m_permille;
    std::vector<double> m_weights;
};

// How far one piece has come, by the work it has done. Each right-hand side
// of its outermost level that is not taken from the cache runs a whole inner
// integration, and these cost about the same: the piece's share is the
// calls it has run (the running one by its own share) against these and
// the calls the rest of its width will take, at the pace of the solver's
// latest advance. The phi that the solver has reached shows little of the
// work: it starts at small steps and takes its time to widen them, the
// radial pieces of LiF's fluorine spent a fifth of the job's evaluations on
// their first three-hundredth of phi, and water's oxygen in natural
// coordinates a sixth on the first hundredth; at that pace the rest looks
// far longer than it is. A piece is therefore at least as far as a piece
// of kTypicalCalls would be, by a share that rises with every call and
// nears the whole only slowly, 1 - exp(-calls / kTypicalCalls): it comes
// near the true share of a piece that takes a few times as many calls, and
// a piece that takes fewer has the pace to show it.
class CPieceWork {
public:
    // The piece runs from..to (either direction; from = to: one call).
    CPieceWork(double from = 0.0, double to = 0.0) : m_from(from), m_to(to) {}
    // A right-hand side of the outermost level begins its inner integration
    // at t.
    void Begin(double t);
    // The share (0..1) of the piece done, while the running inner
    // integration is `inner` (0..1) done.
    double Share(double inner) const;

    // The calls of the pieces of water's oxygen: 34 to 49 on the natural
    // quarter turns, 15 to 26 on the beta sphere's eighths; water's
    // hydrogen's radial eighths 29 to 43, LiF's fluorine's about 70.
    static constexpr double kTypicalCalls = 40.0;

private:
    double m_from, m_to;
    long m_nCalls = 0;
    long m_nAdvances = 0;
    double m_dFront = 0.0;   // the farthest call, a share of the width
    double m_dAdvance = 0.0; // the front's latest advance
};

// The messages of the levels and the jobs.
inline constexpr const char* kPhiFailed = "Phi integration failed, accuracy demand too high, flag = %d";
inline constexpr const char* kThetaFailed = "Theta integration failed, accuracy demand too high, flag = %d";
inline constexpr const char* kBetaSphereFailed = "Integration of Beta-Sphere failed!";
inline constexpr const char* kBasinFailed = "Integration over atomic basin failed!";
inline constexpr const char* kSurfaceSearchFailed = "Surface determination failed!";
inline constexpr const char* kPossiblyCritPoint = " Possibly reached critical point!";
// A basin job that fails says where and why below kBasinFailed.
inline constexpr const char* kRayStepTooSmall =
    "The initial stepsize along a ray for the surface search, %g bohr, cannot advance the search "
    "to r = %g: use at least %g bohr.";
// Natural and radial coordinates follow paths up to the atom's density maximum.
inline constexpr const char* kNoAttractor =
    "The atom has no density maximum: search the critical points from the nuclei first.";

// The smallest initial step along a ray that the surface search accepts. It
// tests every step from the safe radius out to stop r: a smaller step would
// take more than ten thousand tests per ray, and one below the rounding of
// the radius would never advance at all.
double MinimalRayStep(double stopR);

// Number of packed results of the molecule's basin selection: the set flags
// among properties 0 to 46, plus the overlap block when flag 47 is set.
int SelectedBasinCount(const CMolecule& molecule);

// Multiplies the n packed basin results by factor, the volumes VOL1 and VOL2
// (whose integrands are 1e-12 inside their isosurface) also by 1e12, each
// found at its packed position for the molecule's selection.
void ScalePackedResults(const CMolecule& molecule, double* results, int n, double factor);

// Packed position of a basin property under the molecule's selection; -1
// when it is not selected (or is the overlap block).
int PackedPosition(const CMolecule& molecule, int property);
