/*
 * Carries out the shared quadrature frame: argument-keyed level caches, a per-level solver
 * wrapper, the cut of an outer range into fixed pieces, piece progress, and packed positions of
 * basin properties. CQuadratureLevel::Run reuses one solver across runs and resets its flags,
 * tolerances and start state on each call. A level's right-hand side begins with
 * CLevelCache::Enter and ends with Store, so that repeated solver calls at one argument skip the
 * inner integration. Progress flows from CPieceWork::Share into CPieceProgress::Set, which only
 * ever raises g_nProgress.
 */
#include "integration/Quadrature.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "analysis/Molecule.h"
#include "analysis/PropertyTable.h"
#include "platform/core/Format.h"
#include "platform/core/JobState.h"
#include "wavefunction/Evaluator.h"

// A cache without an array stores nothing. Entry 0 gets the key only after the values are copied.
void CLevelCache::Store(double t, const double* values, int n) {
    if (!m_data) return;
    std::copy(values, values + n, m_data + 1);
    m_data[0] = t;
}

// This does not check for a null view, so callers test Holds first, as Enter does.
void CLevelCache::Load(double* values, int n) const {
    std::copy(m_data + 1, m_data + 1 + n, values);
}

bool CLevelCache::Enter(double t, double* values, int n) const {
    if (Holds(t)) {
        Load(values, n);
        return true;
    }
    std::fill(values, values + n, 0.0);
    return false;
}

CQuadratureLevel::CQuadratureLevel(int n)
    : m_solver(n), m_zero(static_cast<std::size_t>(n), 0.0), m_start(static_cast<std::size_t>(n), 0.0),
      m_absTol(static_cast<std::size_t>(n), 0.0) {}

void CQuadratureLevel::SetLimits(double maxStep, long maxSteps) {
    // Both calls only fail for negative input, which no level passes.
    (void)m_solver.SetMaxStep(maxStep > 0.0 ? maxStep : 0.0);
    (void)m_solver.SetMaxNumSteps(maxSteps > 0 ? maxSteps : 0);
}

bool CQuadratureLevel::Run(const COdeSolver::Rhs& rhs, double t0, double t1, double relTol, double absTol,
                           double* y, Start start) {
    using Status = COdeSolver::Status;
    m_nFlag = 0;
    m_dReached = t0;
    m_bSolverFailed = false;
    // Zeroing y first leaves it defined when the run ends before the solver is called.
    std::fill(y, y + Size(), 0.0);
    std::fill(m_absTol.begin(), m_absTol.end(), absTol);
    // An absolute tolerance no error can reach: the component's weight in
    // the solver's error norm is zero.
    for (int j : m_unsteered)
        if (j >= 0 && j < Size()) m_absTol[static_cast<std::size_t>(j)] = std::numeric_limits<double>::max();
    // The integrand at t0 is the solver's first call as well; the levels'
    // caches hand it over. A right-hand side that fails here ends the run
    // before the solver is called.
    std::fill(m_start.begin(), m_start.end(), 0.0);
    if (start == kFromEstimate) {
        // The integrand is taken at t0 with a zero state, and a nonzero return aborts the run. For
        // example, an integrand of 2 over 0..0.5 gives a start of 1.
        if (rhs(t0, m_zero.data(), m_start.data()) != 0) return false;
        for (double& value : m_start)
            value *= t1 - t0;
    }
    if (m_solver.Init(rhs, t0, m_start.data(), relTol, m_absTol.data()) != Status::Success) return false;
    double t = t0;
    const Status status = m_solver.Solve(t1, t, y);
    // This takes the estimate off again, so y holds the integral alone. A solver state of 3.4 from
    // a start of 1.0 gives 2.4.
    for (std::size_t i = 0; i < m_start.size(); ++i)
        y[i] -= m_start[i];
    m_nFlag = m_solver.LastFlag();
    m_dReached = t;
    // A right-hand side that stopped the run gives some other status, so it is not counted as a
    // solver failure.
    m_bSolverFailed = status == Status::TooMuchWork || status == Status::Failed;
    return status == Status::Success;
}

std::string CQuadratureLevel::FailureReason() const {
    std::string reason = zel::Sprintf("the solver stopped, flag = %d", m_nFlag);
    const std::string& diagnostic = m_solver.LastMessage();
    if (!diagnostic.empty()) reason += " (" + diagnostic + ")";
    return reason;
}

CQuadratureLevel* EnsureLevel(std::unique_ptr<CQuadratureLevel>& level, int n) {
    // A level made for another number of integrals is rebuilt rather than reused.
    if (level && level->Size() != n) level.reset();
    if (!level) {
        try {
            // An allocation failure leaves `level` empty and returns nullptr instead of throwing.
            level = std::make_unique<CQuadratureLevel>(n);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return level.get();
}

// Depth 2 with a tolerance of 1e-4 gives 1e-6.
double LevelTolerance(double tolerance, int depth) {
    for (int i = 0; i < depth; ++i)
        tolerance *= 0.1;
    return tolerance;
}

double MinimalRayStep(double stopR) {
    // Radii below 1 bohr use 1. A stop r of 0.5 gives 1e-4 bohr, and a stop r of 20 gives 2e-3.
    return std::max(stopR, 1.0) / 1e4;
}

int SelectedBasinCount(const CMolecule& molecule) {
    return molecule.GetSelectedValueCount(true);
}

int PackedPosition(const CMolecule& molecule, int property) {
    if (property < 0 || property >= kBasinIntegrands || !molecule.IsBasinPropertySelected(property))
        return -1;
    // The position counts the selected properties below this one. With 0, 3 and 5 selected,
    // property 5 is at 2.
    int position = 0;
    for (int i = 0; i < property; ++i)
        position += molecule.IsBasinPropertySelected(i) ? 1 : 0;
    return position;
}

void ScalePackedResults(const CMolecule& molecule, double* results, int n, double factor) {
    for (int j = 0; j < n; ++j)
        results[j] *= factor;
    // The volume integrands are 1e-12 inside their isosurface.
    for (int property : {38, 39}) {
        const int j = PackedPosition(molecule, property);
        if (j >= 0 && j < n) results[j] *= 1e12;
    }
}

std::vector<std::pair<double, double>> CutIntoPieces(double from, double to) {
    // The epsilon keeps an exact multiple of kPieceWidth from rounding up. A quarter turn gives 1
    // piece, pi gives 2, and an empty range still gives 1.
    const int count = std::max(1, static_cast<int>(std::ceil(std::fabs(to - from) / kPieceWidth - 1e-9)));
    std::vector<std::pair<double, double>> pieces;
    for (int k = 0; k < count; ++k) {
        const double a = from + (to - from) * k / count;
        // The last piece ends exactly at `to`, so the pieces cover the range without a rounding
        // gap.
        const double b = k + 1 == count ? to : from + (to - from) * (k + 1) / count;
        pieces.emplace_back(a, b);
    }
    return pieces;
}

void CPieceProgress::Set(int piece, double share) {
    std::atomic<int>& own = m_permille[static_cast<std::size_t>(piece)];
    const int permille = static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000.0);
    // A share at or below the piece's last report changes nothing, which keeps each piece
    // monotone.
    if (permille <= own.load(std::memory_order_relaxed)) return;
    own.store(permille, std::memory_order_relaxed);
    double sum = 0.0, weights = 0.0;
    for (std::size_t i = 0; i < m_permille.size(); ++i) {
        sum += m_weights[i] * m_permille[i].load(std::memory_order_relaxed);
        weights += m_weights[i];
    }
    // Permille over ten gives percent. Equal weights with every piece at 500 show 50.
    const int percent = weights > 0.0 ? std::min(static_cast<int>(sum / (10.0 * weights)), 100) : 0;
    int shown = g_nProgress.load();
    // The compare-exchange loop only raises the shown value, even when several pieces report at
    // once.
    while (percent > shown && !g_nProgress.compare_exchange_weak(shown, percent)) {
    }
}

void CPieceWork::Begin(double t) {
    const double x = m_to != m_from ? (t - m_from) / (m_to - m_from) : 0.0;
    // The first call fixes the front. After that, only a call beyond the front counts as an
    // advance and sets its size.
    if (m_nCalls++ == 0) {
        m_dFront = x;
    } else if (x > m_dFront) {
        m_dAdvance = x - m_dFront;
        m_dFront = x;
        ++m_nAdvances;
    }
}

double CPieceWork::Share(double inner) const {
    if (m_nCalls == 0) return 0.0;
    inner = std::clamp(inner, 0.0, 1.0);
    if (m_to == m_from) return inner;
    const double done = static_cast<double>(m_nCalls - 1) + inner;
    // This is the floor that rises with calls: done = 40 gives 1 - e^-1, about 0.63.
    double share = 1.0 - std::exp(-done / kTypicalCalls);
    // The pace, once the solver has stepped.
    if (m_nAdvances > 0 && m_dAdvance > 0.0) {
        const double perAdvance = static_cast<double>(m_nCalls) / static_cast<double>(m_nAdvances);
        // The rest is the remaining width in advances times the calls per advance. With front
        // 0.25, advance 0.05 and 20 calls over 10 advances, rest = 15 × 2 = 30, so done 19.5 gives
        // about 0.39.
        const double rest = std::max(1.0 - m_dFront, 0.0) / m_dAdvance * perAdvance;
        if (done + rest > 0.0) share = std::max(share, done / (done + rest));
    }
    return share;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ForEachPieceOf(CMolecule& molecule, int count, const std::function<void(int, CEvaluator&)>& body) {
    try {
        // An exception from the pieces counts as a failed run, not a crash.
        return zel::ForEachPiece(*molecule.GetWavefunction(), count, body);
    } catch (const std::exception&) {
        return false;
    }
}
