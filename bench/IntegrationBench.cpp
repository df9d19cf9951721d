// Basin integration at the default options: the oxygen and one hydrogen of
// water and a carbon and a hydrogen of benzene in natural coordinates (beta
// sphere included, as the job runs it) and in radial coordinates, with the
// wavefunction evaluations they need; whole molecules, whose populations add
// up to the electrons. Each on one thread (argument 1) and on every core
// (argument 0), timed by the clock on the wall.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "analysis/CritPointSearch.h"
#include "analysis/MolecularGraph.h"
#include "analysis/Molecule.h"
#include "integration/BasinJob.h"
#include "platform/core/JobState.h"
#include "platform/core/Prompt.h"
#include "wavefunction/Evaluator.h"

namespace {

// The molecule with its critical points (with those of a grid over it when
// grid is set) and bond paths; null when the file cannot be read.
std::unique_ptr<CMolecule> LoadGraph(const char* file, bool grid) {
    auto molecule = std::make_unique<CMolecule>();
    if (!benchsupport::LoadWavefunction(*molecule, file)) return nullptr;
    zel::CTextRecord log;
    benchsupport::CQuietProgress quiet;
    CCritPointSearch search(*molecule, molecule->GetPropertyName(-1), log, quiet);
    search.SearchFromNuclei();
    search.SearchFromMaximaPairs();
    search.SearchFromMaximaTriples();
    if (grid) search.SearchOnGrid(GridAroundNuclei(*molecule, 2.0, 20));
    CalcBondPaths(*molecule, log, quiet);
    return molecule;
}

// The threads of the benchmark's argument for its length.
class CThreads {
public:
    explicit CThreads(const benchmark::State& state) {
        zel::SetDefaultThreads(static_cast<int>(state.range(0)));
    }
    ~CThreads() { zel::SetDefaultThreads(0); }
    CThreads(const CThreads&) = delete;
    CThreads& operator=(const CThreads&) = delete;
};

// One atom, the molecule read once per file.
void Integrate(benchmark::State& state, const char* file, int atomIndex, bool natural) {
    static std::map<std::string, std::unique_ptr<CMolecule>> molecules;
    std::unique_ptr<CMolecule>& molecule = molecules[file];
    if (!molecule) molecule = LoadGraph(file, false);
    if (!molecule) {
        state.SkipWithError("the wavefunction could not be read");
        return;
    }
    const CThreads threads(state);
    auto it = molecule->GetAtomList().begin();
    std::advance(it, atomIndex);
    CAtom& atom = **it;
    CBasinJob job;
    job.Settings.Atom = &atom;
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    long evaluations = 0;
    for (auto _ : state) {
        atom.ClearResults();
        g_bCancel = 0;
        if (natural)
            job.IntegrateNatural();
        else
            job.IntegrateRadial();
        evaluations += atom.m_ResultsA.Evaluations;
    }
    if (atom.m_ResultsA.Method == 0.0) state.SkipWithError("the integration failed");
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
    state.counters["N"] = atom.m_ResultsA.Results[0];
    state.counters["L"] = atom.m_ResultsA.Results[1];
}

#define ATOM(name, file, index)                                                                              \
    void BM_##name##Natural(benchmark::State& state) {                                                       \
        Integrate(state, file, index, true);                                                                 \
    }                                                                                                        \
    void BM_##name##Radial(benchmark::State& state) {                                                        \
        Integrate(state, file, index, false);                                                                \
    }                                                                                                        \
    BENCHMARK(BM_##name##Natural)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Arg(1)->Arg(0);   \
    BENCHMARK(BM_##name##Radial)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Arg(1)->Arg(0)

ATOM(WaterOxygen, "water.wfn", 0);
ATOM(WaterHydrogen, "water.wfn", 1);
ATOM(BenzeneCarbon, "benzene.wfn", 0);
ATOM(BenzeneHydrogen, "benzene.wfn", 6);

// Bromine in BrCN with every property selected, on all cores only: its
// forces near the nucleus are the integrands that cancel the most.
void BM_BrCNBromineNatural(benchmark::State& state) {
    Integrate(state, "brcn.wfn", 0, true);
}
void BM_BrCNBromineRadial(benchmark::State& state) {
    Integrate(state, "brcn.wfn", 0, false);
}
BENCHMARK(BM_BrCNBromineNatural)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Arg(0);
BENCHMARK(BM_BrCNBromineRadial)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Arg(0);

// Every atom of a molecule in natural or in radial coordinates, at the
// default options: the populations add up to the electrons (those of Li2 to
// its electrons less the 1.18 of its non-nuclear maximum's basin, which no
// job integrates). Counters: the sum of N, its difference from the electron
// count, the largest |L| of a basin and the evaluations of all atoms. The
// searches from the nuclei, pairs and triples of maxima miss some points of
// HCN, formamide, Li2, bicyclo[1.1.1]pentane and tetrahedrane, which a
// grid over the molecule finds.
void WholeMolecule(benchmark::State& state, const char* file, bool natural, bool grid) {
    const std::unique_ptr<CMolecule> loaded = LoadGraph(file, grid);
    if (!loaded) {
        state.SkipWithError("the wavefunction could not be read");
        return;
    }
    CMolecule& molecule = *loaded;
    const CThreads threads(state);
    // The fixtures are neutral.
    double electrons = 0.0;
    for (const auto& atom : molecule.GetAtomList())
        electrons += atom->GetCharge();

    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    double sum = 0.0, largestL = 0.0;
    long evaluations = 0;
    int failed = 0;
    for (auto _ : state) {
        for (const auto& atom : molecule.GetAtomList()) {
            CBasinJob job;
            job.Settings.Atom = atom.get();
            g_bCancel = 0;
            if (natural)
                job.IntegrateNatural();
            else
                job.IntegrateRadial();
            g_bCancel = 0;
            if (atom->m_ResultsA.Method == 0.0) {
                ++failed;
                continue;
            }
            sum += atom->m_ResultsA.Results[0];
            largestL = std::max(largestL, std::fabs(atom->m_ResultsA.Results[1]));
            evaluations += atom->m_ResultsA.Evaluations;
        }
    }
    if (failed) state.SkipWithError("an atom failed");
    state.counters["N"] = sum;
    state.counters["N-electrons"] = sum - electrons;
    state.counters["max|L|"] = largestL;
    state.counters["evaluations"] = static_cast<double>(evaluations);
}

#define WHOLE(name, file, grid)                                                                              \
    void BM_Whole##name##Natural(benchmark::State& state) {                                                  \
        WholeMolecule(state, file, true, grid);                                                              \
    }                                                                                                        \
    void BM_Whole##name##Radial(benchmark::State& state) {                                                   \
        WholeMolecule(state, file, false, grid);                                                             \
    }                                                                                                        \
    BENCHMARK(BM_Whole##name##Natural)                                                                       \
        ->Unit(benchmark::kSecond)                                                                           \
        ->Iterations(1)                                                                                      \
        ->UseRealTime()                                                                                      \
        ->Arg(1)                                                                                             \
        ->Arg(0);                                                                                            \
    BENCHMARK(BM_Whole##name##Radial)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Arg(1)->Arg(0)

WHOLE(Water, "water.wfn", false);
WHOLE(Ammonia, "ammonia.wfn", false);
WHOLE(Methane, "methane.wfn", false);
WHOLE(LiF, "lif.wfn", false);
WHOLE(Li2, "li2.wfn", true);
WHOLE(HCN, "hcn.wfn", true);
WHOLE(Formamide, "formamide.wfn", true);
WHOLE(Bicyclopentane, "bicyclopentane.wfn", true);
WHOLE(Benzene, "benzene.wfn", false);
WHOLE(Tetrahedrane, "tetrahedrane.wfn", true);

} // namespace
