// Every atom of real molecules at the default options, in natural and in
// radial coordinates: the populations add up to the electrons, the atomic
// energies to the molecule's energy, each basin's Laplacian vanishes in both,
// equivalent atoms agree, the two methods agree as closely as in the atom
// table (AtomTableTest.cpp), whose rows these molecules are, and exact
// identities hold.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "IntegrationTestUtil.h"
#include "integration/BasinQuadrature.h"
#include "wavefunction/Evaluator.h"

namespace {

using namespace integrationtest;

struct Fixture {
    const char* file;
    int electrons;
    std::vector<int> equivalent; // atom indices related by symmetry
    // Each atom's converged population (the radial job at tolerances of
    // 1e-6, and the natural one at 1e-5 with a sphere inside the basin, which
    // agree to 1e-6); empty where none was computed.
    std::vector<double> converged = {};
    // How closely each atom's two methods agree, and both sums the electrons.
    double agreement = 2e-3;
    double total = 2e-3;
};

void PrintTo(const Fixture& fixture, std::ostream* os) {
    *os << fixture.file;
}

class RealMolecule : public testing::TestWithParam<Fixture> {};

// Relative to the size of the terms; the quadrupole's diagonal sums to zero
// at every point, where each term is of the size of rho r^2 (R2).
void ExpectIdentities(const CMolecule& molecule, const std::vector<double>& r, double relative) {
    const auto expectZero = [relative](double sum, std::initializer_list<double> terms) {
        double scale = 0.0;
        for (double t : terms)
            scale = std::max(scale, std::fabs(t));
        EXPECT_NEAR(sum, 0.0, relative * scale);
    };
    expectZero(r[3] - r[2] - r[1], {r[3], r[2], r[1]});
    expectZero(r[4] - r[2] - r[3], {r[4], r[2], r[3]});
    expectZero(r[25] + r[28] + r[30], {r[9]});
    double trace = 0.0;
    for (int i = 0; i < molecule.GetWavefunction()->m_nMOs; ++i)
        trace += r[static_cast<std::size_t>(47 + i * (i + 1) / 2 + i)];
    expectZero(r[0] - 2.0 * trace, {r[0]});
}

TEST_P(RealMolecule, EveryAtomInNaturalAndRadialCoordinates) {
    const Fixture& fixture = GetParam();
    CMolecule molecule;
    ASSERT_NO_FATAL_FAILURE(LoadCompleteGraph(molecule, fixture.file));
    const int atoms = static_cast<int>(molecule.GetAtomList().size());
    std::vector<double> population, laplacian, energy, radial;
    double totalN = 0.0, totalE = 0.0;
    std::printf("%s\n%-6s %12s %10s %14s %10s %7s | %12s %10s %14s %10s %7s\n", fixture.file, "atom", "N",
                "L", "E", "evals", "s", "N radial", "L", "E", "evals", "s");
    for (int i = 0; i < atoms; ++i) {
        CAtom& atom = *AtomAt(molecule, i);
        SCOPED_TRACE(atom.GetLabel());
        CBasinJob job;
        job.Settings.Atom = &atom;
        EXPECT_TRUE(RunJob(job, Job::Natural).messages.empty());
        const CBasinResults natural = atom.m_ResultsA;
        // The sphere lies inside the basin: within the bond point's distance.
        ASSERT_EQ(natural.Method, NaturalSphereRadius(molecule, atom, job.Settings.Radius));
        ASSERT_EQ(atom.m_ResultsB.Method, natural.Method);
        if (!fixture.converged.empty()) {
            EXPECT_NEAR(natural.Results[0], fixture.converged[static_cast<std::size_t>(i)], 1e-4);
        }
        ExpectIdentities(molecule, natural.Results, 1e-10);
        EXPECT_TRUE(RunJob(job, Job::Radial).messages.empty());
        ASSERT_EQ(atom.m_ResultsA.Method, -1.0);
        // Along rays that run far out, where the integrands fall by many
        // orders of magnitude, the solver's rounding grows to about 1e-9.
        ExpectIdentities(molecule, atom.m_ResultsA.Results, 1e-8);

        population.push_back(natural.Results[0]);
        laplacian.push_back(natural.Results[1]);
        energy.push_back(natural.Results[5]);
        radial.push_back(atom.m_ResultsA.Results[0]);
        totalN += natural.Results[0];
        totalE += natural.Results[5];
        const CBasinResults& rays = atom.m_ResultsA;
        std::printf("%-6s %12.6f %10.2e %14.6f %10d %7.2f | %12.6f %10.2e %14.6f %10d %7.2f\n",
                    atom.GetLabel().c_str(), natural.Results[0], natural.Results[1], natural.Results[5],
                    natural.Evaluations, natural.CPUTime, rays.Results[0], rays.Results[1], rays.Results[5],
                    rays.Evaluations, rays.CPUTime);

        EXPECT_LE(std::fabs(laplacian.back()), 1e-3);
        EXPECT_LE(std::fabs(rays.Results[1]), 1e-3);
        EXPECT_NEAR(radial.back(), population.back(), fixture.agreement);
    }
    const double totalRadial = std::accumulate(radial.begin(), radial.end(), 0.0);
    std::printf("total  %12.6f %12s %14.6f (energy of the file %.6f), radial %.6f\n", totalN, "", totalE,
                FileEnergy(fixture.file), totalRadial);
    EXPECT_NEAR(totalN, fixture.electrons, fixture.total);
    EXPECT_NEAR(totalRadial, fixture.electrons, fixture.total);
    EXPECT_NEAR(totalE, FileEnergy(fixture.file), 1e-3);
    // Every pair of equivalent atoms agrees, not only each with the first.
    const auto spread = [&fixture](const std::vector<double>& values) {
        double low = values[fixture.equivalent.front()], high = low;
        for (int i : fixture.equivalent) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        return high - low;
    };
    EXPECT_LE(spread(population), 1e-4);
    EXPECT_LE(spread(energy), 1e-4);
}

// The integrations are cut into the same pieces on any number of threads and
// summed in one order: every result is the same, bit for bit, on one thread,
// on all, and run after run. Water's oxygen has two regions with kinks
// between them; its hydrogen's rays meet the oxygen's basin.
TEST(ParallelBasins, OneThreadAndAllThreadsGiveTheSameResultsBitForBit) {
    CMolecule molecule;
    LoadFixture(molecule, "water.wfn");
    SearchGraph(molecule);
    struct SThreads {
        ~SThreads() { zel::SetDefaultThreads(0); }
    } restore;
    for (const auto& [index, kind] : {std::pair{0, Job::Natural}, std::pair{1, Job::Radial}}) {
        CAtom& atom = *AtomAt(molecule, index);
        SCOPED_TRACE(atom.GetLabel());
        CBasinJob job;
        job.Settings.Atom = &atom;
        std::vector<std::vector<double>> sphere, basin;
        for (int threads : {1, 0, 0}) {
            zel::SetDefaultThreads(threads);
            atom.m_ResultsB.Method = 0.0; // the natural job integrates its sphere anew
            EXPECT_TRUE(RunJob(job, kind).messages.empty());
            basin.push_back(atom.m_ResultsA.Results);
            sphere.push_back(atom.m_ResultsB.Results);
        }
        EXPECT_GT(basin[0][0], 0.3);
        for (int run : {1, 2}) {
            EXPECT_EQ(basin[run], basin[0]) << "run " << run;
            if (kind == Job::Natural) {
                EXPECT_EQ(sphere[run], sphere[0]) << "run " << run;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Basins, RealMolecule,
                         testing::Values(Fixture{"water.wfn", 10, {1, 2}, {9.225067, 0.387463, 0.387463}},
                                         Fixture{"ammonia.wfn", 10, {1, 2, 3}},
                                         Fixture{"methane.wfn", 10, {1, 2, 3, 4}},
                                         Fixture{"bromomethane.wfn", 44, {2, 3, 4}},
                                         // Selenium at the origin, the molecule in the yz
                                         // plane: the radial phi level of Se takes more
                                         // steps than the solver's default allows.
                                         Fixture{"h2se.wfn", 36, {1, 2}, {}, 1e-4, 5e-4}),
                         [](const testing::TestParamInfo<Fixture>& param) {
                             std::string name = param.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
