// The frame of the atom integrations and the beta sphere.

#include "integration/BasinQuadrature.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/FieldProbe.h"
#include "analysis/Molecule.h"
#include "platform/core/Format.h"
#include "platform/core/JobState.h"
#include "platform/core/Prompt.h"
#include "wavefunction/Evaluator.h"

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// The basin properties whose integrands are rewritten near the nucleus:
// FAXA, FAYA, FAZA and ERFX, ERFY, ERFZ.
constexpr int kForceOnNucleus = 31;
constexpr int kEhrenfestForce = 42;
// Angles (radians) this close to a whole half or full turn are one.
constexpr double kAngleSlack = 1e-9;

} // namespace

CBasinQuadrature::CBasinQuadrature(CAtom& atom, CMolecule& molecule)
    : m_atom(atom), m_molecule(molecule), m_cache1(atom.GetCache(1)), m_cache2(atom.GetCache(2)),
      m_cache3(atom.GetCache(3)), m_frame(atom.GetIntegrationFrame()) {
    m_ctx.Atom = &atom;
    m_ctx.Molecule = &molecule;
}

CBasinQuadrature::CBasinQuadrature(const CBasinQuadrature& job, CEvaluator& evaluator)
    : m_atom(job.m_atom), m_molecule(job.m_molecule), m_ctx(job.m_ctx), m_pEvaluator(&evaluator),
      m_frame(job.m_frame), m_dStopS(job.m_dStopS), m_dStopR(job.m_dStopR), m_dRayStep(job.m_dRayStep),
      m_nMaxCrossings(job.m_nMaxCrossings), m_nPhiDepth(job.m_nPhiDepth), m_saddles(job.m_saddles),
      m_nThetaDepth(job.m_nThetaDepth), m_dNaturalCore(job.m_dNaturalCore) {
    const std::size_t n = static_cast<std::size_t>(std::max(m_ctx.N, 0)) + 1;
    m_cacheStore.assign(3 * n, -1.0);
    m_cache1 = CLevelCache(m_cacheStore.data());
    m_cache2 = CLevelCache(m_cacheStore.data() + n);
    m_cache3 = CLevelCache(m_cacheStore.data() + 2 * n);
}

CBasinQuadrature::~CBasinQuadrature() = default;

CFieldProbe& CBasinQuadrature::Field() {
    if (!m_pField) {
        m_pField = m_pEvaluator ? std::make_unique<CFieldProbe>(m_molecule, *m_pEvaluator)
                                : std::make_unique<CFieldProbe>(m_molecule);
    }
    return *m_pField;
}

CVector CBasinQuadrature::FromIntegrationCoords(CVector rtp) const {
    return m_atom.LocalToGlobal(CMolecule::SphericalToCartesian(rtp) * m_frame);
}

void CBasinQuadrature::Say(const std::string& text) {
    if (m_pProgress)
        m_messages.push_back(text);
    else
        zel::ShowMessageBox(text);
}

void CBasinQuadrature::ReportProgress(double thetaShare) const {
    if (m_pProgress) {
        m_pProgress->Set(m_nPiece, m_work.Share(thetaShare));
        return;
    }
    const double from = m_ctx.Phi0, to = m_ctx.Phi1;
    double share = thetaShare;
    if (from != to) share = (m_ctx.Phi - from) / (to - from);
    if (share < 0.0) return;
    g_nProgress = static_cast<int>(share * 100.0 + 0.5);
}

std::vector<CBasinQuadrature::SPiece> CBasinQuadrature::SplitFewPieces(std::vector<SPiece> pieces) {
    // A piece of zero width (a window of one phi) stays whole: its theta
    // integral counts once.
    const auto wide = [](const SPiece& piece) { return piece.From != piece.To; };
    while (pieces.size() < static_cast<std::size_t>(kFewestPieces) &&
           std::any_of(pieces.begin(), pieces.end(), wide)) {
        std::vector<SPiece> halves;
        for (const SPiece& piece : pieces) {
            if (!wide(piece)) {
                halves.push_back(piece);
                continue;
            }
            const double middle = 0.5 * (piece.From + piece.To);
            halves.push_back(SPiece{piece.Region, piece.From, middle, piece.Factor, piece.CutPlane, piece.Of});
            halves.push_back(SPiece{piece.Region, middle, piece.To, piece.Factor, piece.CutPlane, piece.Of});
        }
        pieces = std::move(halves);
    }
    return pieces;
}

void CBasinQuadrature::AddRun(double from, double to, double factor, int cutPlane, Kind kind) {
    const int region = static_cast<int>(m_regions.size()) - 1;
    for (const auto& [a, b] : CutIntoPieces(from, to))
        m_pieces.push_back(SPiece{region, a, b, factor, cutPlane, kind});
}

bool CBasinQuadrature::RunPieces(int N, double* out, double* sphereOut) {
    const std::vector<SRegion> regions = std::move(m_regions);
    // The beta sphere queued with the regions is cut as it is on its own,
    // and its pieces come last: they are the shortest, and fill the cores
    // that the regions' last pieces leave idle.
    std::vector<SPiece> main, sphere;
    for (const SPiece& piece : m_pieces)
        (sphereOut && piece.Of == Kind::BetaSphere ? sphere : main).push_back(piece);
    std::vector<SPiece> pieces = SplitFewPieces(std::move(main));
    const std::size_t firstSphere = pieces.size();
    for (const SPiece& piece : SplitFewPieces(std::move(sphere)))
        pieces.push_back(piece);
    m_regions.clear();
    m_pieces.clear();
    const int count = static_cast<int>(pieces.size());
    struct SOutcome {
        bool Ran = false, Ok = false;
        std::vector<double> Values;
        std::string Failure;
        std::vector<std::string> Messages;
        long Paths = 0, Stalled = 0, Faded = 0;
        long Evaluations = 0;
        double Seconds = 0.0; // on its thread
    };
    const auto now = [this] { return m_clock ? m_clock() : SteadySeconds(); };
    std::vector<SOutcome> outcomes(static_cast<std::size_t>(count));
    // The beta sphere's pieces together count as one of the regions': the
    // sphere of water's oxygen took as many evaluations as one of its
    // regions' eight pieces, H2's half as many, a carbon's a twentieth of
    // its job.
    CPieceProgress progress(count);
    for (int i = static_cast<int>(firstSphere); i < count; ++i)
        progress.SetWeight(i, 1.0 / static_cast<double>(count - static_cast<int>(firstSphere)));
    // The first piece (in their order) that has failed: it stops the pieces
    // after it, and the pieces before it go on, so that the failure that
    // speaks for the job is the same on every run and for any number of
    // threads.
    std::atomic<int> firstFailed{count};
    const auto fail = [&firstFailed](int i) {
        int first = firstFailed.load();
        while (i < first && !firstFailed.compare_exchange_weak(first, i)) {
        }
    };
    const auto body = [&](int i, CEvaluator& evaluator) {
        if (firstFailed.load() < i) return;
        SOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
        outcome.Ran = true;
        try {
            const SPiece& piece = pieces[static_cast<std::size_t>(i)];
            CBasinQuadrature copy(*this, evaluator);
            copy.m_pProgress = &progress;
            copy.m_nPiece = i;
            copy.m_pFirstFailed = &firstFailed;
            outcome.Values.assign(static_cast<std::size_t>(N), 0.0);
            const long evaluations = evaluator.Count();
            const double started = now();
            outcome.Ok = copy.RunPiece(regions[static_cast<std::size_t>(piece.Region)], piece, outcome.Values.data());
            outcome.Seconds = std::max(now() - started, 0.0);
            outcome.Evaluations = evaluator.Count() - evaluations;
            outcome.Failure = copy.m_sFailure;
            outcome.Messages = std::move(copy.m_messages);
            outcome.Paths = copy.m_nPaths;
            outcome.Stalled = copy.m_nStalledPaths;
            outcome.Faded = copy.m_nFadedPaths;
            progress.Set(i, 1.0);
        } catch (const std::bad_alloc&) {
            outcome.Ok = false;
            outcome.Failure = "The integration ran out of memory.";
        }
        if (!outcome.Ok) fail(i);
    };
    const bool complete = ForEachPieceOf(m_molecule, count, body);
    m_nSphereEvaluations = 0;
    m_bSphereCompleted = complete && !IsCancelRequested();
    double sphereSeconds = 0.0, allSeconds = 0.0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const SOutcome& outcome = outcomes[i];
        m_nPaths += outcome.Paths;
        m_nStalledPaths += outcome.Stalled;
        m_nFadedPaths += outcome.Faded;
        allSeconds += outcome.Seconds;
        if (i < firstSphere) continue;
        m_nSphereEvaluations += outcome.Evaluations;
        sphereSeconds += outcome.Seconds;
        m_bSphereCompleted = m_bSphereCompleted && outcome.Ok;
    }
    m_dSphereShare = allSeconds > 0.0 ? sphereSeconds / allSeconds : 0.0;
    // The first piece that failed on its own account speaks for the job.
    m_bSphereFailed = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const SOutcome& outcome = outcomes[i];
        if (!outcome.Ran || outcome.Ok) continue;
        if (outcome.Failure.empty() && outcome.Messages.empty()) continue;
        m_bSphereFailed = i >= firstSphere;
        if (m_sFailure.empty()) m_sFailure = outcome.Failure;
        for (const std::string& message : outcome.Messages)
            zel::ShowMessageBox(message);
        break;
    }
    // The sphere's integrals stand even where a region failed.
    const auto add = [&](std::size_t from, std::size_t to, double* target) {
        std::vector<double> sum(static_cast<std::size_t>(N), 0.0);
        for (std::size_t i = from; i < to; ++i) {
            const double factor = pieces[i].Factor;
            for (int j = 0; j < N; ++j)
                sum[static_cast<std::size_t>(j)] += factor * outcomes[i].Values[static_cast<std::size_t>(j)];
        }
        for (int j = 0; j < N; ++j)
            target[j] += sum[static_cast<std::size_t>(j)];
    };
    if (sphereOut && firstSphere < pieces.size() && m_bSphereCompleted)
        add(firstSphere, pieces.size(), sphereOut);
    if (!complete || firstFailed.load() < count || IsCancelRequested()) return false;
    add(0, firstSphere, out);
    return true;
}

bool CBasinQuadrature::RunPiece(const SRegion& region, const SPiece& piece, double* y) {
    m_ctx.Region = region.Index;
    m_ctx.RegionCount = region.Count;
    m_ctx.Phi0 = region.Phi0;
    m_ctx.Phi1 = region.Phi1;
    m_ctx.Theta0 = region.Theta0;
    m_ctx.Theta1 = region.Theta1;
    m_ctx.Radius = region.Radius;
    m_ctx.Phi = piece.From;
    m_ctx.Theta = region.Theta0;
    m_frame = region.Frame;
    m_RegionBonds = region.Bonds;
    m_bRegionBond = region.HasBond;
    m_RegionBondPoint = region.BondPoint;
    m_nCutPlane = piece.CutPlane;
    m_work = CPieceWork(piece.From, piece.To);

    const COdeSolver::Rhs sphereRay = [this](double t, const double*, double* dydt) {
        return BetaSphereRadialRhs(t, dydt);
    };
    const COdeSolver::Rhs radialRay = [this](double t, const double*, double* dydt) {
        return RadialRayRhs(t, dydt);
    };
    const COdeSolver::Rhs sphereTheta = [&](double t, const double*, double* dydt) {
        return SphereThetaRhs(t, dydt, sphereRay);
    };
    SetCoreForces(region, piece.Of);
    switch (piece.Of) {
    case Kind::BetaSphere:
        m_nPhiDepth = kSpherePhiDepth;
        m_nThetaDepth = m_core.Selected ? kSphereForceThetaDepth : kSphereThetaDepth;
        m_phiNodes.clear();
        m_phiValues.clear();
        return RunPhiLevel(sphereTheta, piece.From, piece.To, y, false) &&
               (!m_core.Tabulated || IntegrateForcesOverPhi(sphereTheta, piece.From, piece.To, y));
    case Kind::Radial:
        m_nPhiDepth = kRadialPhiDepth;
        m_nThetaDepth = kRadialThetaDepth;
        return RunPhiLevel(
            [&](double t, const double*, double* dydt) { return SphereThetaRhs(t, dydt, radialRay); },
            piece.From, piece.To, y, true);
    case Kind::Natural:
        m_nPhiDepth = kNaturalPhiDepth;
        return RunPhiLevel([this](double t, const double*, double* dydt) { return NaturalThetaRhs(t, dydt); },
                           piece.From, piece.To, y, false);
    }
    return false;
}

bool CBasinQuadrature::Stopped() const {
    return IsCancelRequested() || m_bStopped || (m_pFirstFailed && m_pFirstFailed->load() < m_nPiece);
}

void CBasinQuadrature::Stop() {
    m_bStopped = true;
    if (!m_pFirstFailed) g_bCancel = 1;
}

CQuadratureLevel* CBasinQuadrature::Level(LevelRole role, int n) {
    CQuadratureLevel* level = EnsureLevel(m_levels[role], n);
    if (level && (role == kPhiLevel || role == kThetaLevel)) level->SetUnsteered(m_core.Unsteered);
    return level;
}

void CBasinQuadrature::Prepare() {
    m_cache1 = CLevelCache(m_atom.GetCache(1));
    m_cache2 = CLevelCache(m_atom.GetCache(2));
    m_cache3 = CLevelCache(m_atom.GetCache(3));
    m_frame = m_atom.GetIntegrationFrame();
    const CIntegOptions& options = m_molecule.GetIntegOptions();
    m_ctx.AbsAccuracy = options.AbsAccuracy;
    m_ctx.RelAccuracy = options.RelAccuracy;
    m_dStopS = options.StopS;
    m_dStopR = options.StopR;
    m_dRayStep = options.RayStep;
    m_nMaxCrossings = options.MaxIntersections;
    m_saddles.clear();
    for (int type : {-1, 1})
        for (const auto& point : *m_molecule.GetList(type))
            if (point->GetFieldIndex() == 0) m_saddles.push_back(point->GetPosition());
}

void CBasinQuadrature::ShowMessage(const char* format, int flag) {
    Say(zel::Sprintf(format, flag));
}

void CBasinQuadrature::NoteFailure(const char* level, double radius, const std::string& reason) {
    if (!m_sFailure.empty() || Stopped()) return;
    std::string where;
    double phi = m_ctx.Phi;
    if (m_ctx.RegionCount > 0) {
        // As the status line of the regions shows it.
        where = zel::Sprintf(" in region %d of %d", m_ctx.Region, m_ctx.RegionCount);
        phi -= m_ctx.Phi0;
    }
    m_sFailure = zel::Sprintf("%s failed%s at Phi = %0.4lf, Theta = %0.4lf, R = %0.4lf: %s.", level,
                              where.c_str(), phi * kDegrees, m_ctx.Theta * kDegrees, radius, reason.c_str());
}

void CBasinQuadrature::SetSphereProgress() const {
    ReportProgress(m_ctx.Theta0 < m_ctx.Theta1 ? (m_ctx.Theta - m_ctx.Theta0) / (m_ctx.Theta1 - m_ctx.Theta0)
                                               : -1.0);
}

bool CBasinQuadrature::RunPhiLevel(const COdeSolver::Rhs& thetaRhs, double from, double to, double* y,
                                   bool radial) {
    m_cache1.Clear();
    m_ctx.FailPhi = 0;
    if (from == to) {
        // Zero width: the theta integral at the one phi, without a width; the
        // symmetry factor makes up for it.
        std::fill(y, y + m_ctx.N, 0.0);
        thetaRhs(from, y, y);
        return !m_ctx.FailPhi && !Stopped();
    }
    CQuadratureLevel* level = Level(kPhiLevel, m_ctx.N);
    if (!level) return false;
    level->SetLimits(std::fabs(to - from), kLevelMaxSteps);
    // Each step of this level is a whole theta integral. The solver starts
    // from the estimate of the piece's integral, the theta integral at its
    // start times its width, and with a first step of a fixed share of the
    // width. Left to itself, it judged its first step from the difference
    // of theta integrals 1e-7 apart, which is their noise (at the middle of
    // an arc, where the arcs start, the integrand is flat), spent two theta
    // integrals on it, and then crept up from a step of a hundred-thousandth
    // of the width: a fifth of each piece's theta integrals.
    //
    // Radial coordinates keep the solver's own start: their phi integrand
    // bends wherever a ray's crossings change, and started so the dimer's
    // atoms moved by up to 7e-5 and their sum from -1.7e-5 to +1.6e-4.
    (void)level->Solver().SetFirstStep(radial ? 0.0 : kPhiFirstStep * std::fabs(to - from));
    const bool reached = level->Run(thetaRhs, from, to, Rel(m_nPhiDepth), Abs(m_nPhiDepth), y,
                                    radial ? CQuadratureLevel::kFromZero : CQuadratureLevel::kFromEstimate);
    const bool ok = reached && !Stopped() && !m_ctx.FailPhi;
    if (!ok) {
        if (level->SolverFailed()) {
            m_ctx.Phi = level->Reached();
            NoteFailure("Phi integration", m_dRadiusReached, level->FailureReason());
            ShowMessage(kPhiFailed, level->Flag());
        }
        if (radial) Stop();
    }
    return ok;
}

int CBasinQuadrature::IntegrateBetaSphere(double phi0, double phi1, double theta0, double theta1, double R,
                                          int N, double* out) {
    Prepare();
    if (phi1 < phi0) phi1 += 2.0 * std::numbers::pi;
    m_ctx.Phi0 = phi0;
    m_ctx.Phi1 = phi1;
    m_ctx.Theta0 = theta0;
    m_ctx.Theta1 = theta1;
    m_ctx.Radius = R;
    m_ctx.N = N;
    if (N < 1) return 0;

    std::vector<double> y(static_cast<std::size_t>(N), 0.0);
    m_regions.clear();
    m_pieces.clear();
    QueueWindow(Kind::BetaSphere);
    if (!RunPieces(N, y.data())) return 0;
    std::copy(y.begin(), y.end(), out);
    return 1;
}

void CBasinQuadrature::QueueBetaSphere(double phi0, double phi1, double theta0, double theta1, double R,
                                       int N) {
    Prepare();
    if (phi1 < phi0) phi1 += 2.0 * std::numbers::pi;
    m_ctx.Phi0 = phi0;
    m_ctx.Phi1 = phi1;
    m_ctx.Theta0 = theta0;
    m_ctx.Theta1 = theta1;
    m_ctx.Radius = R;
    m_ctx.N = N;
    QueueWindow(Kind::BetaSphere);
}

void CBasinQuadrature::QueueWindow(Kind kind) {
    m_regions.push_back(SRegion{0,
                                0,
                                m_ctx.Phi0,
                                m_ctx.Phi1,
                                m_ctx.Theta0,
                                m_ctx.Theta1,
                                m_ctx.Radius,
                                m_frame,
                                {},
                                false,
                                CVector()});
    AddRun(m_ctx.Phi0, m_ctx.Phi1, 1.0, kNearestPlane, kind);
}

int CBasinQuadrature::SphereThetaRhs(double t, double* dydt, const COdeSolver::Rhs& rayRhs) {
    const int N = m_ctx.N;
    m_ctx.Phi = t;
    m_ctx.FailTheta = 0;
    m_cache2.Clear();
    if (m_cache1.Enter(t, dydt, N)) return 0;
    m_work.Begin(t);

    bool ok = false;
    if (m_ctx.Theta0 == m_ctx.Theta1) {
        rayRhs(m_ctx.Theta0, dydt, dydt);
        ok = !m_ctx.FailTheta && !Stopped();
    } else if (CQuadratureLevel* level = Level(kThetaLevel, N)) {
        level->SetLimits(m_ctx.Theta1 - m_ctx.Theta0, kLevelMaxSteps);
        ok = level->Run(rayRhs, m_ctx.Theta0, m_ctx.Theta1, Rel(m_nThetaDepth), Abs(m_nThetaDepth), dydt) && !Stopped() &&
             !m_ctx.FailTheta;
        if (!ok) {
            if (level->SolverFailed()) {
                m_ctx.Theta = level->Reached();
                NoteFailure("Theta integration", m_dRadiusReached, level->FailureReason());
                ShowMessage(kThetaFailed, level->Flag());
            }
            Stop();
        }
    }
    if (ok && m_core.Tabulated) {
        m_phiNodes.push_back(t);
        for (int j : m_core.Unsteered)
            m_phiValues.push_back(dydt[j]);
    }
    return EndThetaLevel(ok, t, dydt);
}

bool CBasinQuadrature::IntegrateForcesOverPhi(const COdeSolver::Rhs& thetaRhs, double from, double to,
                                              double* y) {
    const std::size_t k = m_core.Unsteered.size();
    if (k == 0 || from == to) return true;
    const double lo = std::min(from, to), hi = std::max(from, to);
    std::vector<double> nodes, values;
    // The theta integrals in phi's order, each phi once.
    const auto tabulate = [&] {
        std::vector<std::size_t> order(m_phiNodes.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [this](std::size_t a, std::size_t b) { return m_phiNodes[a] < m_phiNodes[b]; });
        nodes.clear();
        values.clear();
        for (std::size_t i : order) {
            if (!nodes.empty() && m_phiNodes[i] == nodes.back()) continue;
            nodes.push_back(m_phiNodes[i]);
            values.insert(values.end(), m_phiValues.begin() + static_cast<std::ptrdiff_t>(i * k),
                          m_phiValues.begin() + static_cast<std::ptrdiff_t>((i + 1) * k));
        }
    };
    tabulate();
    // The parts of the gaps within the piece that are wider than the
    // largest, cut into parts no wider, at the piece's end where it lies
    // inside a gap.
    const double largest = std::clamp(kPhiLargestGap * std::pow(m_ctx.RelAccuracy / kGapAccuracy, 1.0 / 6.0),
                                      kPhiLargestGap / 16.0, 2.0 * kPhiLargestGap);
    std::vector<double> more;
    for (std::size_t j = 0; j + 1 < nodes.size(); ++j) {
        const double a = std::max(lo, nodes[j]), b = std::min(hi, nodes[j + 1]);
        if (!(a < b) || !(b - a > largest)) continue;
        if (a > nodes[j]) more.push_back(a);
        if (b < nodes[j + 1]) more.push_back(b);
        const int parts = static_cast<int>(std::ceil((b - a) / largest));
        for (int m = 1; m < parts; ++m)
            more.push_back(a + (b - a) * m / parts);
    }
    if (!more.empty()) {
        std::vector<double> scratch(static_cast<std::size_t>(m_ctx.N));
        for (double phi : more)
            if (thetaRhs(phi, nullptr, scratch.data()) != 0) return false;
        tabulate();
    }
    std::vector<double> integrals(k);
    if (!IntegrateTabulated(nodes, values, static_cast<int>(k), from, to, integrals.data())) {
        NoteFailure("Phi integration", m_dRadiusReached, "the theta integrals do not cover the piece");
        Stop();
        return false;
    }
    for (std::size_t i = 0; i < k; ++i)
        y[m_core.Unsteered[i]] = integrals[i];
    return true;
}

// The phi level's step after its theta level ran: a failed level fails the phi
// step (zero derivatives, the failure flag for the outer solver); a good one is
// kept for the solver's repeated calls at the same phi.
int CBasinQuadrature::EndThetaLevel(bool ok, double t, double* dydt) {
    const int N = m_ctx.N;
    if (!ok) {
        m_ctx.FailPhi = 1;
        std::fill(dydt, dydt + N, 0.0);
        return -1;
    }
    m_cache1.Store(t, dydt, N);
    return 0;
}

int CBasinQuadrature::BetaSphereRadialRhs(double t, double* dydt) {
    const int N = m_ctx.N;
    m_ctx.Theta = t;
    m_ctx.FailR = 0;
    m_cache3.Clear();
    if (m_cache2.Enter(t, dydt, N)) return 0;
    const double s = m_ctx.Theta1 > m_ctx.Theta0 ? std::sin(t) : 1.0;
    if (s == 0.0) return 0;

    SetStatusTextF("Beta-sphere integration: Phi = %0.4lf,   Theta = %0.4lf", m_ctx.Phi * kDegrees,
                   m_ctx.Theta * kDegrees);
    SetSphereProgress();

    if (!IntegrateRay(0.0, m_ctx.Radius, dydt)) {
        m_ctx.FailTheta = 1;
        Stop();
        std::fill(dydt, dydt + N, 0.0);
        return -1;
    }
    for (int i = 0; i < N; ++i)
        dydt[i] *= s;
    m_cache2.Store(t, dydt, N);
    return 0;
}

bool CBasinQuadrature::IntegrateRay(double start, double end, double* out) {
    const int N = m_ctx.N;
    // The ray runs on the solver with the population's and the Laplacian's
    // integrals alone, which steer its steps (the Laplacian swings through
    // the core, the density falls steeply there); the N integrals are
    // integrated on its accepted steps (CNodeQuadrature), as a gradient
    // path's are, instead of costing the solver's every step N-long vector
    // operations.
    CQuadratureLevel* level = Level(kRayLevel, kRayState);
    if (!level) return false;
    COdeSolver& solver = level->Solver();
    level->SetLimits(0.0, 0);
    (void)solver.SetMaxOrder(kPathOrder);
    const double rel = Rel(kRayDepth), abs = Abs(kRayDepth);
    const double absTol[kRayState] = {abs, abs};
    double state[kRayState] = {0.0, 0.0};
    const COdeSolver::Rhs steer = [this](double r, const double*, double* d) {
        return RaySteering(r, d);
    };
    m_pathValues.assign(static_cast<std::size_t>(N), 0.0);
    m_pathQuadrature.Start(N);
    bool ok = BetaSphereIntegrand(start, m_pathValues.data()) == 0 &&
              solver.Init(steer, start, state, rel, absTol) == COdeSolver::Status::Success;
    if (ok) m_pathQuadrature.Add(start, m_pathValues.data());
    double r = start;
    std::string reason;
    for (long steps = 0; ok && r < end; ++steps) {
        if (steps == kMaxRaySteps) {
            reason = zel::Sprintf("the ray took %ld steps", kMaxRaySteps);
            ok = false;
            break;
        }
        const COdeSolver::Status status = solver.Step(end, r, state);
        if (status != COdeSolver::Status::Success && status != COdeSolver::Status::RhsFailed) {
            reason = zel::Sprintf("the solver stopped, flag = %d", solver.LastFlag());
            if (!solver.LastMessage().empty()) reason += " (" + solver.LastMessage() + ")";
        }
        ok = status == COdeSolver::Status::Success && !Stopped() && !m_ctx.FailR &&
             BetaSphereIntegrand(r, m_pathValues.data()) == 0;
        if (ok) m_pathQuadrature.Add(r, m_pathValues.data());
    }
    if (!ok || Stopped() || m_ctx.FailR) {
        if (!reason.empty() && !Stopped()) NoteFailure("Ray integration", r, reason);
        return false;
    }
    m_pathQuadrature.Total(out);
    if (m_core.Sphere && !AddSphereFlux(end, out)) return false;
    return true;
}

int CBasinQuadrature::RaySteering(double t, double* dydt) {
    dydt[0] = dydt[1] = 0.0;
    if (t <= 0.0) return 0;
    if (Stopped()) {
        m_ctx.FailR = 1;
        return -1;
    }
    // The density and L = -lap(rho)/4, from the orbitals' first derivatives
    // and Laplacians alone.
    CFieldProbe& field = Field();
    if (!field.EvaluateDensity(FromIntegrationCoords(CVector(t, m_ctx.Theta, m_ctx.Phi)), false)) {
        NoteFailure("The integrand", t, "the wavefunction could not be evaluated");
        m_ctx.FailR = 1;
        return -1;
    }
    const double rho = field.GetLastValue(), L = field.GetLaplacianTerm();
    if (!std::isfinite(rho) || !std::isfinite(L)) {
        NoteFailure("The integrand", t, "a property value is not finite");
        m_ctx.FailR = 1;
        return -1;
    }
    dydt[0] = t * t * rho;
    dydt[1] = t * t * L;
    return 0;
}

int CBasinQuadrature::BetaSphereIntegrand(double t, double* dydt) {
    const int N = m_ctx.N;
    if (m_cache3.Enter(t, dydt, N)) return 0;
    if (t <= 0.0) return 0;
    if (Stopped()) {
        m_ctx.FailR = 1;
        return -1;
    }
    const CVector point = FromIntegrationCoords(CVector(t, m_ctx.Theta, m_ctx.Phi));
    CFieldProbe& field = Field();
    if (!field.Evaluate(point, 1, &m_atom)) {
        NoteFailure("The integrand", t, "the wavefunction could not be evaluated");
        m_ctx.FailR = 1;
        return -1;
    }
    const double* values = field.GetSelectedValues();
    const double r2 = t * t;
    for (int i = 0; i < N; ++i) {
        // A value that is not finite would only end in an accuracy failure
        // somewhere above, or worse, in the results.
        if (!std::isfinite(values[i])) {
            NoteFailure("The integrand", t, "a property value is not finite");
            std::fill(dydt, dydt + N, 0.0);
            m_ctx.FailR = 1;
            return -1;
        }
        dydt[i] = r2 * values[i];
    }
    if (m_core.On && (t < m_core.Outer || t <= m_core.Inner) && !RewriteCoreForces(t, point, dydt)) {
        std::fill(dydt, dydt + N, 0.0);
        m_ctx.FailR = 1;
        return -1;
    }
    m_cache3.Store(t, dydt, N);
    return 0;
}

void CBasinQuadrature::SetCoreForces(const SRegion& region, Kind kind) {
    m_core = SCoreForces();
    if (kind == Kind::Natural && !(m_dNaturalCore > 0.0)) return;
    for (int k = 0; k < 3; ++k) {
        m_core.Force[k] = PackedPosition(m_molecule, kForceOnNucleus + k);
        m_core.Ehrenfest[k] = PackedPosition(m_molecule, kEhrenfestForce + k);
    }
    for (int k = 0; k < 3; ++k) {
        m_core.AnyForce = m_core.AnyForce || m_core.Force[k] >= 0;
        m_core.AnyEhrenfest = m_core.AnyEhrenfest || m_core.Ehrenfest[k] >= 0;
    }
    const bool any = m_core.AnyForce || m_core.AnyEhrenfest;
    if (kind == Kind::Natural) {
        // The paths start on the sphere, where w is 1, and their levels
        // steer by the rewritten integrals; beyond a sphere that leaves w
        // too little room to fall they keep the plain integrands.
        const double outer = m_dNaturalCore;
        if (!any || !(region.Radius <= kCrowdedShare * outer)) return;
        m_core.On = true;
        m_core.Outer = outer;
        m_core.Inner = std::max(kCoreInnerShare * outer, region.Radius);
        return;
    }
    // Every direction: theta over the whole half turn, phi over whole turns.
    const double turns = (region.Phi1 - region.Phi0) / (2.0 * std::numbers::pi);
    const bool everyDirection = region.Theta0 <= kAngleSlack && region.Theta1 >= std::numbers::pi - kAngleSlack &&
                                turns >= 1.0 - kAngleSlack && std::fabs(turns - std::round(turns)) <= kAngleSlack;
    m_core.Selected = any;
    for (int k = 0; k < 3; ++k)
        for (int j : {m_core.Force[k], m_core.Ehrenfest[k]})
            if (j >= 0) m_core.Unsteered.push_back(j);
    if (!any || !everyDirection) return;
    // The sphere's rays end at its radius; the radial rays' first segment
    // reaches the safe radius or the last radius a ray is followed to.
    const double outer = kind == Kind::BetaSphere ? region.Radius
                                                  : std::min(m_atom.GetNearestCritDistance(), m_dStopR);
    if (!(outer > 0.0)) return;
    m_core.On = true;
    m_core.Sphere = kind == Kind::BetaSphere;
    m_core.Outer = outer;
    m_core.Inner = m_core.Sphere ? outer : kCoreInnerShare * outer;
    m_core.Tabulated = m_core.Sphere && m_atom.GetCharge() <= kLightCharge;
}

bool CBasinQuadrature::HalfStressDifference(const CVector& d, double r, CVector* out) {
    CFieldProbe& field = Field();
    const CVector nucleus = m_atom.GetPosition();
    CTensor sigma[2];
    for (int side = 0; side < 2; ++side) {
        if (!field.EvaluateStress(side == 0 ? nucleus + d : nucleus - d)) {
            NoteFailure("The integrand", r, "the wavefunction could not be evaluated");
            return false;
        }
        sigma[side] = field.GetIntegrandStress();
    }
    *out = 0.5 * (sigma[0] * d - sigma[1] * d);
    if (std::isfinite(out->x) && std::isfinite(out->y) && std::isfinite(out->z)) return true;
    NoteFailure("The integrand", r, "a property value is not finite");
    return false;
}

bool CBasinQuadrature::AddSphereFlux(double R, double* out) {
    if (!m_core.AnyEhrenfest) return true;
    const CVector d = FromIntegrationCoords(CVector(R, m_ctx.Theta, m_ctx.Phi)) - m_atom.GetPosition();
    CVector half;
    if (!HalfStressDifference(d, R, &half)) return false;
    AddToEhrenfest(-R * half, out);
    return true;
}

void CBasinQuadrature::AddToEhrenfest(const CVector& flux, double* out) const {
    const double fk[3] = {flux.x, flux.y, flux.z};
    for (int k = 0; k < 3; ++k)
        if (m_core.Ehrenfest[k] >= 0) out[m_core.Ehrenfest[k]] += fk[k];
}

bool CBasinQuadrature::RewriteCoreForces(double r, const CVector& point, double* values, bool ray) {
    CFieldProbe& field = Field();
    double w = 1.0, slope = 0.0;
    if (r > m_core.Inner) {
        const double width = m_core.Outer - m_core.Inner;
        const double s = (r - m_core.Inner) / width, u = 1.0 - s;
        w = 1.0 - s * s * s * s * (35.0 + s * (-84.0 + s * (70.0 - 20.0 * s)));
        slope = -140.0 * s * s * s * u * u * u / width;
    }
    const CVector nucleus = m_atom.GetPosition();
    const CVector d = point - nucleus;
    // A ray's integrands carry its volume element r^2.
    const double volume = ray ? r * r : 1.0;
    const CVector toR = (1.0 / r) * d;
    // The Ehrenfest force first: the stress tensor is the point's.
    const CVector sr = field.GetIntegrandStress() * toR;
    const double srk[3] = {sr.x, sr.y, sr.z};
    for (int k = 0; k < 3; ++k) {
        const int j = m_core.Ehrenfest[k];
        if (j >= 0) values[j] = (1.0 - w) * values[j] + volume * slope * srk[k];
    }
    if (!m_core.AnyForce) return true;
    const double rho = field.GetLastValue();
    if (!field.EvaluateDensityValue(nucleus - d)) {
        NoteFailure("The integrand", r, "the wavefunction could not be evaluated");
        return false;
    }
    const double opposite = field.GetLastValue();
    if (!std::isfinite(opposite)) {
        NoteFailure("The integrand", r, "a property value is not finite");
        return false;
    }
    // Z d / r^3 (times r^2 on a ray) times the density less w times its
    // odd part.
    const double charge = ray ? m_atom.GetCharge() / r : m_atom.GetCharge() / (r * r * r);
    const double scale = charge * ((1.0 - 0.5 * w) * rho - 0.5 * w * opposite);
    const double dk[3] = {d.x, d.y, d.z};
    for (int k = 0; k < 3; ++k) {
        const int j = m_core.Force[k];
        if (j >= 0) values[j] = scale * dk[k];
    }
    return true;
}
