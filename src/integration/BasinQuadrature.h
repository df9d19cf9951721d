#pragma once
// The integrations over one atom: the beta sphere (three levels phi, theta, r
// over the sphere of radius R about the nucleus), the basin in natural
// coordinates (phi, theta on the beta sphere, then the density's gradient path
// leaving the sphere there) and the basin in radial coordinates (phi, theta,
// then the ray from the nucleus cut at the basin's zero-flux surface). One
// object serves one job (Quadrature.h).
//
// Every core takes part: the phi range of an integration (in natural
// coordinates, each region's arcs between the kinks of its theta cut) is cut
// into pieces (CutIntoPieces), each integrated by a copy of this object with
// its own evaluator, solvers and caches. A failing piece stops the pieces
// after it, while those before it run on; the messages of the first piece
// that failed are shown once all have ended, the same on every run. A job in
// natural coordinates queues its beta sphere with its regions.
//
// The integrands are the selected basin properties (packed, CMolecule::
// GetSelectedValues) of an evaluation that names this atom as atom A, so that
// the properties measured from its nucleus (moments, R(n), GR(n), VNEO,
// forces, virial terms) are those of this atom.
//
// Return values: 1 success, 0 failure (the level messages are shown; the
// output array is left unchanged). The cancel flag of the job state is polled
// by every integrand and tested after every solver call; some failures raise
// it, so that the levels above unwind at once.

#include <atomic>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "integration/Quadrature.h"
#include "numerics/NodeQuadrature.h"
#include "numerics/Matrix.h"
#include "numerics/Vector.h"

class CCritPoint;
class CEvaluator;
class CFieldProbe;
class CGradPath;
class CMaxPoint;

class CBasinQuadrature {
public:
    // The options (accuracies, stop values, ray step, crossings) are the
    // molecule's current basin-integration options, read by each integration;
    // the atom's caches are used while they are allocated.
    CBasinQuadrature(CAtom& atom, CMolecule& molecule);
    ~CBasinQuadrature();
    CBasinQuadrature(const CBasinQuadrature&) = delete;
    CBasinQuadrature& operator=(const CBasinQuadrature&) = delete;

    CQuadratureContext& Context() { return m_ctx; }

    // The part theta0 <= theta <= theta1, phi0 <= phi <= phi1 (integration
    // coordinates; phi1 + 2 pi when phi1 < phi0) of the sphere of radius R:
    // assigns the N integrals to out.
    int IntegrateBetaSphere(double phi0, double phi1, double theta0, double theta1, double R, int N,
                            double* out);

    // Natural coordinates. The directions (global points at the beta-sphere
    // radius on the atom's bond paths) that bound the regions: each region's
    // theta runs from its own bond to the plane halfway to the nearest other.
    void SetBondDirections(std::vector<CVector> points) { m_BondPoints = std::move(points); }
    // Where the regions about to be added make up every direction from the
    // nucleus, the radius of a ball about it that lies in the basin, out to
    // which the paths' force integrands are rewritten (SCoreForces); 0 where
    // they do not.
    void SetNaturalCoreRadius(double radius) { m_dNaturalCore = radius; }
    void SetRegion(int index, int count) {
        m_ctx.Region = index;
        m_ctx.RegionCount = count;
    }
    // The bond point of the region about to be added, when it has one:
    // the paths that leave the sphere near the region's bond are followed
    // to it at tolerances that keep their distance from the bond path.
    void SetRegionBondPoint(const CVector* point) {
        m_bRegionBond = point != nullptr;
        if (point) m_RegionBondPoint = *point;
    }
    // Natural coordinates take two steps: each region, in the atom's
    // current integration frame and with the factor its integrals count
    // with, is added to the job's pieces; then all regions are integrated
    // at once, and their N integrals (outside the beta sphere of radius R)
    // added to out.
    void AddNaturalRegion(double phi0, double phi1, double theta0, double theta1, double R, int N,
                          double factor);
    // The beta sphere's window (as IntegrateBetaSphere takes it), queued
    // with the regions before the first of them is added: its pieces run
    // on the cores the regions leave idle, and its N integrals go to
    // sphereOut of IntegrateNaturalRegions.
    void QueueBetaSphere(double phi0, double phi1, double theta0, double theta1, double R, int N);
    int IntegrateNaturalRegions(int N, double* out, double* sphereOut = nullptr);
    // What the queued beta sphere of the last IntegrateNaturalRegions took:
    // its evaluations, and its share (0..1) of the time the threads spent
    // on all pieces. Its pieces run among the regions' on the same threads,
    // so the time from the start until its last piece ended is the whole
    // job's: the sphere's own time is the job's time in that share.
    // Whether it completed, even where a region failed.
    long SphereEvaluations() const { return m_nSphereEvaluations; }
    double SphereShare() const { return m_dSphereShare; }
    bool SphereCompleted() const { return m_bSphereCompleted; }
    // The clock the pieces' times are read from (SteadySeconds when empty).
    void SetClock(JobClock clock) { m_clock = std::move(clock); }
    // Whether the failure that speaks for the last integration (the first
    // piece that failed on its own account) was one of the sphere's.
    bool SphereFailed() const { return m_bSphereFailed; }

    // Radial coordinates: assigns the N integrals over the basin part of the
    // window to out. Needs the atom's density maximum and fresh safe radii.
    int IntegrateBasinRadial(double phi0, double phi1, double theta0, double theta1, int N, double* out);
    // The inside segments (start 1, end 1, start 2, end 2; bohr from the
    // nucleus) of the ray at the context's current theta and phi. 1, or 0 when
    // a membership test failed.
    int FindSurfaceCrossings(double segments[4]);
    // The crossing between a radius inside the basin and one outside; 0 when a
    // membership test failed or an integrand value is not finite.
    double BisectSurfaceCrossing(double inside, double outside);
    // Between low, whose uphill path reaches the maximum `first` of another
    // atom, and high, whose path reaches another one, a radius of this
    // atom's basin: inside receives it (0 when the bracket narrowed to where
    // a layer cannot matter without meeting one), low the last radius that
    // still reached `first`. 0 when a membership test failed.
    int FindLayerBetween(const CMaxPoint* first, double& low, double high, double& inside);
    // Between two radii inside the basin, a, whose uphill path came near a
    // saddle of the density when nearA, and b (nearB): where the ray leaves
    // the basin and comes back within the step, exit and entry receive the
    // two crossings (1). 0 when there is none to be seen, -1 when a
    // membership test failed.
    int FindExcursion(double a, double b, bool nearA, bool nearB, int depth, double& exit, double& entry);
    // The largest selected integrand at radius r of the current ray, times
    // ten, sin(theta) and r^2: what an uncertainty of one bohr in a crossing
    // there costs the ray integral. false (failure noted) when it cannot be
    // evaluated or is not finite.
    bool RayIntegrandWeight(double r, double& weight);
    // The maximum of the atom whose safe sphere the path of steepest ascent
    // from radius r on the current ray enters first; null with the context's
    // SearchFailed raised when the path could not be followed (solver failure,
    // vanishing gradient, cancel). b (clamped to 1..1000) loosens the path's
    // tolerances.
    CMaxPoint* FindBasinOfPoint(double r, double b);

    // Counts for the benchmark and the tests: runs of the natural path level,
    // how many of them ended stalled at a critical point, and how many were
    // taken when they had stopped adding to the integrals.
    long PathCount() const { return m_nPaths; }
    long StalledPathCount() const { return m_nStalledPaths; }
    long FadedPathCount() const { return m_nFadedPaths; }

    // Where and why the first failure of the integrations run so far happened
    // (the level, the region, phi and theta in degrees, the radius reached
    // and the reason); empty when nothing failed on its own account (a user
    // cancel leaves it empty).
    const std::string& FailureText() const { return m_sFailure; }

private:
    // What the pieces of one integration share (a natural-coordinate region,
    // or the window of the beta sphere or of radial coordinates).
    struct SRegion {
        int Index = 0, Count = 0;
        double Phi0 = 0.0, Phi1 = 0.0, Theta0 = 0.0, Theta1 = 0.0, Radius = 0.0;
        CMatrix Frame;
        std::vector<CVector> Bonds;
        bool HasBond = false;
        CVector BondPoint;
    };
    enum class Kind { BetaSphere, Natural, Radial };
    // A piece: phi from From to To (either direction) of a region, its
    // integrals counting Factor times (negative where the run goes down).
    struct SPiece {
        int Region = 0;
        double From = 0.0, To = 0.0, Factor = 1.0;
        int CutPlane = -2;
        Kind Of = Kind::Natural;
    };

    // A copy of the job's settings, to integrate one piece on a thread with
    // its evaluator.
    CBasinQuadrature(const CBasinQuadrature& job, CEvaluator& evaluator);
    // Adds the pieces of the run from..to of the last region added.
    void AddRun(double from, double to, double factor, int cutPlane, Kind kind = Kind::Natural);
    // An integration of fewer pieces than this has each cut in halves, as
    // often as it takes: a hydrogen's one region in four quarter turns, or
    // a beta sphere, left half of eight cores idle, while a piece's start
    // at small steps costs little against the time the cores save. The
    // count depends on the window and the bonds alone, never on the
    // threads.
    static constexpr int kFewestPieces = 8;
    // The first step of the phi level, a share of the piece's width.
    static constexpr double kPhiFirstStep = 0.003;
    static std::vector<SPiece> SplitFewPieces(std::vector<SPiece> pieces);
    // Integrates the queued pieces and adds their integrals to out, those
    // of the beta sphere to sphereOut where it is given; clears the queue.
    // false on failure or cancel.
    bool RunPieces(int N, double* out, double* sphereOut = nullptr);
    // On a copy: the piece's integrals into y.
    bool RunPiece(const SRegion& region, const SPiece& piece, double* y);
    // Whether the running integration is to end: the chemist cancelled, it
    // failed (Stop), or on a piece, a piece before it failed.
    bool Stopped() const;
    // Ends the running integration after a failure, at once through every
    // level: the job's own object raises the job's cancel flag; a piece
    // ends itself, and RunPieces the pieces after it.
    void Stop();
    CFieldProbe& Field();
    // (r, theta, phi) in the integration frame of the running integration.
    CVector FromIntegrationCoords(CVector rtp) const;
    // Reports the progress, with the running theta integral thetaShare
    // (0..1; < 0: none known) done: on a copy, the share of its piece's
    // work done (CPieceWork); on the job's own object, the share of the
    // window by phi, else by thetaShare.
    void ReportProgress(double thetaShare) const;
    // A message box, shown at once on the job's own object and after the
    // pieces have ended on a copy.
    void Say(const std::string& text);

    enum LevelRole { kPhiLevel, kThetaLevel, kRayLevel, kPathLevel, kUphillLevel, kLevelRoles };
    // The role's solver, made at its first use; null when it cannot be made.
    CQuadratureLevel* Level(LevelRole role, int n);
    // Reads the options and the atom's caches (which a job may allocate after
    // making this object) for an integration about to start.
    void Prepare();
    // The tolerances of a level at this nesting depth (LevelTolerance).
    double Rel(int depth) const { return LevelTolerance(m_ctx.RelAccuracy, depth); }
    double Abs(int depth) const { return LevelTolerance(m_ctx.AbsAccuracy, depth); }
    void ShowMessage(const char* format, int flag);
    // Queues the context's window as one more region, cut into pieces of
    // that kind.
    void QueueWindow(Kind kind);
    // Notes the first failure: the level that failed, at the context's
    // region, phi and theta, the radius reached there, and the reason. A
    // failure that only follows a cancel is not noted.
    void NoteFailure(const char* level, double radius, const std::string& reason);

    // The phi level of every integration: y = the theta integral from phi =
    // from to phi = to (either direction), within the context's window;
    // radial: radial coordinates, where a failure after the solver call
    // stops the integration and the solver starts from zero on its own step.
    bool RunPhiLevel(const COdeSolver::Rhs& thetaRhs, double from, double to, double* y, bool radial);
    // BetaSphereThetaRhs and RadialThetaRhs: the theta integral at phi = t of
    // rayRhs.
    int SphereThetaRhs(double t, double* dydt, const COdeSolver::Rhs& rayRhs);
    int EndThetaLevel(bool ok, double t, double* dydt);
    int BetaSphereRadialRhs(double t, double* dydt);
    // r^2 times the selected values at (r, theta, phi); the integrand of the
    // beta sphere and of the rays (RadialIntegrand).
    int BetaSphereIntegrand(double t, double* dydt);
    // The N integrals of BetaSphereIntegrand over start..end of the current
    // ray into out; false (failure noted) when the solver or an integrand
    // failed or the job was cancelled.
    bool IntegrateRay(double start, double end, double* out);
    // What steers a ray's steps: r^2 times the density and times L at (r,
    // theta, phi).
    int RaySteering(double t, double* dydt);
    static constexpr int kRayState = 2;
    // Steps a ray may take.
    static constexpr long kMaxRaySteps = 100000;

    int NaturalThetaRhs(double t, double* dydt);
    // The theta cut at phi: the polar angle, at that azimuth, of the nearest
    // plane that bisects the region's axis and another bond direction, or
    // theta1 when no plane is nearer. plane receives the bond's index in
    // m_RegionBonds (-1: theta1). With only >= -1, the cut of that one plane
    // (or theta1), also where another one is nearer.
    double ThetaCut(double phi, int* plane, int only = kNearestPlane) const;
    static constexpr int kNearestPlane = -2;
    // The azimuths strictly inside phi0..phi1 where the nearest plane changes.
    std::vector<double> CutKinks(double phi0, double phi1) const;
    int NaturalPathRhs(double t, double* dydt);
    // The path's state: the population integral (which steers the solver's
    // steps), the volume element and the position in the region's frame.
    enum { kPopulation = 0, kVolume = 1, kPosition = 2, kPathState = 5 };
    // The highest order of the path's solver (CNodeQuadrature's degree).
    static constexpr int kPathOrder = 5;
    // d/ds of the path's state.
    int NaturalPathStateRhs(const double* y, double* dydt);
    // The N selected values at the path's state y, which the volume element
    // turns into the integrands; null (failure noted) when they cannot be
    // had. They last until the next evaluation.
    const double* NaturalPathIntegrand(const double* y);
    // The global point of a path's position p (its Cartesian coordinates in
    // the region's frame about the nucleus).
    CVector PathPoint(const double* p) const;
    // Whether a path that has used up a call's steps at end, with the
    // integrals y, has stopped adding to them: they changed by no more than
    // the theta level's tolerance since the previous call, and its volume
    // element does not grow there. weight: what the theta level multiplies
    // the path's integrals by. A path that leaves the sphere within a
    // nano-radian of a bond carries integrals of thousands, grown at the
    // bond point, and a tiny weight: where it then lingers at a ring point
    // its Laplacian integral, which ends at minus a quarter of its volume
    // element, keeps changing by a third per call while the theta level
    // sees less than 1e-9 of it.
    bool PathHasFaded(const CVector& end, const double* y, double weight);

    // The forces on the nucleus (FAXA..FAZA) and the Ehrenfest force
    // (ERFX..ERFZ) near a nucleus of charge Z are of the size of Z rho and
    // cancel over the angles to what the rest of the basin adds: some 1e5
    // against 0.1 for bromine, far below what the levels' relative
    // tolerances hold. Where the rays of an integration cover every
    // direction from the nucleus out to Outer, the rays integrate instead,
    // with a weight w(r) that is 1 up to Inner and falls smoothly to 0 at
    // Outer, integrands whose integral over those directions is the same:
    // the force on the nucleus less w times its part that is odd under
    // x -> -x about the nucleus (the density at the opposite point), and
    // the Ehrenfest force -div(sigma) times 1 - w plus w'(r) sigma r/|r|,
    // the divergence of w sigma integrated by parts. Near the nucleus both
    // are of the size of the density's asymmetry. w falls over the outer
    // half of the radius (kCoreInnerShare): the rays' steps, which follow
    // the density and L, take its slope in many steps there, where a fall
    // over the last twentieth of a bromine's sphere took the levels 160
    // times the evaluations.
    //
    // The beta sphere's rays all end at its radius R: there w is 1 up to
    // R, and the Ehrenfest force is the flux of the stress tensor through
    // the sphere, -R^2 sigma(R) r/|r| added to each ray's integral, less
    // its part that is odd under x -> -x (sigma at the opposite point).
    //
    // The gradient paths of natural coordinates carry the same cancellation
    // beyond the sphere: just outside a bromine's sphere Z rho is still
    // some 70, and bromomethane's bromine came out with its natural and
    // radial forces 3e-3 to 5e-3 apart. Where the regions make up every
    // direction, the paths' integrands are rewritten as the radial rays'
    // out to the safe radius, with w 1 up to the larger of the sphere's
    // radius and Inner. The Ehrenfest force so integrated outside the
    // sphere comes to the whole basin's, the flux through its surface; each
    // path therefore adds the stress tensor's flux through its element of
    // the sphere, which takes back what the sphere adds, as the sphere does
    // with the opposite point. The natural levels go on steering by them.
    //
    // Beyond a sphere that reaches further than kCrowdedShare of the way to
    // Outer, w would fall over less than a quarter of the ball, and the
    // paths keep their plain integrands. A hydrogen's sphere reaches 0.85
    // of the way to its bond point on an O-H or N-H bond, and w fell from 1
    // at the sphere to 0 at the bond point, over 0.05 bohr on HOBr's O-H:
    // its slope was a spike on every path that the paths' steps, which
    // follow the density, took in one or two, and the hydrogen's Ehrenfest
    // force came out 3.8e-5 off where the plain integrands leave 1.5e-5,
    // for 6% to 10% more evaluations. Near such a nucleus, of a light atom,
    // the plain integrands do not cancel much. A C-H bond's hydrogen, whose
    // sphere reaches two thirds of the way, keeps the rewrite: on its plain
    // integrands benzene's hydrogen took as much time on one core and its
    // eight pieces a fifth more on the slowest of them.
    static constexpr double kCrowdedShare = 0.75;
    // A light atom holds no core shell: its sphere integrates its forces
    // over phi apart (IntegrateForcesOverPhi).
    static constexpr double kLightCharge = 2.0;
    struct SCoreForces {
        bool Selected = false; // any of the six
        bool On = false;
        bool Sphere = false;
        // The sphere of a light atom: IntegrateForcesOverPhi.
        bool Tabulated = false;
        double Inner = 0.0, Outer = 0.0;
        int Force[3] = {-1, -1, -1};
        int Ehrenfest[3] = {-1, -1, -1};
        bool AnyForce = false, AnyEhrenfest = false;
        // The six where selected, which the phi and theta levels integrate
        // on the steps the other integrals take (SetUnsteered), rewritten
        // or not: the same steps for a window of part of the sphere as
        // for the whole.
        std::vector<int> Unsteered;
    };
    // For a piece of the region, on the rays of the beta sphere or of radial
    // coordinates, or on the gradient paths of natural ones.
    void SetCoreForces(const SRegion& region, Kind kind);
    // At distance r from the nucleus and the point there, whose evaluation
    // is the probe's last: the rewritten integrands in values, r^2 times
    // the selected values on a ray, the selected values themselves on a
    // path. false (failure noted) when the opposite point cannot be
    // evaluated.
    bool RewriteCoreForces(double r, const CVector& point, double* values, bool ray = true);
    // The beta sphere's flux of the stress tensor on the current ray of
    // radius R, added to the ray's integrals out. false (failure noted)
    // when the stress tensor cannot be evaluated.
    bool AddSphereFlux(double R, double* out);
    // Half the difference of the stress tensor times d at the point d from
    // the nucleus and at the opposite point, at distance r. false (failure
    // noted) when it cannot be evaluated.
    bool HalfStressDifference(const CVector& d, double r, CVector* out);
    // Adds the flux to the selected Ehrenfest force integrals in out.
    void AddToEhrenfest(const CVector& flux, double* out) const;
    // The beta sphere's phi level integrates the rewritten forces on the
    // steps the other integrals take, as the theta level does. A light
    // atom's density barely changes with phi while its forces turn with
    // phi: the level's steps are long, its order low with the noise of the
    // theta integrals, and the forces it integrated on them came out up to
    // 9.5e-4 off a product Gauss rule on a hydrogen's sphere (phenol's
    // hydroxyl hydrogen, whose force there is 0.05; HOBr's 1.9e-4, HF's
    // 1.6e-4), and so did the whole atom. Steering the level by them, held
    // tight enough for a hydrogen, moved the other integrals of heavier
    // atoms' spheres with the steps it changed (Ni(CO)4's nickel took its
    // Laplacian 2.5e-3 off), and a heavier atom's forces turn more sharply
    // still, at a spacing of theta integrals a light atom's never need
    // (VOCl3's vanadium, within 3 degrees). On a light atom's sphere the
    // level's steps therefore stay as they are, and the forces are
    // integrated from the theta integrals it took at every phi, by the
    // polynomials through six about each interval (IntegrateTabulated), as
    // the paths' and the rays' integrals are. Where the level stepped
    // further than kPhiLargestGap across the piece, the theta integrals
    // between are taken besides, for the forces alone: between theta
    // integrals 15 degrees apart the polynomials missed the turn of HOBr's
    // hydrogen's forces by 4.5e-5 in a piece. Sixteen hydrogens of O-H,
    // N-H, C-H and F-H bonds come within 2.7e-5 of the rule, for a tenth to
    // a half more of their spheres' evaluations; the sphere's other
    // integrals keep their steps and digits. The polynomials' error falls
    // with the sixth power of the gaps: the largest gap goes with the sixth
    // root of the relative accuracy option (kGapAccuracy its default), so
    // that a job at a tighter option comes closer, as the rest of it does.
    // At a fixed gap formamide's amide hydrogen came out 3.7e-5 off at
    // 1e-5, where the gap of that option leaves 6e-6.
    bool IntegrateForcesOverPhi(const COdeSolver::Rhs& thetaRhs, double from, double to, double* y);
    static constexpr double kPhiLargestGap = std::numbers::pi / 16.0;
    static constexpr double kGapAccuracy = 1e-4;
    // The phi and the rewritten forces of every theta integral of the
    // running piece of the sphere.
    std::vector<double> m_phiNodes, m_phiValues;
    SCoreForces m_core;
    static constexpr double kCoreInnerShare = 0.5;

    int RadialRayRhs(double t, double* dydt);
    // What the point at radius r of the current ray is when its uphill path
    // stalled at end, short of every safe sphere.
    enum StallKind {
        kStallAtAtom,     // at an atom's maximum (just outside its safe sphere)
        kStallAtMaximum,  // at a maximum of no atom: outside
        kStallNegligible, // elsewhere, where the point's integrand is negligible: outside
        kStallOnSurface,  // at a bond or ring point while a crossing is bisected: the crossing
        kStallMatters,    // elsewhere: the search fails
    };
    StallKind ClassifyStall(const CVector& end, double r);
    // The attractor of an atom within reach of point, or null.
    CMaxPoint* NearestAttractor(const CVector& point) const;
    bool IsInside(double r, double b);
    // Progress by phi, else by theta, as the beta sphere and the rays write it.
    void SetSphereProgress() const;

    CAtom& m_atom;
    CMolecule& m_molecule;
    CQuadratureContext m_ctx;
    CLevelCache m_cache1, m_cache2, m_cache3;
    // A copy's own caches (the job's object uses the atom's).
    std::vector<double> m_cacheStore;
    std::unique_ptr<CFieldProbe> m_pField;
    CEvaluator* m_pEvaluator = nullptr;
    // The integration frame of the running integration (local to
    // integration coordinates).
    CMatrix m_frame;
    // The queued regions and pieces.
    std::vector<SRegion> m_regions;
    std::vector<SPiece> m_pieces;
    // On a copy: the progress of all pieces, this one's index and the work
    // it has done, and the messages it would have shown.
    CPieceProgress* m_pProgress = nullptr;
    int m_nPiece = 0;
    CPieceWork m_work;
    std::vector<std::string> m_messages;
    std::unique_ptr<CQuadratureLevel> m_levels[kLevelRoles];
    // Options of the running integration.
    double m_dStopS = 1e6;
    double m_dStopR = 9.0;
    double m_dRayStep = 1.0;
    int m_nMaxCrossings = 3;
    // The nesting depth whose tolerances the phi level takes. Its local
    // errors add up over its steps, each of which is a whole theta
    // integral: in radial coordinates, whose phi integrand bends wherever a
    // ray's crossings change, they add up to ten times the accuracy at depth
    // 0, so there, and in natural coordinates, it is held to deeper
    // depths' tolerances.
    int m_nPhiDepth = 0;
    // Radial coordinates hold both levels to depth 2. Their phi integrand
    // bends wherever a ray's crossings change, and at depth 1 the phi
    // level's steps fell differently on equivalent atoms, whose frames are
    // turned apart: benzene's carbons came out up to 5.2e-5 apart (7.2e-5
    // with the theta level alone at depth 2), now 1.2e-5. The theta level's
    // absolute tolerance at depth 1 left benzene's hydrogens 2.4e-5 to
    // 5.8e-5 above the same job at a tenth of the accuracy options, now
    // within 7e-6; benzene summed to 3.9e-4 above its electrons, now 2.0e-4
    // (the converged populations sum to 1.7e-4 above). It takes 2.2 times
    // the evaluations.
    static constexpr int kRadialPhiDepth = 2;
    static constexpr int kRadialThetaDepth = 2;
    // Natural coordinates: at depth 0 benzene's carbons came out 4e-4 above
    // their value at depth 1, a carbon and a hydrogen made seven and 4e-4,
    // and equivalent carbons were 2e-4 apart. At depth 1 a carbon was still
    // 1.5e-4 above the population the job converges to at a hundredth of
    // the accuracy options (the theta integrals of its carbon-carbon regions
    // climb fourfold towards the ring's normal); at depth 2 it comes within
    // 2e-5, for half as many evaluations again.
    static constexpr int kNaturalPhiDepth = 2;
    long m_nSphereEvaluations = 0;
    double m_dSphereShare = 0.0;
    JobClock m_clock;
    bool m_bSphereCompleted = false;
    bool m_bSphereFailed = false;
    bool m_bStopped = false;
    // A crossing is being bisected; the last membership test stalled on the
    // surface.
    bool m_bBisecting = false;
    bool m_bOnSurface = false;
    // The density's bond and ring points, and whether the last membership
    // test's path came near one of them.
    std::vector<CVector> m_saddles;
    bool m_bNearSaddle = false;
    const std::atomic<int>* m_pFirstFailed = nullptr;
    // The nesting depth whose tolerances the theta level of the beta sphere
    // and of radial coordinates takes.
    int m_nThetaDepth = 1;
    // The beta sphere holds its phi and theta levels one depth tighter than
    // their place: a hydrogen's sphere holds a tenth of an electron, whose
    // theta integrals of 0.02 the absolute tolerance of depth 1 (1e-5 at the
    // default options) left 1.6e-4 of it high, benzene's hydrogen 2e-5 high
    // and its Laplacian at 4e-5. At these depths the sphere comes within
    // 2.5e-6 of the same integration at a hundredth of the accuracy
    // options (the hydrogen's basin within 8e-6, L 1e-5), for 1.5 times
    // the evaluations of the sphere, a twentieth of a carbon's job.
    static constexpr int kSpherePhiDepth = 1;
    static constexpr int kSphereThetaDepth = 2;
    // With the force integrands selected. Where their core parts are
    // rewritten (SCoreForces), the forces ride on the theta level's steps
    // without steering them: at depth 2 bromine's sphere in BrCN came out
    // 2.2e-5 off a product Gauss rule in FAZA and 1.6e-5 high in N. One
    // depth further it comes within 3e-6 and 5e-7, for 1.2 times the
    // evaluations it took where the plain integrands' swings steered the
    // level (nickel's in Ni(CO)4 for 0.9 times). A window of part of the
    // sphere takes the same depth, so that windows that make up the
    // sphere add up to it.
    static constexpr int kSphereForceThetaDepth = 3;
    // The nesting depth whose tolerances the rays from the nucleus (the
    // beta sphere's and the radial basin's) take. Their running integrals
    // of the Laplacian (and of other integrands of either sign) swing
    // through the core to ten times and more the ray's final value, and the relative tolerance,
    // which follows the running value, lets each step there leave an error
    // that the valence part never cancels: at depth 2 the Laplacian of a
    // carbonyl oxygen came out at -1.3e-3 where depth 3 gives -1.3e-4. The
    // smoother ray integrals cost the levels above fewer steps, so depth 3
    // costs about as many evaluations in all.
    static constexpr int kRayDepth = 3;
    // Natural coordinates hold their theta level one depth tighter than
    // radial coordinates do, and their paths one depth below it: with the
    // paths at depth 2, methane's carbon, ammonia's nitrogen and benzene's
    // hydrogen came out 1.2e-4 to 1.4e-4 above the populations the same job
    // converges to at a hundredth of the accuracy options, and with the
    // theta level at depth 1 benzene's equivalent carbons scattered by 1e-4
    // and more. At depths 2 and 3 those atoms and water's oxygen come within
    // 6e-5 of their converged populations and equivalent carbons agree
    // within 3e-5, for about twice the evaluations.
    static constexpr int kNaturalThetaDepth = 2;
    static constexpr int kNaturalPathDepth = 3;
    // Natural coordinates: the bond points at radius R, and their directions
    // in the current region's integration frame.
    std::vector<CVector> m_BondPoints;
    double m_dNaturalCore = 0.0;
    // A path node's integrands where they are rewritten.
    std::vector<double> m_coreValues;
    std::vector<CVector> m_RegionBonds;
    bool m_bRegionBond = false;
    CVector m_RegionBondPoint;
    // The plane that gives the theta cut on the running arc of phi.
    int m_nCutPlane = kNearestPlane;
    // Global to the region's Cartesian frame, for the positions of the paths.
    CMatrix m_pathFrame;

    // The path's integrals at the end of its previous call.
    std::vector<double> m_pathPrevious;
    // The integrals on the path's nodes, the latest and the integrands of a node.
    CNodeQuadrature m_pathQuadrature;
    std::vector<double> m_pathIntegrals;
    std::vector<double> m_pathValues;
    long m_nPaths = 0;
    long m_nStalledPaths = 0;
    long m_nFadedPaths = 0;
    std::string m_sFailure;
    // The distance from the nucleus that the last path or ray reached.
    double m_dRadiusReached = 0.0;
};

// The right-hand side of a path of steepest ascent in arc length: dy/dt the
// unit gradient of the molecule's current field at y (3 values). Where the
// gradient vanishes exactly it gives 1e-24 y and raises searchFailed; a failed
// evaluation raises it too and returns -1 (stop).
int NucleusPathRhs(CMolecule& molecule, const double* y, double* dydt, int& searchFailed);
// The same on a probe of one thread.
int NucleusPathRhs(CFieldProbe& field, const double* y, double* dydt, int& searchFailed);
// The same rule for a gradient evaluated at y by the caller; nullptr stands
// for a failed evaluation.
int UnitGradientRhs(const CVector* gradient, const double* y, double* dydt, int& searchFailed);

// The point at distance R from the atom's nucleus on the bond path that runs
// from bond up to the atom, traced afresh from the bond point at tolerances
// near rounding; path (that bond path as traced) gives the way up and stands
// in where the new trace fails. The paths of a natural-coordinate region that
// leave the beta sphere close to its axis linger at the bond point, and their
// integrals follow a power of their distance from the true axis down to the
// smallest distances: an axis off by the path tracer's tolerance cuts off
// that tail, which on a carbon-carbon bond is a hundredth of an electron.
CVector BondPathPointAtRadius(CMolecule& molecule, const CAtom& atom, const CCritPoint& bond,
                              const CGradPath& path, double R);

// The radius of the beta sphere that natural coordinates integrate for the
// radius asked: the sphere has to lie inside the atom's basin. Where the
// sphere asked would reach beyond kSphereShare of the distance to the
// nearest bond point, whose zero-flux surface it would cut, that share of
// the distance is taken. Water's hydrogen, whose bond point lies 0.35 bohr
// from it: with the sphere of 0.5 the paths that leave its cap in the
// oxygen's basin run back to the bond point with a negative flux, the
// theta integrals turn rough, and the population came out 1.9e-4 above
// its converged value in 3.9 s; with 0.3, 1.9e-5 in 1.1 s.
inline constexpr double kSphereShare = 0.85;
double NaturalSphereRadius(const CMolecule& molecule, const CAtom& atom, double asked);
// The distance from the atom's nucleus to the density's nearest bond, ring or
// cage point; 0 when it has none.
double NearestSaddleDistance(const CMolecule& molecule, const CAtom& atom);

// A natural-coordinate region's angular window in its integration frame.
struct SRegionWindow {
    bool Skip = false; // the region's bond lies outside the window
    double PhiFrom = 0.0, PhiTo = 0.0, ThetaFrom = 0.0, ThetaTo = 0.0;
};

// The window of the region whose bond direction has local polar angles
// (thetaB, phiB), with the atom's integration frame already set from it. The
// dialog's window phiLo..phiHi, thetaLo..thetaHi (radians; zeroWidth when its
// phi lower is not below its upper) selects whole regions, half regions or
// none; tol is 10 times the accuracy of the region's bond path.
SRegionWindow ChooseRegionWindow(const CAtom& atom, double thetaB, double phiB, double phiLo, double phiHi,
                                 double thetaLo, double thetaHi, double R, double tol, bool zeroWidth);
