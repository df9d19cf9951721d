// The forces of an atom at the default options: the force on its nucleus
// from its own density (FAXA..FAZA) and the Ehrenfest force of its basin
// (ERFX..ERFZ), in natural and in radial coordinates. Near a heavy nucleus
// their integrands are of the size of Z rho and cancel over the angles;
// what is left must be the basin's. Oracles independent of the basin
// quadrature: the components that vanish by the molecule's symmetry, and
// the Ehrenfest force as the flux of the stress tensor through the atom's
// interatomic surfaces, which the surface job integrates ("Total force
// exerted on electrons of atom A"): the basin's force is minus their sum.
// A hydrogen's forces, some 0.05 au, are held to 1e-4 au, and its natural
// force also to the same job at a tenth of the accuracy options.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "IntegrationTestUtil.h"
#include "analysis/CritPoint.h"
#include "integration/SurfaceJob.h"

namespace {

using namespace integrationtest;

constexpr int kForce = 31;     // FAXA, FAYA, FAZA
constexpr int kEhrenfest = 42; // ERFX, ERFY, ERFZ
constexpr int kSurfaceForce = 20; // SGNX, SGNY, SGNZ

struct ForceCase {
    const char* file;
    int atom;
    bool vanishes[3]; // the components zero by symmetry
    bool hydrogen = false;
};

void PrintTo(const ForceCase& c, std::ostream* os) {
    *os << c.file << " atom " << c.atom;
}

class AtomForces : public testing::TestWithParam<ForceCase> {};

// The sum of the surface job's force on the electrons of the atom over the
// surfaces of its bonds, the atom taken as atom A of each.
std::vector<double> SurfaceForce(CMolecule& molecule, CAtom& atom) {
    std::vector<double> sum(3, 0.0);
    int surfaces = 0;
    for (const auto& point : *molecule.GetList(-1)) {
        if (point->GetFieldIndex() != 0) continue;
        auto* bond = static_cast<CBondPoint*>(point.get());
        CSurfaceJob job;
        job.Settings.Bond = bond;
        job.Settings.FindAtoms();
        if (job.Settings.AtomB == &atom) std::swap(job.Settings.AtomA, job.Settings.AtomB);
        if (job.Settings.AtomA != &atom) continue;
        zel::CScriptedPrompts prompts;
        zel::ScopedPromptService scoped(prompts);
        g_bCancel = 0;
        job.IntegrateSurface();
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{});
        for (int k = 0; k < 3; ++k)
            sum[static_cast<std::size_t>(k)] += bond->m_Surface.Results[static_cast<std::size_t>(kSurfaceForce + k)];
        ++surfaces;
    }
    EXPECT_GT(surfaces, 0);
    return sum;
}

TEST_P(AtomForces, VanishWhereSymmetryAsksAndMatchTheSurfaceFlux) {
    const ForceCase& c = GetParam();
    CMolecule molecule;
    ASSERT_NO_FATAL_FAILURE(LoadCompleteGraph(molecule, c.file));
    CAtom& atom = *AtomAt(molecule, c.atom);
    CBasinJob job;
    job.Settings.Atom = &atom;
    ASSERT_EQ(RunJob(job, Job::Natural).messages, std::vector<std::string>{});
    const std::vector<double> natural = atom.m_ResultsA.Results;
    ASSERT_EQ(RunJob(job, Job::Radial).messages, std::vector<std::string>{});
    const std::vector<double> radial = atom.m_ResultsA.Results;
    const std::vector<double> flux = SurfaceForce(molecule, atom);
    // Zero components and the natural Ehrenfest force against the surfaces'.
    const double within = c.hydrogen ? 1e-4 : 1e-3;

    for (const auto& [name, r] : {std::pair{"natural", &natural}, std::pair{"radial", &radial}}) {
        SCOPED_TRACE(name);
        const std::vector<double>& v = *r;
        std::printf("%s %-8s FA %+.6f %+.6f %+.6f  ERF %+.6f %+.6f %+.6f  surface %+.6f %+.6f %+.6f\n",
                    atom.GetLabel().c_str(), name, v[kForce], v[kForce + 1], v[kForce + 2], v[kEhrenfest],
                    v[kEhrenfest + 1], v[kEhrenfest + 2], -flux[0], -flux[1], -flux[2]);
        for (int k = 0; k < 3; ++k) {
            const std::size_t f = static_cast<std::size_t>(kForce + k), e = static_cast<std::size_t>(kEhrenfest + k);
            if (c.vanishes[k]) {
                EXPECT_NEAR(v[f], 0.0, within) << k;
                EXPECT_NEAR(v[e], 0.0, within) << k;
            }
            EXPECT_NEAR(v[e], -flux[static_cast<std::size_t>(k)], r == &natural ? within : 2e-3) << k;
        }
    }
    // The two methods agree within 1e-3 of the force, or 1e-4 au where the
    // force is as small as a hydrogen's.
    for (int k = 0; k < 3; ++k) {
        const std::size_t f = static_cast<std::size_t>(kForce + k);
        if (!c.vanishes[k]) {
            EXPECT_NEAR(natural[f], radial[f], std::max(1e-3 * std::fabs(radial[f]), 1e-4)) << k;
        }
    }
    if (!c.hydrogen) return;
    CIntegOptions& options = molecule.GetIntegOptions();
    options.AbsAccuracy.Current = options.RelAccuracy.Current = 1e-5;
    ASSERT_EQ(RunJob(job, Job::Natural).messages, std::vector<std::string>{});
    const std::vector<double>& reference = atom.m_ResultsA.Results;
    std::printf("%s tighter  FA %+.6f %+.6f %+.6f\n", atom.GetLabel().c_str(), reference[kForce],
                reference[kForce + 1], reference[kForce + 2]);
    for (int k = 0; k < 3; ++k) {
        const std::size_t f = static_cast<std::size_t>(kForce + k);
        EXPECT_NEAR(natural[f], reference[f], 1e-4) << k;
    }
}

// HCl and BrCN along z with the halogen at the origin, water in the yz
// plane with its oxygen on z, water's hydrogen held to 1e-4 where it
// vanishes. The plain integrands left BrCN's bromine with
// FAYA -1.07 and ERFY 1.0 in natural coordinates and FAZA -2.57 in radial
// ones, water's oxygen 9e-3 apart in FAZA. Bromomethane stands in no
// symmetry of the frame: its bromine's gradient paths, on the plain
// integrands beyond the beta sphere, left its natural force 3e-3 to 5e-3
// of itself off the radial one. The hydrogens of an N-H and a C-H bond of
// formamide and of phenol's O-H, turned and moved off the origin: their
// beta spheres, on the steps of the other integrals, left the hydroxyl
// hydrogen's force 9.5e-4 off and its Ehrenfest force 6.3e-4 off the
// surface's, the other two forces 3e-4 and 1.3e-4 off.
INSTANTIATE_TEST_SUITE_P(Fixtures, AtomForces,
                         testing::Values(ForceCase{"hcl.wfn", 0, {true, true, false}},
                                         ForceCase{"water.wfn", 0, {true, true, false}},
                                         ForceCase{"water.wfn", 1, {true, false, false}, true},
                                         ForceCase{"formamide_turned.wfn", 4, {false, false, false}, true},
                                         ForceCase{"formamide_turned.wfn", 3, {false, false, false}, true},
                                         ForceCase{"phenol.wfn", 7, {false, false, false}, true},
                                         ForceCase{"brcn.wfn", 0, {true, true, false}},
                                         ForceCase{"bromomethane.wfn", 1, {false, false, false}}),
                         [](const testing::TestParamInfo<ForceCase>& param) {
                             std::string name = param.param.file;
                             return name.substr(0, name.find('.')) + "_" + std::to_string(param.param.atom);
                         });

} // namespace
