// Critical-point searches and bond paths on benzene: the full search from the
// nuclei, the pairs and the triples of maxima (12 + 66 + 220 Newton runs), and
// the two bond paths of each of its 12 bond points; the search from pairs of
// maxima on a long chain, triacontane (92 maxima, 4,186 pairs).

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <memory>
#include <string>

#include "analysis/CritPointSearch.h"
#include "analysis/Molecule.h"
#include "platform/core/JobState.h"

namespace {

void ClearCriticalPoints(CMolecule& molecule) {
    for (int s : {3, 1, -1, -3})
        molecule.GetList(s)->clear();
}

// A fixture read once; null (and the benchmark skipped) when the file is
// missing.
std::unique_ptr<CMolecule> Read(const char* name) {
    auto m = std::make_unique<CMolecule>();
    if (!benchsupport::LoadWavefunction(*m, name)) m.reset();
    return m;
}

CMolecule* Benzene() {
    static std::unique_ptr<CMolecule> molecule = Read("benzene.wfn");
    return molecule.get();
}

CMolecule* Triacontane() {
    static std::unique_ptr<CMolecule> molecule = Read("triacontane.wfn");
    return molecule.get();
}

SSearchCounts FullSearch(CCritPointSearch& search) {
    SSearchCounts total;
    for (const SSearchCounts& c :
         {search.SearchFromNuclei(), search.SearchFromMaximaPairs(), search.SearchFromMaximaTriples()}) {
        total.Found += c.Found;
        total.Tries += c.Tries;
    }
    return total;
}

SSearchCounts FullSearch(CMolecule& molecule) {
    zel::CTextRecord log;
    benchsupport::CQuietProgress progress;
    CCritPointSearch search(molecule, molecule.GetPropertyName(-1), log, progress);
    return FullSearch(search);
}

// Rounds of `timed` on the molecule (read from `file`) with its critical
// points cleared and `prepare` run before each, untimed; the points found,
// the tries and the evaluations of a round are reported.
template <typename Prepare, typename Timed>
void SearchRounds(benchmark::State& state, CMolecule* molecule, const char* file, Prepare prepare,
                  Timed timed) {
    if (!molecule) {
        state.SkipWithError((std::string(file) + " could not be read").c_str());
        return;
    }
    SSearchCounts counts;
    long evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearCriticalPoints(*molecule);
        zel::CTextRecord log;
        benchsupport::CQuietProgress progress;
        CCritPointSearch search(*molecule, molecule->GetPropertyName(-1), log, progress);
        prepare(search);
        g_nEvaluations = 0;
        state.ResumeTiming();
        counts = timed(search);
        evaluations += g_nEvaluations.load();
    }
    state.counters["points"] = counts.Found;
    state.counters["tries"] = counts.Tries;
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}

void BM_BenzeneFullSearch(benchmark::State& state) {
    SearchRounds(
        state, Benzene(), "benzene.wfn", [](CCritPointSearch&) {},
        [](CCritPointSearch& search) { return FullSearch(search); });
}
BENCHMARK(BM_BenzeneFullSearch)->Unit(benchmark::kMillisecond);

void BM_BenzeneBondPaths(benchmark::State& state) {
    CMolecule* molecule = Benzene();
    if (!molecule) {
        state.SkipWithError("benzene.wfn could not be read");
        return;
    }
    ClearCriticalPoints(*molecule);
    FullSearch(*molecule);
    long paths = 0;
    for (auto _ : state) {
        for (const auto& point : *molecule->GetList(-1)) {
            auto* bond = static_cast<CBondPoint*>(point.get());
            bond->DeletePaths(true); // so that each round traces both again
            paths += bond->TraceBondPaths();
        }
    }
    state.counters["paths"] =
        benchmark::Counter(static_cast<double>(paths), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BenzeneBondPaths)->Unit(benchmark::kMillisecond);

// The pairs search alone, from the maxima the search from the nuclei found.
void BM_TriacontanePairsSearch(benchmark::State& state) {
    SearchRounds(
        state, Triacontane(), "triacontane.wfn", [](CCritPointSearch& search) { search.SearchFromNuclei(); },
        [](CCritPointSearch& search) { return search.SearchFromMaximaPairs(); });
}
BENCHMARK(BM_TriacontanePairsSearch)->Unit(benchmark::kMillisecond);

} // namespace
