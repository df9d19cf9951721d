// The three basin jobs through the job table on the worker thread: status
// line and progress while they run, and a cancel that ends each of them at
// once with its failure message; a cancelled or failed re-run leaves the
// results of the run before it as they were; each result set's time; the
// document of what the jobs stored opens again.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "IntegrationTestUtil.h"
#include "analysis/DocumentFile.h"
#include "platform/core/JobTable.h"
#include "wavefunction/Evaluator.h"
#include "wavefunction/Wavefunction.h"

namespace {

using namespace integrationtest;

TEST(BasinJobs, CancelEndsEachJobWithItsMessageAndKeepsThePreviousSet) {
    CMolecule molecule;
    LoadFixture(molecule, "water.wfn");
    SearchGraph(molecule);
    RegisterBasinJobs();
    CAtom* oxygen = AtomAt(molecule, 0);

    struct Case {
        int type;
        std::string status; // how the status line starts while the job runs
        std::string message;
        bool sphere;     // set B (else set A)
        bool sphereDone; // the natural job finds set B of its radius
    };
    const Case cases[] = {
        {zel::kJobIntegrateBetaSphere,
         "Beta-sphere integration: Phi = ", "Integration of Beta-Sphere failed!", true, false},
        {zel::kJobIntegrateNatural, "Integration, region ", "Integration over atomic basin failed!", false, true},
        // The natural job that integrates its sphere with its regions keeps
        // both sets as they were.
        {zel::kJobIntegrateNatural, "Integration, region ", "Integration over atomic basin failed!", false, false},
        {zel::kJobIntegrateRadial, "Radial integration: Phi = ", "Integration over atomic basin failed!",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CBasinJob job;
        job.Settings.Atom = oxygen;
        if (c.sphereDone)
            MarkBetaSphereDone(job.Settings);
        else
            oxygen->m_ResultsB.Method = 0.25;
        oxygen->m_ResultsB.Results[0] = 1.5;
        oxygen->m_ResultsA.Method = 0.5;
        oxygen->m_ResultsA.Results[0] = 7.5;
        int refreshed = 0;
        job.OnResultsChanged = [&refreshed] { ++refreshed; };

        zel::CScriptedPrompts prompts;
        zel::ScopedPromptService scoped(prompts);
        g_nEvaluations = 0;
        ASSERT_NO_FATAL_FAILURE(CancelJobUnderWay(
            c.type, &job, [] { return g_nEvaluations >= 20000; }, c.status));
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{c.message});
        const CBasinResults& set = c.sphere ? oxygen->m_ResultsB : oxygen->m_ResultsA;
        EXPECT_EQ(set.Method, c.sphere ? 0.25 : 0.5);
        EXPECT_EQ(set.Results[0], c.sphere ? 1.5 : 7.5);
        if (!c.sphereDone) {
            EXPECT_EQ(oxygen->m_ResultsB.Method, 0.25);
            EXPECT_EQ(oxygen->m_ResultsB.Results[0], 1.5);
        }
        EXPECT_GE(refreshed, 1);
        EXPECT_FALSE(oxygen->HasCaches());
    }
}

// Each job on H2 at a single azimuth (quick), then the same job over the
// whole window cancelled under way, and once more failing on integrands that
// are not finite: the first results stay, to the last bit.
TEST(BasinJobs, ACancelledOrFailedRerunKeepsThePreviousResults) {
    CMolecule molecule;
    LoadH2Graph(molecule);
    RegisterBasinJobs();
    CAtom* atom = AtomAt(molecule, 0);
    const auto same = [](const CBasinResults& x, const CBasinResults& y) {
        return x.Method == y.Method && x.StopS == y.StopS && x.StopR == y.StopR && x.PhiFrom == y.PhiFrom &&
               x.PhiTo == y.PhiTo && x.SymmetryFactor == y.SymmetryFactor && x.CPUTime == y.CPUTime &&
               x.Evaluations == y.Evaluations && x.Results == y.Results;
    };

    struct Case {
        Job which;
        int type;
        std::string status;
        std::string message;
    };
    const Case cases[] = {
        {Job::BetaSphere, zel::kJobIntegrateBetaSphere,
         "Beta-sphere integration: Phi = ", "Integration of Beta-Sphere failed!"},
        {Job::Natural, zel::kJobIntegrateNatural, "Integration, region ",
         "Integration over atomic basin failed!"},
        {Job::Radial, zel::kJobIntegrateRadial,
         "Radial integration: Phi = ", "Integration over atomic basin failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        atom->ClearResults();
        CBasinJob job;
        job.Settings.Atom = atom;
        job.Settings.PhiLower = job.Settings.PhiUpper = 120;
        job.Settings.Factor = job.Settings.ProposedFactor();
        ASSERT_EQ(RunJob(job, c.which).messages, std::vector<std::string>{});
        const CBasinResults a = atom->m_ResultsA;
        CBasinResults b = atom->m_ResultsB;
        ASSERT_NE((c.which == Job::BetaSphere ? b : a).Method, 0.0);
        if (c.which != Job::BetaSphere) {
            EXPECT_NEAR(a.Results[0], 1.0, 2e-3);
        }

        // The whole window, cancelled; the natural job finds a beta sphere
        // of the whole window and is cancelled in the basin.
        job.Settings.PhiLower = 0;
        job.Settings.PhiUpper = 360;
        job.Settings.Factor = 1.0;
        if (c.which == Job::Natural) {
            MarkBetaSphereDone(job.Settings);
            b = atom->m_ResultsB;
        }
        {
            zel::CScriptedPrompts prompts;
            zel::ScopedPromptService scoped(prompts);
            g_nEvaluations = 0;
            ASSERT_NO_FATAL_FAILURE(CancelJobUnderWay(
                c.type, &job, [] { return g_nEvaluations >= 3000; }, c.status));
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{c.message});
        }
        EXPECT_TRUE(same(atom->m_ResultsA, a));
        EXPECT_TRUE(same(atom->m_ResultsB, b));

        // A new beta-sphere radius, and integrands that are not finite: every
        // job fails, the natural one in its first region (its sphere's pieces
        // come after the regions'). Each says where its first piece failed.
        job.Settings.Radius = 0.4;
        CWavefunction& wavefunction = *molecule.GetWavefunction();
        wavefunction.m_dVirial = 0.0;
        wavefunction.m_bCacheValid = false;
        const std::vector<std::string> messages = RunJob(job, c.which).messages;
        wavefunction.m_dVirial = 2.0;
        wavefunction.m_bCacheValid = false;
        const std::string expected[] = {
            "Integration of Beta-Sphere failed!",
            std::string(c.message) + "\nThe integrand failed in region 1 of 1 at Phi = 0.0000, Theta = 180.0000, "
                                     "R = 0.4000: a property value is not finite.",
            std::string(c.message) + "\nSurface search failed at Phi = 0.0000, Theta = 0.0000, R = 1.2000: "
                                     "a property value is not finite."};
        EXPECT_EQ(messages, std::vector<std::string>{expected[static_cast<int>(&c - cases)]});
        EXPECT_TRUE(same(atom->m_ResultsA, a));
        EXPECT_TRUE(same(atom->m_ResultsB, b));
    }
}

// Each result set's time is the time of its own work. The jobs read a clock
// that ticks a microsecond per evaluation, on one thread: every set then
// takes as long as its evaluations. The natural job integrates its beta
// sphere with its regions, on the same threads; a re-run keeps that sphere
// and adds only the time the sphere took.
TEST(BasinJobs, EachSetTakesTheTimeOfItsOwnWorkAndAKeptSphereAddsOnlyItsOwn) {
    CMolecule molecule;
    LoadH2Graph(molecule);
    CAtom* atom = AtomAt(molecule, 0);
    struct SThreads {
        SThreads() { zel::SetDefaultThreads(1); }
        ~SThreads() { zel::SetDefaultThreads(0); }
    } oneThread;
    constexpr double kTick = 1e-6;
    CBasinJob job;
    job.Settings.Atom = atom;
    job.Settings.PhiLower = job.Settings.PhiUpper = 120; // a single azimuth
    job.Settings.Factor = job.Settings.ProposedFactor();
    job.Clock = [] { return kTick * g_nEvaluations.load(); };
    const auto seconds = [&](int evaluations) { return kTick * evaluations; };

    // Alone, a set's time is its job's.
    ASSERT_EQ(RunJob(job, Job::Radial).messages, std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(atom->m_ResultsA.CPUTime, seconds(atom->m_ResultsA.Evaluations));
    ASSERT_EQ(RunJob(job, Job::BetaSphere).messages, std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(atom->m_ResultsB.CPUTime, seconds(atom->m_ResultsB.Evaluations));

    // The sphere with the regions: the basin takes the job's time, the
    // sphere its own part of it (the job also traces the bond paths afresh,
    // and the evaluations are counted 256 at a time: the sphere's few
    // thousand come out a few per cent off).
    job.Settings.Radius = 0.4;
    ASSERT_EQ(RunJob(job, Job::Natural).messages, std::vector<std::string>{});
    const CBasinResults first = atom->m_ResultsA, sphere = atom->m_ResultsB;
    ASSERT_EQ(sphere.Method, 0.4);
    EXPECT_DOUBLE_EQ(first.CPUTime, seconds(first.Evaluations));
    EXPECT_LT(sphere.Evaluations, first.Evaluations / 2);
    EXPECT_NEAR(sphere.CPUTime, seconds(sphere.Evaluations), 0.1 * seconds(sphere.Evaluations));

    // Again with the sphere kept: the regions' time and the sphere's.
    ASSERT_EQ(RunJob(job, Job::Natural).messages, std::vector<std::string>{});
    const CBasinResults& again = atom->m_ResultsA;
    EXPECT_EQ(atom->m_ResultsB.CPUTime, sphere.CPUTime);
    EXPECT_EQ(again.Evaluations, first.Evaluations);
    EXPECT_DOUBLE_EQ(again.CPUTime, seconds(again.Evaluations - sphere.Evaluations) + sphere.CPUTime);
    EXPECT_NEAR(again.CPUTime, first.CPUTime, 0.01 * first.CPUTime);
}

// The progress a job shows rises with the work it has done, and never goes
// back. Each job on H2, the natural one with its beta sphere, is polled on
// the worker: the bar never falls, ends full, and shows at least half the
// share of the evaluations done, less a tenth. The solver of a piece's phi
// level starts at small steps, and a bar that followed phi stayed empty
// for a fifth of a job.
TEST(BasinJobs, TheProgressRisesWithTheWorkDoneAndNeverFalls) {
    CMolecule molecule;
    LoadH2Graph(molecule);
    RegisterBasinJobs();
    CAtom* atom = AtomAt(molecule, 0);
    struct Case {
        Job which;
        int type;
    };
    for (const Case& c : {Case{Job::BetaSphere, zel::kJobIntegrateBetaSphere},
                          Case{Job::Natural, zel::kJobIntegrateNatural},
                          Case{Job::Radial, zel::kJobIntegrateRadial}}) {
        SCOPED_TRACE(c.type);
        CBasinJob job;
        job.Settings.Atom = atom;
        atom->m_ResultsB.Method = 0.0;
        g_bCancel = 0;
        g_nProgress = 0;
        g_nEvaluations = 0;
        zel::CScriptedPrompts prompts;
        zel::ScopedPromptService scoped(prompts);
        zel::CWorkerThread worker;
        std::string error;
        ASSERT_TRUE(worker.Start([&] { zel::RunJobBody(c.type, &job); }, {}, error)) << error;
        std::vector<std::pair<int, int>> samples; // evaluations, then progress
        while (!worker.IsFinished()) {
            const int done = g_nEvaluations.load();
            samples.emplace_back(done, g_nProgress.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.Join();
        ASSERT_EQ(prompts.Texts(), std::vector<std::string>{});
        EXPECT_EQ(g_nProgress, 100);
        const double total = c.which == Job::BetaSphere ? atom->m_ResultsB.Evaluations : atom->m_ResultsA.Evaluations;
        int shown = 0;
        for (const auto& [done, percent] : samples) {
            ASSERT_GE(percent, shown) << "after " << done << " of " << total << " evaluations";
            shown = percent;
            ASSERT_GE(percent, 50.0 * done / total - 10.0) << "after " << done << " of " << total << " evaluations";
        }
    }
}

// What each job stores, at the ends of the integration dialog's ranges, is
// what opening the document accepts: the beta-sphere job takes the radius of
// 24 as it is, the natural job shrinks it to lie inside the basin, the
// radial job marks its set with the method -1 and takes stop r, each with
// its window, factor, time and evaluations.
TEST(BasinJobs, TheDocumentOfWhatTheJobsStoredOpensAgain) {
    CMolecule molecule;
    LoadH2Graph(molecule);
    CAtom* first = AtomAt(molecule, 0);
    CAtom* second = AtomAt(molecule, 1);
    CBasinJob job;
    job.Settings.PhiLower = 360;
    job.Settings.PhiUpper = 360;
    job.Settings.Factor = job.Settings.ProposedFactor();
    job.Settings.Radius = 24.0;
    job.Settings.Atom = first;
    ASSERT_EQ(RunJob(job, Job::BetaSphere).messages, std::vector<std::string>{});
    ASSERT_EQ(first->m_ResultsB.Method, 24.0);
    job.Settings.Atom = second;
    ASSERT_EQ(RunJob(job, Job::Natural).messages, std::vector<std::string>{});
    ASSERT_GT(second->m_ResultsA.Method, 0.0);
    ASSERT_LT(second->m_ResultsA.Method, 24.0);
    job.Settings.PhiLower = 0;
    job.Settings.PhiUpper = 0;
    job.Settings.Atom = first;
    ASSERT_EQ(RunJob(job, Job::Radial).messages, std::vector<std::string>{});
    ASSERT_EQ(first->m_ResultsA.Method, -1.0);

    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(StoreDocumentBytes(molecule, bytes, error)) << error;
    CMolecule reopened;
    ASSERT_TRUE(LoadDocumentBytes(bytes, reopened, error)) << error;
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(StoreDocumentBytes(reopened, again, error)) << error;
    EXPECT_TRUE(again == bytes);
}

// A long job passes 2^31 evaluations (water's oxygen took 1e8 in radial
// coordinates in half a minute): its set keeps the largest int, which a
// document holds, where the count ran over into the negative. The clock
// stands for the long job: each reading adds three billion evaluations. A
// natural job that keeps its sphere adds the sphere's count.
TEST(BasinJobs, AJobOfMoreEvaluationsThanAnIntHoldsKeepsTheLargestInt) {
    CMolecule molecule;
    LoadH2Graph(molecule);
    CAtom* atom = AtomAt(molecule, 0);
    CBasinJob job;
    job.Settings.Atom = atom;
    job.Settings.PhiLower = job.Settings.PhiUpper = 120;
    job.Settings.Factor = job.Settings.ProposedFactor();
    job.Clock = [] {
        g_nEvaluations += 3'000'000'000LL;
        return 0.0;
    };
    for (Job which : {Job::Radial, Job::BetaSphere, Job::Natural}) {
        SCOPED_TRACE(static_cast<int>(which));
        ASSERT_EQ(RunJob(job, which).messages, std::vector<std::string>{});
        EXPECT_EQ((which == Job::BetaSphere ? atom->m_ResultsB : atom->m_ResultsA).Evaluations, INT_MAX);
    }

    job.Clock = {};
    atom->m_ResultsB.Evaluations = INT_MAX - 1;
    ASSERT_EQ(RunJob(job, Job::Natural).messages, std::vector<std::string>{});
    EXPECT_EQ(atom->m_ResultsA.Evaluations, INT_MAX);

    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(StoreDocumentBytes(molecule, bytes, error)) << error;
    CMolecule reopened;
    EXPECT_TRUE(LoadDocumentBytes(bytes, reopened, error)) << error;
}

} // namespace
