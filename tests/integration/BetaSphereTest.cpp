// The beta sphere and the quadrature frame: closed forms for one s Gaussian,
// the zero-width rule with the proposed factor, the packed scaling of the
// volumes, exact identities among the integrals of a real atom, and the
// failures of job 7.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "IntegrationTestUtil.h"
#include "analysis/FieldProbe.h"
#include "integration/BasinQuadrature.h"

namespace {

using namespace integrationtest;
constexpr double kPi = std::numbers::pi;

// rho = 2 c^2 exp(-2 a r^2), normalised to two electrons.
struct SGaussian {
    double a = 0.8;
    double c2() const { return std::pow(2.0 * a / kPi, 1.5); }
    double rho(double r) const { return 2.0 * c2() * std::exp(-2.0 * a * r * r); }
    double Population(double R) const {
        const double x = std::sqrt(2.0 * a) * R;
        return 2.0 * (std::erf(x) - 2.0 * x * std::exp(-x * x) / std::sqrt(kPi));
    }
    // The integral of L = -lap(rho)/4: minus a quarter of the outward flux.
    double Laplacian(double R) const { return 4.0 * kPi * a * R * R * R * rho(R); }
    // The integral of rho / r.
    double InverseR(double R) const { return 2.0 * kPi * c2() * (1.0 - std::exp(-2.0 * a * R * R)) / a; }
};

class OneGaussian : public testing::Test {
protected:
    void SetUp() override {
        LoadText(molecule, SGaussiansWfn({CVector(0.3, -0.2, 0.1)}, gaussian.a));
        atom = AtomAt(molecule, 0);
        job.Settings.Atom = atom;
        job.Settings.Radius = 1.0;
    }
    const CBasinResults& Run() {
        const SJobRun run = RunJob(job, Job::BetaSphere);
        EXPECT_TRUE(run.messages.empty()) << run.messages.front();
        return atom->m_ResultsB;
    }
    double Packed(int property) const {
        const int j = PackedPosition(molecule, property);
        EXPECT_GE(j, 0);
        return atom->m_ResultsB.Results[static_cast<std::size_t>(j)];
    }

    SGaussian gaussian;
    CMolecule molecule;
    CAtom* atom = nullptr;
    CBasinJob job;
};

TEST_F(OneGaussian, BetaSphereMatchesTheClosedForms) {
    const double R = job.Settings.Radius;
    const CBasinResults& set = Run();
    EXPECT_EQ(set.Method, R);
    EXPECT_GT(set.Evaluations, 0);
    EXPECT_EQ(set.SymmetryFactor, 1.0);
    EXPECT_EQ(set.AbsAccuracy, 1e-4);
    EXPECT_NEAR(Packed(0), gaussian.Population(R), 1e-3 * gaussian.Population(R));
    EXPECT_NEAR(Packed(1), gaussian.Laplacian(R), 1e-3 * gaussian.Laplacian(R));
    // Measured from the integrated atom's nucleus: zero if the evaluation
    // did not know the atom.
    EXPECT_NEAR(Packed(7), gaussian.InverseR(R), 1e-3 * gaussian.InverseR(R));
    EXPECT_NEAR(Packed(15), -gaussian.InverseR(R), 1e-3 * gaussian.InverseR(R));
    // The density exceeds 0.002 everywhere inside: the volumes are the
    // sphere's, and the densities over them the population.
    const double volume = 4.0 * kPi * R * R * R / 3.0;
    EXPECT_NEAR(Packed(38), volume, 1e-3 * volume);
    EXPECT_NEAR(Packed(39), volume, 1e-3 * volume);
    EXPECT_DOUBLE_EQ(Packed(40), Packed(0));
    EXPECT_DOUBLE_EQ(Packed(41), Packed(0));
    EXPECT_NEAR(set.Results[47], Packed(0) / 2.0, 1e-12); // one orbital: RHO = 2 S
}

TEST_F(OneGaussian, ZeroWidthWindowsGiveTheFullSphereWithTheProposedFactor) {
    const double R = job.Settings.Radius;
    struct Case {
        int phiLower, phiUpper, thetaLower, thetaUpper;
        double factor;
    };
    const Case cases[] = {
        {90, 90, 0, 180, 2.0 * kPi},   // one phi: the theta integral without a width
        {0, 360, 60, 60, 2.0},         // one theta: without the sin(theta) factor
        {45, 45, 90, 90, 4.0 * kPi},   // one direction
        {0, 180, 0, 180, 2.0},         // half the sphere
        {300, 300, 0, 180, 2.0 * kPi}, // any phi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.phiLower << ".." << c.phiUpper << ", " << c.thetaLower << ".." << c.thetaUpper);
        job.Settings.PhiLower = c.phiLower;
        job.Settings.PhiUpper = c.phiUpper;
        job.Settings.ThetaLower = c.thetaLower;
        job.Settings.ThetaUpper = c.thetaUpper;
        job.Settings.Factor = job.Settings.ProposedFactor();
        EXPECT_DOUBLE_EQ(job.Settings.Factor, c.factor);
        const CBasinResults& set = Run();
        EXPECT_EQ(set.SymmetryFactor, c.factor);
        EXPECT_EQ(set.PhiFrom, c.phiLower);
        EXPECT_EQ(set.PhiTo, c.phiUpper);
        EXPECT_NEAR(Packed(0), gaussian.Population(R), 1e-3 * gaussian.Population(R));
        EXPECT_NEAR(Packed(1), gaussian.Laplacian(R), 1e-3 * gaussian.Laplacian(R));
    }
}

// With a partial selection the packed results move up; the volumes are
// scaled where they stand, the densities over them are not.
TEST_F(OneGaussian, PartialSelectionScalesTheVolumesWhereTheyArePacked) {
    for (int i = 5; i < kBasinProperties; ++i)
        molecule.SetBasinPropertySelected(i, i == 38 || i == 40 || i == 41);
    const double R = job.Settings.Radius;
    Run();
    ASSERT_EQ(SelectedBasinCount(molecule), 8);
    const std::vector<double>& r = atom->m_ResultsB.Results;
    const double volume = 4.0 * kPi * R * R * R / 3.0;
    EXPECT_NEAR(r[5], volume, 1e-3 * volume);
    EXPECT_DOUBLE_EQ(r[6], r[0]);
    EXPECT_DOUBLE_EQ(r[7], r[0]);
    EXPECT_NEAR(r[0], gaussian.Population(R), 1e-3 * gaussian.Population(R));
}

// The integrals share one step sequence, so linear identities among the
// integrands hold among the integrals to rounding.
TEST(BetaSphere, ExactIdentitiesOnARealAtom) {
    CMolecule molecule;
    LoadFixture(molecule, "water.wfn");
    CAtom* hydrogen = AtomAt(molecule, 1);
    CBasinJob job;
    job.Settings.Atom = hydrogen;
    ASSERT_TRUE(RunJob(job, Job::BetaSphere).messages.empty());
    const std::vector<double>& r = hydrogen->m_ResultsB.Results;
    const auto expectSum = [](double sum, std::vector<double> terms) {
        double scale = 0.0;
        for (double t : terms)
            scale = std::max(scale, std::fabs(t));
        EXPECT_NEAR(sum, 0.0, 1e-10 * scale);
    };
    expectSum(r[3] - r[2] - r[1], {r[3], r[2], r[1]}); // K - G = L
    expectSum(r[4] - r[2] - r[3], {r[4], r[2], r[3]}); // VIR = G + K
    expectSum(r[25] + r[28] + r[30], {r[9]});          // traceless at every point, terms the size of rho r^2
    // RHO = 2 tr S for a closed shell: the diagonal of the lower triangle.
    const int n = molecule.GetWavefunction()->m_nMOs;
    double trace = 0.0;
    for (int i = 0; i < n; ++i)
        trace += r[static_cast<std::size_t>(47 + i * (i + 1) / 2 + i)];
    expectSum(r[0] - 2.0 * trace, {r[0]});
    EXPECT_GT(std::fabs(r[25]), 1e-4); // a quadrupole worth the name
}

TEST(BetaSphere, NoSelectedPropertyFailsWithTheMessage) {
    CMolecule molecule;
    LoadText(molecule, SGaussiansWfn({CVector()}, 0.8));
    for (int i = 0; i < kBasinProperties; ++i)
        molecule.SetBasinPropertySelected(i, 0);
    CAtom* atom = AtomAt(molecule, 0);
    atom->m_ResultsB.Method = 0.5;
    CBasinJob job;
    job.Settings.Atom = atom;
    int refreshed = 0;
    job.OnResultsChanged = [&refreshed] { ++refreshed; };
    EXPECT_EQ(RunJob(job, Job::BetaSphere).messages,
              std::vector<std::string>{"Integration of Beta-Sphere failed!"});
    EXPECT_EQ(atom->m_ResultsB.Method, 0.5); // the previous set stays
    EXPECT_EQ(refreshed, 1);
}

// A virial ratio of 0 makes the corrected energies infinite where the density
// is perfectly finite: the integration fails instead of storing them.
TEST(BetaSphere, ANonFiniteIntegrandFailsTheIntegration) {
    CMolecule molecule;
    LoadText(molecule, SGaussiansWfn({CVector()}, 0.8));
    molecule.GetWavefunction()->m_dVirial = 0.0;
    CAtom* atom = AtomAt(molecule, 0);
    CBasinJob job;
    job.Settings.Atom = atom;
    EXPECT_EQ(RunJob(job, Job::BetaSphere).messages,
              std::vector<std::string>{"Integration of Beta-Sphere failed!"});
    EXPECT_EQ(atom->m_ResultsB.Method, 0.0);
}

} // namespace

namespace {

// Gauss-Legendre nodes and weights on [a, b].
void GaussLegendre(int n, double a, double b, std::vector<double>& x, std::vector<double>& w) {
    x.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(kPi * (i + 0.75) / (n + 0.5));
        double derivative = 1.0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1.0, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = n * (z * p1 - p0) / (z * z - 1.0);
            const double step = p1 / derivative;
            z -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        x[static_cast<std::size_t>(i)] = 0.5 * (a + b) - 0.5 * (b - a) * z;
        w[static_cast<std::size_t>(i)] = (b - a) / ((1.0 - z * z) * derivative * derivative);
    }
}

// The product Gauss rule over the sphere about nucleus: radii r with
// weights wr, Gauss-Legendre in cos(theta) and the trapezoid rule in phi.
// node receives each point and its weight (with r^2); false stops the rule
// and is returned.
bool ForEachProductNode(const std::vector<double>& r, const std::vector<double>& wr, int thetas, int phis,
                        CVector nucleus, const std::function<bool(const CVector&, double)>& node) {
    std::vector<double> c, wc;
    GaussLegendre(thetas, -1.0, 1.0, c, wc);
    for (std::size_t i = 0; i < r.size(); ++i)
        for (std::size_t j = 0; j < c.size(); ++j)
            for (int k = 0; k < phis; ++k) {
                const double phi = 2.0 * kPi * k / phis, s = std::sqrt(1.0 - c[j] * c[j]);
                const CVector point = nucleus + r[i] * CVector(s * std::cos(phi), s * std::sin(phi), c[j]);
                if (!node(point, wr[i] * wc[j] * (2.0 * kPi / phis) * r[i] * r[i])) return false;
            }
    return true;
}

// The forces on the nucleus and the Ehrenfest force of the sphere of radius
// R about the atom by the product Gauss rule on the plain integrands, whose
// nodes come in opposite pairs, so that the spherical part cancels on them to
// rounding: radii in Gauss-Legendre pieces of 16 nodes between the cuts
// (shares of R), 32 polar and 64 azimuthal nodes.
bool ProductRuleForces(CMolecule& molecule, CAtom& atom, double R, const std::vector<double>& cuts,
                       double force[3], double ehrenfest[3]) {
    std::vector<double> r, wr;
    for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
        std::vector<double> x, w;
        GaussLegendre(16, cuts[piece] * R, cuts[piece + 1] * R, x, w);
        r.insert(r.end(), x.begin(), x.end());
        wr.insert(wr.end(), w.begin(), w.end());
    }
    CFieldProbe probe(molecule);
    std::fill(force, force + 3, 0.0);
    std::fill(ehrenfest, ehrenfest + 3, 0.0);
    return ForEachProductNode(r, wr, 32, 64, atom.AbsoluteFromNucleus(CVector()),
                              [&](const CVector& point, double weight) {
                                  if (probe.Evaluate(point, 1, &atom) != 1) return false;
                                  for (int m = 0; m < 3; ++m) {
                                      force[m] += weight * probe.GetValues()[31 + m];
                                      ehrenfest[m] += weight * probe.GetValues()[42 + m];
                                  }
                                  return true;
                              });
}

// The beta sphere of radius R about atom index of the fixture, at the
// default options.
void RunFixtureSphere(CMolecule& molecule, const char* file, int index, double R) {
    ASSERT_NO_FATAL_FAILURE(LoadFixture(molecule, file));
    CBasinJob job;
    job.Settings.Atom = AtomAt(molecule, index);
    job.Settings.Radius = R;
    ASSERT_EQ(RunJob(job, Job::BetaSphere).messages, std::vector<std::string>{});
}

// That sphere's results, and its forces by the product rule with the radial
// cuts given.
struct SSphereForces {
    std::vector<double> sphere;
    double force[3] = {}, ehrenfest[3] = {};
};

void SphereAndRuleForces(const char* file, int index, double R, const std::vector<double>& cuts,
                         SSphereForces& out) {
    CMolecule molecule;
    ASSERT_NO_FATAL_FAILURE(RunFixtureSphere(molecule, file, index, R));
    CAtom& atom = *AtomAt(molecule, index);
    out.sphere = atom.m_ResultsB.Results;
    ASSERT_TRUE(ProductRuleForces(molecule, atom, R, cuts, out.force, out.ehrenfest));
}

} // namespace

// A hydrogen's sphere holds a tenth of an electron, less on the side of its
// carbon: the sphere at the default options against a product Gauss rule on
// the density (Gauss-Legendre in r and cos(theta), the trapezoid rule in phi,
// which is exact for the smooth periodic integrand).
TEST(BetaSphere, BenzenesHydrogenAgreesWithAProductGaussRule) {
    CMolecule molecule;
    const double R = 0.5;
    ASSERT_NO_FATAL_FAILURE(RunFixtureSphere(molecule, "benzene.wfn", 6, R));
    CAtom& atom = *AtomAt(molecule, 6);
    const double sphere = atom.m_ResultsB.Results[0];

    std::vector<double> r, wr;
    GaussLegendre(40, 0.0, R, r, wr);
    double reference = 0.0;
    ASSERT_TRUE(ForEachProductNode(r, wr, 40, 80, atom.AbsoluteFromNucleus(CVector()),
                                   [&](const CVector& point, double weight) {
                                       if (molecule.Evaluate(point, -1) != 1) return false;
                                       reference += weight * molecule.GetLastValue();
                                       return true;
                                   }));
    // 0.12698318 by this rule (the same with 64 x 64 x 128 nodes); the
    // sphere with its theta level at depth 1 gave 0.1270035.
    EXPECT_NEAR(sphere, reference, 5e-6);
}

// The forces of bromine's sphere in BrCN, on the z axis: near the nucleus
// their integrands are of the size of 35 rho, 1e4 and more, and cancel over
// the angles. The sphere at the default options against the product Gauss
// rule on the plain integrands, whose nodes come in opposite pairs, so that
// the spherical part cancels on them to rounding: radii in Gauss-Legendre
// pieces that follow the core shells.
TEST(BetaSphere, BrominesForcesAgreeWithAProductGaussRule) {
    SSphereForces s;
    ASSERT_NO_FATAL_FAILURE(
        SphereAndRuleForces("brcn.wfn", 0, 0.5, {0.0, 0.02, 0.05, 0.1, 0.2, 0.4, 0.7, 1.0}, s));
    const std::vector<double>& sphere = s.sphere;
    const double* force = s.force;
    const double* ehrenfest = s.ehrenfest;
    // FAZA 0.0562727 and ERFZ -0.4308457 by this rule (the same to 1e-9
    // with twice the nodes in every direction). Where the sphere integrated
    // the plain integrands it gave FAYA 1.15, ERFY -1.07 and FAZA 0.0700.
    for (int m = 0; m < 2; ++m) {
        EXPECT_NEAR(force[m], 0.0, 1e-9) << m;
        EXPECT_NEAR(ehrenfest[m], 0.0, 1e-9) << m;
        EXPECT_NEAR(sphere[static_cast<std::size_t>(31 + m)], 0.0, 1e-6) << m;
        EXPECT_NEAR(sphere[static_cast<std::size_t>(42 + m)], 0.0, 1e-6) << m;
    }
    EXPECT_NEAR(sphere[33], force[2], 1e-5);
    EXPECT_NEAR(sphere[44], ehrenfest[2], 1e-5);
}

// A hydrogen's forces turn with phi on its sphere, while its density barely
// changes: formamide's amide hydrogen, turned off the frame's axes, its
// sphere about as large as natural coordinates take it, against the rule.
// Where the forces rode on the phi steps of the other integrals they came
// out 2.9e-4 off (FAXA -0.025408 against -0.025697).
TEST(BetaSphere, AHydrogensForcesAgreeWithAProductGaussRule) {
    SSphereForces s;
    ASSERT_NO_FATAL_FAILURE(SphereAndRuleForces("formamide_turned.wfn", 4, 0.35, {0.0, 0.3, 0.7, 1.0}, s));
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(s.sphere[static_cast<std::size_t>(31 + m)], s.force[m], 3e-5) << m;
        EXPECT_NEAR(s.sphere[static_cast<std::size_t>(42 + m)], s.ehrenfest[m], 3e-5) << m;
    }
}
