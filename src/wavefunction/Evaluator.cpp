// Evaluators for further threads and the parallel loop over points.

#include "wavefunction/Evaluator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/JobState.h"
#include "wavefunction/FieldSums.h"

// Sizes the working memory from the kernel layout: 36 component rows of the padded primitive count
// in one block, each row's start stored in m_scratch.prim, and 36 rows of m_nMOsPad MO components.
// m_scratch points into these vectors, so none of them may be resized afterwards.
CEvaluator::CEvaluator(const CWavefunction& w) : m_w(w) {
    const CKernelLayout& k = w.m_kernel;
    const std::size_t prims = CKernelLayout::PadPrims(k.m_nPrims);
    m_prim.assign(36 * prims, 0.0);
    for (int c = 0; c < 36; ++c)
        m_scratch.prim[c] = m_prim.data() + c * prims;
    m_mo.assign(36 * static_cast<std::size_t>(k.m_nMOsPad), 0.0);
    m_nucDelta.assign(k.m_nNuclei, CVector());
    m_nucVec.assign(k.m_nNuclei, CVector());
    m_nucDistSq.assign(k.m_nNuclei, 0.0);
    m_nucDist.assign(k.m_nNuclei, 0.0);
    m_pairExp.assign(k.m_nSlots, 0.0);
    m_args.assign(std::max<std::size_t>(k.m_nSlots, prims), 0.0);
    m_keptPairs.assign(k.m_nNuclei, 0);
    m_kept.assign(prims, 0);
    m_scratch.mo = m_mo.data();
    m_scratch.nucDelta = m_nucDelta.data();
    m_scratch.nucDistSq = m_nucDistSq.data();
    m_scratch.pairExp = m_pairExp.data();
    m_scratch.args = m_args.data();
    m_scratch.keptPairs = m_keptPairs.data();
    m_scratch.kept = m_kept.data();
}

// Adds the kernel calls that the last batch of 256 did not reach to the shared counter.
CEvaluator::~CEvaluator() {
    if (m_nUncounted > 0) g_nEvaluations.fetch_add(m_nUncounted, std::memory_order_relaxed);
}

int CEvaluator::Evaluate(CEvalRequest request) {
    const int level = RequiredLevel(request);
    // The kernel call is reused only for the same point at a level no higher than the last one.
    // Example: level 1 after level 3 at one point reuses it; level 3 after level 1 runs the kernel
    // again.
    if (!(m_bValid && request.point == m_lastPoint && level <= m_nLastLevel)) {
        ++m_nCount;
        // The shared counter is touched once per 256 kernel calls, not once per call.
        if (++m_nUncounted == 256) {
            g_nEvaluations.fetch_add(m_nUncounted, std::memory_order_relaxed);
            m_nUncounted = 0;
        }
        // Cleared before the early return, so a failed call leaves no earlier point marked as
        // reusable.
        m_bValid = false;
        if (!m_w.m_kernel.m_bReady || !m_w.IsLoaded()) return 0;
        RunKernelAt(m_w.m_kernel, m_scratch, request.point, level, m_w.m_bScreening,
                    m_w.m_pAtomData->m_pPositions.data());
        m_bValid = true;
        m_lastPoint = request.point;
        m_nLastLevel = level;
    }
    double unusedValue = 0.0;
    if (!request.value) request.value = &unusedValue;
    // Any other field index gets the zero field with zero derivatives, which
    // is what CWavefunction::Evaluate's differences of it give.
    EvaluateFromOrbitals(m_w, request, m_mo.data(), m_nucVec.data(), m_nucDist.data());
    return 1;
}

namespace zel {

namespace {

std::atomic<int> g_nDefaultThreads{0};

// threads <= 0 falls back to the default, and a default of 0 to one thread per core.
// hardware_concurrency may report 0, so the result is at least 1.
int ThreadsFor(int threads) {
    if (threads <= 0) threads = g_nDefaultThreads.load(std::memory_order_relaxed);
    return threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool RunLoop(CWavefunction& w, int count, int kChunk, int n,
             const std::function<void(int, CEvaluator&)>& body) {
    // Caps the thread count at the chunk count. Example: count 100 with kChunk 16 gives 7 chunks,
    // so 12 requested threads become 7.
    const int chunks = (count + kChunk - 1) / kChunk;
    n = std::min(n, chunks);

    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> cancelled{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            CEvaluator evaluator(w);
            while (!stop.load(std::memory_order_relaxed)) {
                if (IsCancelRequested()) {
                    cancelled = true;
                    stop = true;
                    break;
                }
                // Each fetch_add hands this thread the next chunk's first index; an index at or
                // past count means no chunks remain.
                const int first = next.fetch_add(kChunk, std::memory_order_relaxed);
                if (first >= count) break;
                const int last = std::min(count, first + kChunk);
                for (int i = first; i < last; ++i) {
                    // Forgetting before each index keeps body's results independent of what this
                    // thread ran before.
                    evaluator.Forget();
                    body(i, evaluator);
                }
            }
        } catch (...) {
            // Only the first exception is kept; setting stop ends the other threads at their next
            // chunk.
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    // A thread the system refuses leaves the work to those already running:
    // the results do not depend on how many there are.
    for (int t = 1; t < n; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The calling thread works as well, so n threads run in all, with n - 1 in the pool.
    work();
    for (std::thread& t : pool)
        t.join();
    // Rethrown only after every thread has joined, since the threads still reference this frame's
    // locals.
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

} // namespace

void SetDefaultThreads(int threads) {
    g_nDefaultThreads = std::max(threads, 0);
}

int DefaultThreads() {
    return g_nDefaultThreads.load(std::memory_order_relaxed);
}

bool ForEachPoint(CWavefunction& w, int count, const std::function<void(int, CEvaluator&)>& body,
                  int threads) {
    if (count <= 0) return true;
    if (!w.PrepareEvaluation()) return false;
    const int n = ThreadsFor(threads);
    // Chunks of 16 to 256 indices, some 64 per thread: large enough that the
    // threads rarely meet at the shared index, small enough to balance the
    // load and to poll the cancel flag often.
    return RunLoop(w, count, std::clamp(count / (64 * n), 16, 256), n, body);
}

bool ForEachPiece(CWavefunction& w, int count, const std::function<void(int, CEvaluator&)>& body,
                  int threads) {
    if (count <= 0) return true;
    if (!w.PrepareEvaluation()) return false;
    // Chunks of one index: each piece is long, so the shared index is rarely contended.
    return RunLoop(w, count, 1, ThreadsFor(threads), body);
}

} // namespace zel
