// How soon Cancel ends a job: the three basin jobs of water's oxygen and the
// surface job of its O-H bond, each run as the program runs it (on the worker
// thread, below the priority of the thread that starts it, the integration
// on every core) and cancelled once it is well under way. The time is that
// from raising the cancel flag to the return of the job body, which has
// restored the previous results and said that the job failed. The progress
// dialog looks at the job every 0.1 s: a cancel should take effect within
// that. Counters: target_ms (100), max_ms (the slowest cancel of the
// iterations) and late (how many took longer than the target).

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "analysis/Molecule.h"
#include "integration/BasinJob.h"
#include "integration/SurfaceJob.h"
#include "platform/core/JobState.h"
#include "platform/core/JobTable.h"
#include "platform/core/Prompt.h"
#include "platform/core/WorkerThread.h"

namespace {

constexpr double kTargetMs = 100.0;

using Clock = std::chrono::steady_clock;

// Runs the job of `type` on a worker until it has made `evaluations`
// wavefunction evaluations, then cancels it; the milliseconds the job took
// to return, or a negative number when it ended before the cancel.
double CancelUnderWay(int type, void* job, long evaluations) {
    g_bCancel = 0;
    g_nEvaluations = 0;
    zel::CWorkerThread worker;
    std::string error;
    if (!worker.Start([&] { zel::RunJobBody(type, job); }, {}, error)) return -1.0;
    while (g_nEvaluations.load() < evaluations && !worker.IsFinished())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const Clock::time_point raised = Clock::now();
    const bool ranToTheEnd = worker.IsFinished();
    g_bCancel = 1;
    worker.WaitFinished(std::chrono::minutes(10));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - raised).count();
    worker.Join();
    g_bCancel = 0;
    return ranToTheEnd ? -1.0 : ms;
}

// Cancels the job in every iteration once it has made `evaluations`
// evaluations, and reports the times and the counters.
void TimeCancels(benchmark::State& state, int type, void* job, long evaluations) {
    double slowest = 0.0;
    int late = 0;
    for (auto _ : state) {
        const double ms = CancelUnderWay(type, job, evaluations);
        if (ms < 0.0) {
            state.SkipWithError("the job ended before the cancel");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        slowest = std::max(slowest, ms);
        late += ms > kTargetMs ? 1 : 0;
    }
    state.counters["target_ms"] = kTargetMs;
    state.counters["max_ms"] = slowest;
    state.counters["late"] = late;
}

// The basin jobs of water's oxygen: kind 0 the beta sphere, 1 the basin in
// natural coordinates (its beta sphere done), 2 the basin in radial
// coordinates.
void BM_CancelBasinJob(benchmark::State& state, int kind) {
    const std::unique_ptr<CMolecule> molecule = benchsupport::LoadWaterGraph();
    if (!molecule || molecule->GetAtomList().empty()) {
        state.SkipWithError("water.wfn could not be read");
        return;
    }
    RegisterBasinJobs();
    CAtom& oxygen = *molecule->GetAtomList().front();
    const int types[] = {zel::kJobIntegrateBetaSphere, zel::kJobIntegrateNatural, zel::kJobIntegrateRadial};
    CBasinJob job;
    job.Settings.Atom = &oxygen;
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    if (kind == 1) {
        // The sphere once, so that each run cancels in the basin.
        job.IntegrateBetaSphere();
        if (oxygen.m_ResultsB.Method == 0.0) {
            state.SkipWithError("the beta sphere failed");
            return;
        }
    }
    TimeCancels(state, types[kind], &job, 20000);
}
BENCHMARK_CAPTURE(BM_CancelBasinJob, BetaSphere, 0)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CancelBasinJob, Natural, 1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CancelBasinJob, Radial, 2)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The surface job of water's first O-H bond, cancelled once its first paths
// are done.
void BM_CancelSurfaceJob(benchmark::State& state) {
    const std::unique_ptr<CMolecule> molecule = benchsupport::LoadWaterGraph();
    if (!molecule || molecule->GetList(-1)->empty()) {
        state.SkipWithError("water.wfn could not be read");
        return;
    }
    RegisterSurfaceJob();
    CSurfaceJob job;
    job.Settings.Bond = static_cast<CBondPoint*>(molecule->GetList(-1)->front().get());
    job.Settings.FindAtoms();
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    TimeCancels(state, zel::kJobIntegrateSurface, &job, 3000);
}
BENCHMARK(BM_CancelSurfaceJob)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
