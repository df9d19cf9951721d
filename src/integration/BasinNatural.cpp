// The basin in natural coordinates: outside the beta sphere, along the
// density's gradient paths x' = -grad rho that leave the sphere at (theta,
// phi). The path integral carries the volume element J, dJ/ds = -lap(rho) J,
// which starts as the flux of the path field through the sphere.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <numbers>

#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/FieldProbe.h"
#include "analysis/GradPath.h"
#include "analysis/Molecule.h"
#include "integration/BasinQuadrature.h"
#include "platform/core/Format.h"
#include "platform/core/JobState.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = 180.0 / kPi;
// A path is integrated in calls of this many steps, at most kPathCalls times:
// where it runs into a critical point other than a maximum the gradient
// vanishes and the path stalls.
constexpr long kPathSteps = 90;
constexpr int kPathCalls = 30;
// The tolerance of a path's position, relative to its distance from the
// region's axis where it leaves the sphere; and the least tolerance, below
// which that distance is lost in the rounding of the coordinates. A path
// that leaves the sphere beside a bond lingers at the bond point for a time
// that goes with the logarithm of its distance from the bond path, and its
// volume element grows all the while: on the side of a carbon-carbon bond's
// pi density its integrals grow like that distance to a power beyond -1, so
// that an error of 1% in the distance is one of 1.5% in the path's
// integrals. Every error of the solver moves the path off the bond path,
// never onto it, and shortens its stay: at 1% the theta integrals of
// benzene's carbons beside the pi direction scattered by 0.5% and came out
// low, the carbons 7e-4 low on average and 1.3e-3 apart. At 1e-6 they are
// smooth, for 5% more evaluations: the smoother integrals cost the theta
// level fewer paths.
constexpr double kOffsetTolerance = 1e-6;
constexpr double kSmallestTolerance = 1e-13;
// The least distance (bohr) from the region's axis at the sphere of a path
// that is followed. The paths closer to a carbon-carbon bond of benzene
// than a distance d carry a share of the carbon that falls like d^0.6 (the
// layer they fill beside the interatomic surface thins like that): 3.4e-4
// below 1e-9 bohr and 2e-5 below 1e-11; with the least distance at 1e-15
// instead of 1e-13, two carbons came out 1.5e-7 and 4.5e-6 higher.
constexpr double kSmallestOffset = 1e-13;
// A path has left the region's bond point behind when it is this far (bohr)
// beyond twice the closest it came to it.
constexpr double kBondPointReach = 0.05;
// Calls of kPathSteps a path may take at the tight tolerances besides.
constexpr int kTightPathCalls = 20;
// A path leaving the sphere on the near side of a region's bond is beside it
// where its offset tolerance is below the tolerance of this depth.
constexpr int kNearBondDepth = 2;
// The azimuths where the theta cut changes its plane are looked for at this
// spacing, then bisected.
constexpr double kKinkSampling = kPi / 360.0;

double Azimuth(CVector v) {
    return CMolecule::CartesianToSpherical(v).z;
}

} // namespace

void CBasinQuadrature::AddNaturalRegion(double phi0, double phi1, double theta0, double theta1, double R,
                                        int N, double factor) {
    Prepare();
    if (phi1 < phi0) phi1 += 2.0 * kPi;
    m_ctx.Phi0 = phi0;
    m_ctx.Phi1 = phi1;
    m_ctx.Theta0 = theta0;
    m_ctx.Theta1 = theta1;
    m_ctx.Radius = R;
    m_ctx.N = N;

    // The other bonds' directions in this region's integration frame.
    m_RegionBonds.clear();
    for (const CVector& point : m_BondPoints) {
        const CVector u = m_frame * m_atom.GlobalToLocal(point);
        const double length = u.Length();
        if (length > 0.0) m_RegionBonds.push_back(u / length);
    }
    m_regions.push_back(SRegion{m_ctx.Region, m_ctx.RegionCount, phi0, phi1, theta0, theta1, R, m_frame,
                                m_RegionBonds, m_bRegionBond, m_RegionBondPoint});

    m_nCutPlane = kNearestPlane;
    const std::vector<double> kinks =
        phi0 < phi1 && theta0 < theta1 ? CutKinks(phi0, phi1) : std::vector<double>();
    if (kinks.empty()) {
        AddRun(phi0, phi1, factor, kNearestPlane);
        return;
    }

    // Where another plane becomes the nearest, the cut, and the theta
    // integral with it, has a kink in phi. A solver stepping across it
    // misjudges its error there, and where its steps happen to fall decides
    // the result: on the nitrogen of ammonia a change of the integrand at
    // the level of rounding moved the population by 5e-4 and the energy by
    // 3e-4 (1e-4 and 7e-5 by arcs). The window is therefore
    // integrated arc by arc between the kinks, each arc with the one plane
    // that is nearest on it, continued past the arc's end where the solver
    // steps beyond it, so that every arc's integrand is smooth. An arc
    // starts away from a kink: the solver starts with small steps, and at a
    // kink the cut runs through the direction equidistant from three bonds,
    // where the paths are costly. An arc between two kinks is run from its
    // middle out to both ends.
    //
    // Over a full turn the arcs run from kink to kink all round, wherever
    // the frame puts phi = 0, and each from its middle out: an atom's
    // result then does not depend on how its frame happens to be turned
    // (equivalent atoms agree), and no arc runs across the middle of the
    // turn between two kinks. On an atom whose bonds lie in a plane the
    // kinks are the plane's normal and the middles lie in the plane, where
    // the paths run into the ring points.
    const bool fullTurn = std::fabs(phi1 - phi0 - 2.0 * kPi) <= 1e-12 * kPi;
    std::vector<double> ends;
    if (fullTurn) {
        ends = kinks;
        // A kink at the window's ends is left out by CutKinks.
        int before = -1, after = -1;
        const double margin = 1e-3 * kKinkSampling;
        ThetaCut(phi0 + margin, &after);
        ThetaCut(phi1 - margin, &before);
        if (before != after) ends.insert(ends.begin(), phi0);
        ends.push_back(ends.front() + 2.0 * kPi);
    } else {
        ends.push_back(phi0);
        ends.insert(ends.end(), kinks.begin(), kinks.end());
        ends.push_back(phi1);
    }
    // A run downwards counts with the opposite sign.
    const auto run = [&](double from, double to, int plane) {
        AddRun(from, to, to > from ? factor : -factor, plane);
    };
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        const double a = ends[k], b = ends[k + 1];
        const double middle = 0.5 * (a + b);
        int plane = kNearestPlane;
        ThetaCut(middle, &plane);
        if (fullTurn) {
            run(middle, a, plane);
            run(middle, b, plane);
        } else if (k == 0) {
            run(a, b, plane);
        } else if (k + 2 == ends.size()) {
            run(b, a, plane);
        } else {
            run(middle, a, plane);
            run(middle, b, plane);
        }
    }
}

int CBasinQuadrature::IntegrateNaturalRegions(int N, double* out, double* sphereOut) {
    m_ctx.N = N;
    if (N < 1) {
        m_regions.clear();
        m_pieces.clear();
        return 0;
    }
    m_molecule.SetFieldIndex(0);
    return RunPieces(N, out, sphereOut) ? 1 : 0;
}

int CBasinQuadrature::NaturalThetaRhs(double t, double* dydt) {
    const int N = m_ctx.N;
    m_ctx.Phi = t;
    m_ctx.FailTheta = 0;
    m_cache2.Clear();
    if (m_cache1.Enter(t, dydt, N)) return 0;
    m_work.Begin(t);

    const COdeSolver::Rhs pathRhs = [this](double theta, const double*, double* d) {
        return NaturalPathRhs(theta, d);
    };
    bool ok = false;
    if (m_ctx.Theta0 == m_ctx.Theta1) {
        pathRhs(m_ctx.Theta0, dydt, dydt);
        ok = !m_ctx.FailTheta && !Stopped();
    } else {
        // Theta runs from the region's bond up to the nearest plane that
        // bisects it and another bond direction, at this phi.
        int plane = -1;
        const double cut = ThetaCut(t, &plane, m_nCutPlane);
        m_ctx.ThetaCut = cut;
        if (CQuadratureLevel* level = Level(kThetaLevel, N)) {
            // Downwards from the cut, so that the solver starts where the
            // paths are easy and ends at the bond. Paths that leave the
            // sphere ever closer to the bond pass ever closer to its bond
            // point and linger there, their volume element growing with
            // -lap(rho) all the while: the path integral grows like a power
            // theta^-b towards the bond, 0 < b < 1 (0.2 to 0.5 on the
            // bonds of water, ammonia and methane), an integrable
            // singularity that a solver stepping in theta itself resolves
            // poorly. The level therefore runs in u, theta = theta0 + (cut -
            // theta0) u^5, where the integrand goes like u^(4 - 5b) and
            // vanishes smoothly at the bond. A lower power leaves a
            // derivative that is infinite there (u^0.8 for u^3 on methane):
            // the solver then misjudges its error towards the bond, each
            // theta integral is off by ten times its tolerance, and the phi
            // level sums that noise.
            const double theta0 = m_ctx.Theta0;
            const double width = cut - theta0;
            const COdeSolver::Rhs uRhs = [this, &pathRhs, theta0, width, N](double u, const double*,
                                                                            double* d) {
                const double u2 = u * u;
                const double u4 = u2 * u2;
                const int result = pathRhs(theta0 + width * u4 * u, d, d);
                const double weight = 5.0 * width * u4;
                for (int i = 0; i < N; ++i)
                    d[i] *= weight;
                return result;
            };
            level->SetLimits(1.0, kLevelMaxSteps);
            ok = level->Run(uRhs, 1.0, 0.0, Rel(kNaturalThetaDepth), Abs(kNaturalThetaDepth), dydt) &&
                 !Stopped() && !m_ctx.FailTheta;
            if (!ok) {
                if (level->SolverFailed()) {
                    const double u = level->Reached();
                    m_ctx.Theta = theta0 + width * std::pow(u, 5);
                    NoteFailure("Theta integration", m_dRadiusReached, level->FailureReason());
                    ShowMessage(kThetaFailed, level->Flag());
                }
                Stop();
            }
            for (int i = 0; i < N; ++i)
                dydt[i] = -dydt[i];
        }
    }
    return EndThetaLevel(ok, t, dydt);
}

int CBasinQuadrature::NaturalPathRhs(double t, double* dydt) {
    const int N = m_ctx.N;
    m_ctx.Theta = t;
    m_ctx.FailR = 0;
    if (m_cache2.Enter(t, dydt, N)) return 0;
    const double R = m_ctx.Radius;
    // The path's distance from the region's axis where it leaves the sphere,
    // on the side of the region's bond; on the far side it never comes near
    // the bond point.
    const bool nearSide = t < 0.5 * kPi;
    const double offset = R * std::sin(t);
    // Closer to the bond than this the path cannot be told from the bond
    // path, and what it adds is below every tolerance.
    if (nearSide && !(offset >= kSmallestOffset)) return 0;

    const CVector x0 = FromIntegrationCoords(CVector(R, t, m_ctx.Phi));
    CFieldProbe& field = Field();
    if (!field.Evaluate(x0, -2)) {
        NoteFailure("The integrand", R, "the wavefunction could not be evaluated");
        m_ctx.FailTheta = 1;
        return -1;
    }
    const CVector g = field.GetGradient();

    // The solver carries the path's state alone: the population integral,
    // which steers its steps with the density, the volume element and the
    // position. The N integrals are integrated on its accepted steps
    // (CNodeQuadrature), from the integrands there: a state of N + 4 values
    // cost the solver's every step N-long vector operations, four fifths of
    // the time of a job on benzene's carbons with the overlap integrals.
    CQuadratureLevel* level = Level(kPathLevel, kPathState);
    if (!level) {
        m_ctx.FailTheta = 1;
        return -1;
    }
    COdeSolver& solver = level->Solver();
    level->SetLimits(0.0, 0);
    // The integrals' interpolants reach the fifth degree; steps that a
    // higher order would take are too long for them.
    (void)solver.SetMaxOrder(kPathOrder);
    double state[kPathState] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double* y = state;
    // The flux of the path field -grad rho through the sphere's element.
    y[kVolume] = -R * std::sin(t) * (g * m_atom.RelativeToNucleus(x0));
    // The path runs in the region's Cartesian frame about the nucleus, z
    // along the region's bond. A path that leaves the sphere close to the
    // bond runs beside the bond path up to the bond point, lingers there and
    // leaves it along the interatomic surface; its distance from the bond
    // path decides how long it lingers, and its volume element grows all
    // the while where the Laplacian is negative: its integrals follow a
    // power of that distance, down to the smallest distances (on a
    // carbon-carbon bond, over the side of the pi density, nearly its
    // inverse, and a hundredth of an electron lies within a micro-radian of
    // the bond). Up to the bond point the positions are therefore held to a
    // millionth of the path's distance from the bond where it left the
    // sphere: the solver's error in the position, whichever way it points,
    // becomes part of that distance (along the bond it turns sideways where
    // the bond path bends). Once the path has left the bond point behind,
    // the usual tolerance is enough.
    m_pathFrame = m_frame * m_atom.GetLocalFrame();
    const CVector p0 = CMolecule::SphericalToCartesian(CVector(R, t, m_ctx.Phi));
    y[kPosition] = p0.x;
    y[kPosition + 1] = p0.y;
    y[kPosition + 2] = p0.z;
    const double pathRel = Rel(kNaturalPathDepth), pathAbs = Abs(kNaturalPathDepth);
    const double tightAbs = std::clamp(kOffsetTolerance * offset, kSmallestTolerance, pathAbs);
    const double tightRel = std::clamp(kOffsetTolerance * std::sin(t), kSmallestTolerance, pathRel);
    // Which paths count as beside the bond (held to their offset, and given
    // the tight calls besides) does not change with the paths' depth.
    bool tight = m_bRegionBond && nearSide &&
                 (kOffsetTolerance * offset < Abs(kNearBondDepth) ||
                  kOffsetTolerance * std::sin(t) < Rel(kNearBondDepth));
    double closest = std::numeric_limits<double>::infinity();
    // The volume element starts as the flux through the sphere, as small as
    // the path's offset from the bond, and every later integral is a
    // multiple of it: it is held relative to its start. Held to the absolute
    // tolerance alone it was free to be wrong by more than its own size
    // until the path had lingered at the bond point, and the paths that leave
    // within a micro-radian of a carbon-carbon bond of benzene came out 2.5%
    // apart where phi changed by 1e-9.
    const double volumeAbs = std::max(std::min(pathAbs, pathRel * std::fabs(y[kVolume])), 1e-300);
    // Elsewhere the positions are held one depth tighter than the integrals:
    // the solver's long strides through the tails (sigma, below) carry an
    // error in the position into the rest of the path, and a path a little
    // off its course is noise in the theta level's integrand. Held so, the
    // atoms of water, ammonia, methane, benzene and the pyridone dimer took
    // as many evaluations as before (547M against 546M), and benzene's
    // populations summed to 1.2e-4 above its electrons instead of 2.4e-4.
    const double positionRel = Rel(kNaturalPathDepth + 1), positionAbs = Abs(kNaturalPathDepth + 1);
    const COdeSolver::Weights weights = [&](const double* st, double* w) {
        w[kPopulation] = 1.0 / (pathRel * std::fabs(st[kPopulation]) + pathAbs);
        w[kVolume] = 1.0 / (pathRel * std::fabs(st[kVolume]) + volumeAbs);
        if (tight) {
            const double d = (PathPoint(st + kPosition) - m_RegionBondPoint).Length();
            closest = std::min(closest, d);
            tight = d <= 2.0 * closest + kBondPointReach;
        }
        for (int i = kPosition; i < kPosition + 3; ++i)
            w[i] = tight ? 1.0 / (tightRel * std::fabs(st[i]) + tightAbs)
                         : 1.0 / (positionRel * std::fabs(st[i]) + positionAbs);
        return 0;
    };
    // The solver runs in sigma = ln(1 + s) rather than in the arc parameter
    // s itself (ds/dsigma = 1 + s = e^sigma). Where the density falls off
    // exponentially the path's distance grows with ln s and its volume
    // element falls as 1/s, so that steps in s grew by a few per cent each
    // and half of every path's steps went to its tail beyond 3 bohr; in
    // sigma the position runs straight on and the volume element falls
    // evenly. Near the sphere the two agree. The path still ends at s = the
    // stop s option.
    const COdeSolver::Rhs stateRhs = [this](double sigma, const double* st, double* d) {
        const int status = NaturalPathStateRhs(st, d);
        const double ds = std::exp(sigma);
        for (int i = 0; i < kPathState; ++i)
            d[i] *= ds;
        return status;
    };
    const double stopSigma = std::log1p(m_dStopS);
    // What the theta level multiplies the path's integrals by (its variable
    // u, theta = theta0 + (cut - theta0) u^5; 1 on a single theta).
    double weight = 1.0;
    if (m_ctx.ThetaCut > m_ctx.Theta0 && t > m_ctx.Theta0 && m_ctx.Theta1 > m_ctx.Theta0) {
        const double width = m_ctx.ThetaCut - m_ctx.Theta0;
        weight = 5.0 * width * std::pow((t - m_ctx.Theta0) / width, 0.8);
    }
    using Status = COdeSolver::Status;
    bool accepted = false;
    std::string reason;
    m_pathPrevious.clear();
    m_pathIntegrals.assign(static_cast<std::size_t>(N), 0.0);
    double* integrals = m_pathIntegrals.data();
    ++m_nPaths;
    m_pathQuadrature.Start(N);
    double sigma = 0.0;
    // The integrands at a node of the path (its state st at sigma), per
    // unit of sigma.
    const auto addNode = [&](const double* st) {
        const double* values = NaturalPathIntegrand(st);
        if (!values) return false;
        m_pathQuadrature.Add(sigma, values, st[kVolume] * std::exp(sigma));
        return true;
    };
    if (addNode(y) && solver.Init(stateRhs, 0.0, y, weights) == Status::Success) {
        int tightCalls = 0;
        for (int call = 0; call < kPathCalls; ++call) {
            // One call: up to kPathSteps steps of the solver, each a node.
            Status status = Status::Success;
            long steps = 0;
            bool stepped = false;
            for (; steps < kPathSteps; ++steps) {
                status = solver.Step(stopSigma, sigma, y);
                if (status != Status::Success || Stopped() || m_ctx.FailR) break;
                stepped = true;
                if (!addNode(y)) break;
                if (sigma == stopSigma) break;
            }
            if (Stopped() || m_ctx.FailR) break;
            if (status == Status::Success && sigma == stopSigma) {
                accepted = true;
                break;
            }
            // A path that did not step at all, or that the solver gave up on
            // (accuracy, convergence or error-test failures), has integrated
            // nothing that can be trusted.
            if (!stepped || status != Status::Success) {
                reason = zel::Sprintf("the solver failed on the gradient path, flag = %d", solver.LastFlag());
                if (!solver.LastMessage().empty()) reason += " (" + solver.LastMessage() + ")";
                break;
            }
            // A path on its way to the region's bond point, or lingering
            // there, takes its small steps at the tight tolerances: they do
            // not count, and it has not stalled, since it leaves the point
            // with its volume element grown the more the longer it stayed.
            if (tight && tightCalls < kTightPathCalls) {
                ++tightCalls;
                --call;
                continue;
            }
            // Out of steps: where the path has run into a bond, ring or cage
            // point its gradient vanishes and it would stall forever; the rest
            // of it adds nothing.
            const CVector end = PathPoint(y + kPosition);
            if (2.0 * m_ctx.AbsAccuracy > m_molecule.FindNearestCritPoint(end, nullptr, -2, 1, 0)) {
                ++m_nStalledPaths;
                accepted = true;
                break;
            }
            // Anywhere else it goes on, unless it has stopped adding to the
            // integrals where nothing will make it add again: a path that
            // lingers at a critical point the searches did not find (LiF
            // has such points far behind its nuclei, where the density is
            // 1e-5), one that lingers at a ring point and leaves it slowly
            // along its axis (a planar ring atom's paths near the ring
            // plane), or one that crawls out where the density is 1e-7.
            // Such a path changes its integrals by less than the accuracy
            // options divided by ten over a whole call, and where the Laplacian
            // of the density is not negative its volume element only
            // shrinks from there on. Run on to the stop value, such paths
            // changed the atoms of LiF by less than 1e-5.
            m_pathQuadrature.Total(integrals);
            if (call > 0 && PathHasFaded(end, integrals, weight)) {
                ++m_nFadedPaths;
                accepted = true;
                break;
            }
            m_pathPrevious.assign(integrals, integrals + N);
            if (call + 1 == kPathCalls) {
                field.Evaluate(end, -1);
                reason = zel::Sprintf("the gradient path was still adding to the integrals after %ld steps, "
                                      "where the density is %.3e",
                                      kPathSteps * kPathCalls, field.GetLastValue());
            }
        }
    }
    m_pathQuadrature.Total(integrals);
    const CVector last = PathPoint(y + kPosition);
    SetStatusTextF(
        "Integration, region %d of %d (Phi = 0...%0.0lf): Phi = %0.4lf, Theta = %0.4lf, R = %0.1lf",
        m_ctx.Region, m_ctx.RegionCount, (m_ctx.Phi1 - m_ctx.Phi0) * kDegrees,
        (m_ctx.Phi - m_ctx.Phi0) * kDegrees, t * kDegrees, m_atom.RelativeToNucleus(last).Length());
    // The theta level steps in u (theta = theta0 + (cut - theta0) u^5) from
    // the cut down to the bond.
    ReportProgress(m_ctx.Theta0 < m_ctx.Theta1 && m_ctx.ThetaCut > m_ctx.Theta0
                       ? 1.0 - std::pow(std::max(t - m_ctx.Theta0, 0.0) / (m_ctx.ThetaCut - m_ctx.Theta0), 0.2)
                       : -1.0);

    if (!accepted) {
        m_dRadiusReached = m_atom.RelativeToNucleus(last).Length();
        if (!reason.empty()) NoteFailure("Gradient path", m_dRadiusReached, reason);
        m_ctx.FailTheta = 1;
        Stop();
        return -1;
    }
    m_dRadiusReached = m_atom.RelativeToNucleus(last).Length();
    // The rewritten Ehrenfest force integrates to the whole basin's: the
    // flux of the stress tensor through the path's element of the sphere,
    // R^2 sin(theta) sigma r/R, takes the sphere's share back out.
    if (m_core.On && m_core.AnyEhrenfest) {
        CVector half;
        if (!HalfStressDifference(m_atom.RelativeToNucleus(x0), R, &half)) {
            m_ctx.FailTheta = 1;
            Stop();
            return -1;
        }
        AddToEhrenfest(R * std::sin(t) * half, integrals);
    }
    std::copy(integrals, integrals + N, dydt);
    m_cache2.Store(t, dydt, N);
    return 0;
}

CVector CBasinQuadrature::PathPoint(const double* p) const {
    return m_atom.AbsoluteFromNucleus(CVector(p[0], p[1], p[2]) * m_pathFrame);
}

bool CBasinQuadrature::PathHasFaded(const CVector& end, const double* y, double weight) {
    const int N = m_ctx.N;
    if (m_pathPrevious.size() != static_cast<std::size_t>(N)) return false;
    const double w = std::min(weight, 1.0);
    for (int i = 0; i < N; ++i) {
        const double change = std::fabs(y[i] - m_pathPrevious[static_cast<std::size_t>(i)]);
        if (!(w * change <= w * Rel(1) * std::fabs(y[i]) + Abs(1))) return false;
    }
    // dJ/ds = -lap(rho) J = 4 L J.
    CFieldProbe& field = Field();
    if (!field.Evaluate(end, 1, &m_atom)) return false;
    return field.GetValues()[1] <= 0.0;
}

int CBasinQuadrature::NaturalPathStateRhs(const double* y, double* dydt) {
    std::fill(dydt, dydt + kPathState, 0.0);
    if (Stopped()) {
        m_ctx.FailR = 1;
        return -1;
    }
    // The density, its gradient and L = -lap(rho)/4, which need no more than
    // the orbitals' first derivatives and Laplacians.
    CFieldProbe& field = Field();
    if (!field.EvaluateDensity(PathPoint(y + kPosition), true)) {
        NoteFailure("The integrand", m_atom.RelativeToNucleus(PathPoint(y + kPosition)).Length(),
                    "the wavefunction could not be evaluated");
        m_ctx.FailR = 1;
        return -1;
    }
    const double rho = field.GetLastValue(), L = field.GetLaplacianTerm();
    const double J = y[kVolume];
    if (!std::isfinite(rho) || !std::isfinite(L)) {
        NoteFailure("The integrand", m_atom.RelativeToNucleus(PathPoint(y + kPosition)).Length(),
                    "a property value is not finite");
        m_ctx.FailR = 1;
        return -1;
    }
    dydt[kPopulation] = J * rho;
    // dJ/ds = -lap(rho) J = 4 L J.
    dydt[kVolume] = 4.0 * L * J;
    const CVector g = m_pathFrame * field.GetGradient();
    dydt[kPosition] = -g.x;
    dydt[kPosition + 1] = -g.y;
    dydt[kPosition + 2] = -g.z;
    return 0;
}

const double* CBasinQuadrature::NaturalPathIntegrand(const double* y) {
    const int N = m_ctx.N;
    CFieldProbe& field = Field();
    const CVector point = PathPoint(y + kPosition);
    const double r = m_atom.RelativeToNucleus(point).Length();
    if (!field.Evaluate(point, 2, &m_atom)) {
        NoteFailure("The integrand", r, "the wavefunction could not be evaluated");
        m_ctx.FailR = 1;
        return nullptr;
    }
    const double* values = field.GetSelectedValues();
    for (int i = 0; i < N; ++i) {
        if (!std::isfinite(values[i])) {
            NoteFailure("The integrand", r, "a property value is not finite");
            m_ctx.FailR = 1;
            return nullptr;
        }
    }
    if (!m_core.On || !(r < m_core.Outer)) return values;
    m_coreValues.assign(values, values + N);
    if (!RewriteCoreForces(r, point, m_coreValues.data(), false)) {
        m_ctx.FailR = 1;
        return nullptr;
    }
    return m_coreValues.data();
}

double CBasinQuadrature::ThetaCut(double phi, int* plane, int only) const {
    double cut = m_ctx.Theta1;
    *plane = -1;
    if (only == -1) return cut;
    const double c = std::cos(phi), s = std::sin(phi);
    for (int i = 0; i < static_cast<int>(m_RegionBonds.size()); ++i) {
        const CVector& u = m_RegionBonds[static_cast<std::size_t>(i)];
        if (std::fabs(u.z - 1.0) < 0.001) continue; // the region's own bond
        // The polar angle, at this azimuth, of the plane that bisects the
        // directions of the region's axis and u.
        double a = std::atan2(1.0 - u.z, u.x * c + u.y * s);
        if (a < 0.0) a += kPi;
        if (i == only) {
            *plane = i;
            return a;
        }
        if (a < cut) {
            cut = a;
            *plane = i;
        }
    }
    return cut;
}

std::vector<double> CBasinQuadrature::CutKinks(double phi0, double phi1) const {
    std::vector<double> kinks;
    const int samples = static_cast<int>(std::ceil((phi1 - phi0) / kKinkSampling));
    const auto planeAt = [this](double phi) {
        int plane = -1;
        ThetaCut(phi, &plane);
        return plane;
    };
    double before = phi0;
    int plane = planeAt(phi0);
    for (int k = 1; k <= samples; ++k) {
        const double sample = phi0 + (phi1 - phi0) * k / samples;
        const int next = planeAt(sample);
        if (next != plane) {
            // Bisected to rounding.
            double low = before, high = sample;
            for (int i = 0; i < 100 && high - low > 1e-13; ++i) {
                const double middle = 0.5 * (low + high);
                (planeAt(middle) == plane ? low : high) = middle;
            }
            const double kink = 0.5 * (low + high);
            // A kink at an end of the window needs no arc of its own.
            const double margin = 1e-3 * kKinkSampling;
            if (kink - phi0 > margin && phi1 - kink > margin &&
                (kinks.empty() || kink - kinks.back() > margin))
                kinks.push_back(kink);
            plane = next;
        }
        before = sample;
    }
    return kinks;
}

CVector BondPathPointAtRadius(CMolecule& molecule, const CAtom& atom, const CCritPoint& bond,
                              const CGradPath& path, double R) {
    const CVector fallback = path.PointAtRadius(atom, R);
    const CVector start = bond.GetPosition();
    const CVector nucleus = atom.AbsoluteFromNucleus(CVector());
    // A bond point inside the sphere has no bond path through it.
    if (!((start - nucleus).Length() > R)) return fallback;
    // Up the eigenvector of the positive curvature, on the side of the atom.
    if (!molecule.EvaluateHessian(start)) return fallback;
    const CTensor hessian = molecule.GetHessianEigen();
    if (!hessian.HasEigenData()) return fallback;
    CVector up = hessian.GetEigenvectors()->Column(2);
    if (up * (fallback - start) < 0.0) up = up * -1.0;
    // A short first step: the paths that leave the bond point off the
    // eigenvector close in on the bond path as they climb.
    const double s0 = std::min(1e-3, 1e-3 * (nucleus - start).Length());
    const CVector y0 = start + s0 * up;
    double y[3] = {y0.x, y0.y, y0.z};
    std::unique_ptr<COdeSolver> solver;
    try {
        solver = std::make_unique<COdeSolver>(3);
    } catch (const std::bad_alloc&) {
        return fallback;
    }
    int failed = 0;
    // The axis has to be right to well below the least offset of a path
    // that is followed (kSmallestOffset): the paths on the near side of an
    // axis off by d pass the true bond path at every azimuth within a
    // quarter turn of the side it is off to, and their integrals spike
    // there, a band only a few times d wide that the theta level steps
    // across. On benzene a relative tolerance of 1e-12 left one carbon-
    // carbon axis 9e-12 bohr off (1e-13 and 1e-15 agree to 2e-13 and 2e-14);
    // the carbons came out 8.8e-5 apart and 6e-5 low on average, within 2.2e-5
    // of one another at 1e-14.
    constexpr double kAxisRelTolerance = 1e-14;
    const double absTol[3] = {0.1 * kAxisRelTolerance, 0.1 * kAxisRelTolerance, 0.1 * kAxisRelTolerance};
    const COdeSolver::Rhs rhs = [&](double, const double* yy, double* dydt) {
        return NucleusPathRhs(molecule, yy, dydt, failed);
    };
    if (solver->Init(rhs, 0.0, y, kAxisRelTolerance, absTol) != COdeSolver::Status::Success) return fallback;
    (void)solver->SetMaxNumSteps(100000);
    // At unit speed the distance from the nucleus falls by at most the arc
    // length, so stepping by what is left to R never passes it.
    double s = 0.0;
    for (int i = 0; i < 1000; ++i) {
        const double left = (CVector(y[0], y[1], y[2]) - nucleus).Length() - R;
        if (left <= 1e-12 * std::max(R, 1.0)) break;
        double reached = 0.0;
        if (solver->Solve(s + left, reached, y) != COdeSolver::Status::Success || failed) return fallback;
        s = reached;
    }
    const CVector end(y[0], y[1], y[2]);
    // The new trace has to end where the old one did, to the old one's accuracy.
    if (!((end - fallback).Length() <= std::max(1e-3, 1000.0 * path.GetAccuracy()))) return fallback;
    return end;
}

namespace {

// The distance from the atom's nucleus to the density's nearest critical
// point of these types; infinite when it has none.
double NearestDensityPoint(const CMolecule& molecule, const CAtom& atom, std::initializer_list<int> types) {
    double nearest = std::numeric_limits<double>::infinity();
    for (int type : types)
        for (const auto& point : *molecule.GetList(type))
            if (point->GetFieldIndex() == 0)
                nearest = std::min(nearest, (point->GetPosition() - atom.GetPosition()).Length());
    return nearest;
}

} // namespace

double NaturalSphereRadius(const CMolecule& molecule, const CAtom& atom, double asked) {
    const double nearest = NearestDensityPoint(molecule, atom, {-1});
    return asked > kSphereShare * nearest ? kSphereShare * nearest : asked;
}

double NearestSaddleDistance(const CMolecule& molecule, const CAtom& atom) {
    const double nearest = NearestDensityPoint(molecule, atom, {-1, 1, 3});
    return std::isfinite(nearest) ? nearest : 0.0;
}

SRegionWindow ChooseRegionWindow(const CAtom& atom, double thetaB, double phiB, double phiLo, double phiHi,
                                 double thetaLo, double thetaHi, double R, double tol, bool zeroWidth) {
    SRegionWindow window{false, phiLo, phiHi, thetaLo, thetaHi};
    if (zeroWidth) return window;

    window = {false, 0.0, 2.0 * kPi, 0.0, kPi};
    const CMatrix J = atom.GetIntegrationFrame();
    const double width = phiHi - phiLo;
    // A bond along the local z axis: the window turned into the region's frame.
    const auto turned = [&](double phi) {
        const CVector w = J * CMolecule::SphericalToCartesian(CVector(R, kPi / 2.0, phi));
        window.PhiFrom = Azimuth(w);
        window.PhiTo = window.PhiFrom + width;
        if (window.PhiFrom > window.PhiTo) window.PhiTo += 2.0 * kPi;
        return window;
    };
    if (std::fabs(thetaB) < tol) return turned(phiLo);
    if (std::fabs(kPi - thetaB) < tol) return turned(phiHi);

    bool inside = false;
    for (double phi : {phiB, phiB + 2.0 * kPi, phiB - 2.0 * kPi})
        inside = inside || (phiLo - tol < phi && phi < phiHi + tol);
    if (!inside) {
        window.Skip = true;
        return window;
    }
    if (std::fabs(width - 2.0 * kPi) <= tol) return window;

    bool onBorder = false;
    for (double border : {phiHi, phiLo})
        for (double shift : {0.0, 2.0 * kPi, -2.0 * kPi})
            onBorder = onBorder || std::fabs(border - phiB + shift) < tol;
    if (!onBorder) return window;

    // Half the region: the half on the window's side of the border plane,
    // told by a probe just off the bond, a quarter turn from the local z axis.
    const double phi1 = Azimuth(J * CVector(0.0, 0.0, R));
    const CVector probe = CMolecule::SphericalToCartesian(CVector(R, 100.0 * tol, phi1 + kPi / 2.0)) * J;
    double phiP = Azimuth(probe);
    if (phiP < phiLo) phiP += 2.0 * kPi;
    double from = 0.0;
    if (phiLo <= phiP && phiP <= phiHi) {
        from = phi1;
        if (from >= 2.0 * kPi) from -= 2.0 * kPi;
    } else {
        from = phi1 - kPi;
        if (from < 0.0) from += 2.0 * kPi;
        if (from >= 2.0 * kPi) from -= 2.0 * kPi;
    }
    window.PhiFrom = from;
    window.PhiTo = from + kPi;
    window.ThetaFrom = 0.0;
    window.ThetaTo = kPi;
    return window;
}
