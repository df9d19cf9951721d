// Finite numbers a document may still not hold: a wavefunction outside the
// bounds a *.wfn file is held to, a number stored beside what it derives from
// that disagrees with it, critical points and paths beyond where a field can
// be found, option values beyond the ranges of the option dialogs, settings
// and results of integrations that no job can store. Each is refused with its
// message and leaves an empty molecule.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalysisTestUtil.h"
#include "ByteWriter.h"
#include "GraphTestUtil.h"
#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/DocumentFile.h"
#include "analysis/Molecule.h"
#include "wavefunction/Wavefunction.h"
#include "wavefunction/WfnLimits.h"

namespace {

using analysistest::ByteWriter;
using analysistest::Bytes;

using analysistest::StoredBytes;

// Where the 8 bytes of a double stand in a document, the first time.
std::size_t Find(const Bytes& bytes, double value) {
    const Bytes pattern = ByteWriter().Double(value).b;
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

// The document with the double at `at` replaced.
Bytes Patched(const Bytes& bytes, std::size_t at, double value) {
    Bytes patched = bytes;
    const Bytes b = ByteWriter().Double(value).b;
    std::copy(b.begin(), b.end(), patched.begin() + static_cast<std::ptrdiff_t>(at));
    return patched;
}

// Water with its critical points and one path down from the first bond point
// whose numbers stand out in the bytes.
class DocumentValues : public testing::Test {
protected:
    const CVector kPathPoint{0.123456789, 0.234567891, 0.345678912};
    static constexpr double kPathLength = 0.456789123;

    void SetUp() override {
        Build(m_water);
        m_good = StoredBytes(m_water);
    }

    void Build(CMolecule& water) const {
        ASSERT_EQ(analysistest::Load(water, "water.wfn"), 1);
        analysistest::SearchAll(water);
        auto* bond = water.GetList(-1)->front().get();
        auto* path = new CGradPath(&water, water.NextObjectNumber(), 0);
        path->AddPoint(bond->GetPosition(), 0.0, true);
        path->AddPoint(kPathPoint, kPathLength, true);
        path->SetTraceInfo(1e-6, 7, kPathLength);
        path->SetUpperPoint(bond);
        bond->AddDescendingPath(path);
    }

    const CWavefunction& Wfn() const { return *m_water.GetWavefunction(); }

    // Loading refuses the bytes with the message and leaves nothing loaded.
    static void ExpectRefused(const Bytes& bytes, const std::string& message) {
        CMolecule molecule;
        graphtest::BuildGraph(molecule); // something a failed load must not keep
        std::string error;
        EXPECT_FALSE(LoadDocumentBytes(bytes, molecule, error));
        EXPECT_EQ(error, message);
        graphtest::ExpectEmpty(molecule);
    }

    zel::CScriptedPrompts m_prompts;
    zel::ScopedPromptService m_scoped{m_prompts};
    CMolecule m_water;
    Bytes m_good;
};

// Every number that a *.wfn file may not hold, the reader's message for it.
TEST_F(DocumentValues, AWavefunctionIsHeldToTheBoundsOfAWfnFile) {
    const CAtomData& nuclei = *Wfn().m_pAtomData;
    const COrbitalData& orbitals = *Wfn().m_pOrbitalData;
    const CPrimitiveData& primitives = *Wfn().m_pPrimitiveData;
    // A coefficient that is not also stored as its orbital's largest.
    const double coefficient = *std::find_if(
        primitives.m_pCoefficients.begin(), primitives.m_pCoefficients.end(),
        [&](double c) { return c != 0.0 && std::fabs(c) != primitives.m_pMaxCoefficient[0]; });
    // The occupations follow the energies.
    const std::size_t occupations = Find(m_good, orbitals.m_pEnergies[0]) + 8 * orbitals.m_pEnergies.size();
    struct Case {
        const char* what;
        double stored, damaged;
        const char* message;
    };
    const Case cases[] = {
        {"negative exponent", primitives.m_pExponents[0], -52428.8, "Error in Exponent"},
        {"exponent above the bound", primitives.m_pExponents[1], 1e13, "Error in Exponent"},
        {"coefficient of 1.08e308", coefficient, 1.08e308, "Error in CO-value"},
        {"orbital energy of 1e300", orbitals.m_pEnergies[2], 1e300, "Error in EORB-value"},
        {"nuclear y of 1e308", nuclei.m_pPositions[1].y, 1e308, "Error in nuclear y-coordinate"},
        {"nuclear charge of 1e308", nuclei.m_pCharges[0], 1e308, "Error in nuclear charge"},
        {"virial of 1e-300", Wfn().m_dVirial, 1e-300, "Error in virial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t at = Find(m_good, c.stored);
        ASSERT_NE(at, std::string::npos);
        ExpectRefused(Patched(m_good, at, c.damaged), c.message);
    }
    ASSERT_EQ(orbitals.m_pOccupations[1], 2.0);
    ExpectRefused(Patched(m_good, occupations + 8, -1e308), "Error in PO-value");
}

// The roots of the occupations, -2 alpha, its reciprocal and the largest
// coefficient per orbital are stored beside what they derive from: a stored
// number that is not what it derives from is damage to the one or the other,
// with the message of the field it derives from. (An occupation of 0 beside
// the root of 2 left the density 0 everywhere.)
TEST_F(DocumentValues, DerivedNumbersMustBeWhatTheyDeriveFrom) {
    const COrbitalData& orbitals = *Wfn().m_pOrbitalData;
    const CPrimitiveData& primitives = *Wfn().m_pPrimitiveData;
    const std::size_t mos = orbitals.m_pEnergies.size();
    // The occupations follow the energies, the roots the occupations.
    const std::size_t occupations = Find(m_good, orbitals.m_pEnergies[0]) + 8 * mos;
    const std::size_t roots = occupations + 8 * mos;
    const std::size_t minus2Alpha = Find(m_good, primitives.m_pMinus2Alpha[0]);
    ASSERT_NE(minus2Alpha, std::string::npos);
    // The largest coefficients come just before -2 alpha, the exponents after
    // the coefficients, just before the centres.
    const std::size_t largest = minus2Alpha - 8 * mos;
    const std::size_t inverse = Find(m_good, primitives.m_pInvMinus2Alpha[1]);
    const std::size_t exponent = Find(m_good, primitives.m_pExponents[2]);
    ASSERT_NE(inverse, std::string::npos);
    ASSERT_NE(exponent, std::string::npos);
    ASSERT_EQ(orbitals.m_pOccupations[0], 2.0);

    struct Case {
        const char* what;
        std::size_t at;
        double damaged;
        const char* message;
    };
    const Case cases[] = {
        {"occupation without its root", occupations, 0.0, "Error in PO-value"},
        {"root without its occupation", roots + 8, 1.5, "Error in PO-value"},
        {"-2 alpha", minus2Alpha, 3.0, "Error in Exponent"},
        {"its reciprocal", inverse, -1e-300, "Error in Exponent"},
        {"exponent without -2 alpha", exponent, primitives.m_pExponents[2] * 1.5, "Error in Exponent"},
        {"largest coefficient", largest + 8, 0.0, "Error in CO-value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(Patched(m_good, c.at, c.damaged), c.message);
    }

    // What they derive from, unchanged: the same document.
    CMolecule molecule;
    std::string error;
    ASSERT_TRUE(LoadDocumentBytes(m_good, molecule, error)) << error;
    EXPECT_EQ(StoredBytes(molecule), m_good);
}

// Positions and lengths beyond where a field can be found (ten times the
// bound of the nuclei, the bound of a plot's coordinates), with the records'
// own messages.
TEST_F(DocumentValues, PointsAndPathsBeyondWhereAFieldCanBeAreRefused) {
    const CCritPoint& bond = *m_water.GetList(-1)->front();
    struct Case {
        const char* what;
        double stored, damaged;
        const char* message;
    };
    const Case cases[] = {
        {"critical point x of 1.8e306", bond.GetPosition().x, 1.8e306, "Invalid critical point record in file."},
        {"critical point z beyond 1e15", bond.GetPosition().z, -1.0000001e15,
         "Invalid critical point record in file."},
        {"path point", kPathPoint.y, 1e300, "Invalid gradient path record in file."},
        {"path length", kPathLength, 1e300, "Invalid gradient path record in file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t at = Find(m_good, c.stored);
        ASSERT_NE(at, std::string::npos);
        ExpectRefused(Patched(m_good, at, c.damaged), c.message);
    }

    // At the bound, a point loads and its record prints.
    const std::size_t at = Find(m_good, bond.GetPosition().x);
    CMolecule molecule;
    std::string error;
    ASSERT_TRUE(LoadDocumentBytes(Patched(m_good, at, -CWfnLimits::kMaxPointCoordinate), molecule, error))
        << error;
    EXPECT_EQ(molecule.GetList(-1)->front()->GetPosition().x, -1e15);
}

// Option values beyond the ranges the option dialogs accept: a sphere radius
// of 1e300 had the basin integration evaluate the field 1e300 bohr out.
TEST_F(DocumentValues, OptionValuesBeyondTheDialogsRangesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(CMolecule&);
    };
    const Case cases[] = {
        {"beta-sphere radius of 1e300", [](CMolecule& m) { m.GetIntegOptions().SphereRadius.Current = 1e300; }},
        {"radial stop beyond 100", [](CMolecule& m) { m.GetIntegOptions().StopR.Current = 100.5; }},
        {"negative ray step", [](CMolecule& m) { m.GetIntegOptions().RayStep.Current = -1.0; }},
        {"basin stop s beyond 1e11", [](CMolecule& m) { m.GetIntegOptions().StopS.Current = 2e11; }},
        {"surface circle radius beyond 10", [](CMolecule& m) { m.GetSurfIntOptions().CircleRadius.Current = 11; }},
        {"surface accuracy above 1", [](CMolecule& m) { m.GetSurfIntOptions().RelAccuracy.Current = 1.5; }},
        {"Newton step factor beyond 10", [](CMolecule& m) { m.GetCritOptions().StepFactor.Current = 1e200; }},
        {"a million Newton iterations", [](CMolecule& m) { m.GetCritOptions().MaxIterations.Current = 1000000; }},
        {"negative gradient tolerance", [](CMolecule& m) { m.GetCritOptions().GradientTolerance.Current = -1; }},
        {"pivot threshold above 1", [](CMolecule& m) { m.GetLAOptions().PivotThreshold.Current = 2.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMolecule water;
        Build(water);
        c.damage(water);
        ExpectRefused(StoredBytes(water), "Invalid option values in file.");
    }
    // The ends of the ranges load.
    m_water.GetIntegOptions().SphereRadius.Current = 100.0;
    m_water.GetIntegOptions().RayStep.Current = 0.0;
    m_water.GetCritOptions().MaxIterations.Current = 999999;
    m_water.GetSurfIntOptions().StopS.Current = 999999999999.0;
    CMolecule molecule;
    std::string error;
    EXPECT_TRUE(LoadDocumentBytes(StoredBytes(m_water), molecule, error)) << error;
}

// Water whose oxygen holds a basin in natural coordinates (set A) and its
// beta sphere (set B), whose first hydrogen holds a basin in radial
// coordinates, and whose first bond point holds a surface integration, each
// as a job stores it.
class StoredResults : public DocumentValues {
protected:
    // What a case changes: the records of the document.
    struct Records {
        CBasinResults& natural;
        CBasinResults& sphere;
        CBasinResults& radial;
        CSurfaceRecord& surface;
    };
    struct Case {
        const char* what;
        void (*change)(Records&);
    };

    void SetUp() override {
        DocumentValues::SetUp();
        Records r = Stored();
        r.natural = {0.5, 1e6, 0.0, 0.0, 360.0, 1.0, 2.5, 1e-4, 1e-4, r.natural.Results, 1000};
        r.natural.Results[0] = 8.9;
        r.sphere = {0.5, 0.0, 0.0, 0.0, 360.0, 1.0, 0.5, 1e-4, 1e-4, r.sphere.Results, 200};
        r.sphere.Results[0] = 7.1;
        r.radial = {-1.0, 0.0, 9.0, 90.0, 90.0, 4.0 * std::numbers::pi, 1.5, 1e-4, 1e-4, r.radial.Results,
                    500};
        r.radial.Results[0] = 0.6;
        r.surface.CircleRadius = 0.001;
        r.surface.StopS = 1e6;
        r.surface.AbsAccuracy = 1e-5;
        r.surface.RelAccuracy = 1e-5;
        r.surface.PhiFrom = 300.0;
        r.surface.PhiTo = 60.0;
        r.surface.SymmetryFactor = 3.0;
        r.surface.CPUTime = 1.25;
        r.surface.Evaluations = 123456;
        r.surface.Results[0] = 0.05;
    }

    Records Stored() {
        auto& atoms = m_water.GetAtomList();
        CAtom& oxygen = *atoms.front();
        CAtom& hydrogen = **std::next(atoms.begin());
        auto& bond = dynamic_cast<CBondPoint&>(*m_water.GetList(-1)->front());
        return {oxygen.m_ResultsA, oxygen.m_ResultsB, hydrogen.m_ResultsA, bond.m_Surface};
    }

    // The document with the change made; the records stay as they were.
    Bytes Changed(const Case& c) {
        Records r = Stored();
        const CBasinResults natural = r.natural, sphere = r.sphere, radial = r.radial;
        const CSurfaceRecord surface = r.surface;
        c.change(r);
        Bytes bytes = StoredBytes(m_water);
        r.natural = natural;
        r.sphere = sphere;
        r.radial = radial;
        r.surface = surface;
        return bytes;
    }
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Just beyond a bound, the next number a double holds.
double Above(double bound) {
    return std::nextafter(bound, kInfinity);
}

// An atom's result sets as no basin job stores them: settings outside the
// ranges of the integration dialog and the basin options (a beta-sphere
// radius up to 24, stop s up to 1e11, stop r up to 100, accuracies 0 to 1,
// phi from 0 to 360 and to 0 to 720 degrees, a factor up to 1e6), an integral
// beyond 1e100, a CPU time below 0 or beyond a century, a negative evaluation
// count.
// The stop value a set's method leaves unused holds -1 alone, the mark of an
// incomplete set of critical points.
TEST_F(StoredResults, AtomResultSetsNoJobStoresAreRefused) {
    const Case cases[] = {
        {"beta-sphere radius just above 24", [](Records& r) { r.natural.Method = Above(24.0); }},
        {"beta-sphere radius of 1e200", [](Records& r) { r.sphere.Method = 1e200; }},
        {"set B with the radial method", [](Records& r) { r.sphere.Method = -1.0; }},
        {"negative method other than radial", [](Records& r) { r.radial.Method = -0.5; }},
        {"stop s just above 1e11", [](Records& r) { r.natural.StopS = Above(1e11); }},
        {"stop s of -1 where the set uses it", [](Records& r) { r.natural.StopS = -1.0; }},
        {"unused stop r of -3.1e231", [](Records& r) { r.natural.StopR = -3.1e231; }},
        {"unused stop s of -2", [](Records& r) { r.radial.StopS = -2.0; }},
        {"stop r just above 100", [](Records& r) { r.radial.StopR = Above(100.0); }},
        {"stop r of -3.1e231", [](Records& r) { r.radial.StopR = -3.1e231; }},
        {"stop r of set B", [](Records& r) { r.sphere.StopR = 1e200; }},
        {"absolute accuracy just above 1", [](Records& r) { r.natural.AbsAccuracy = Above(1.0); }},
        {"negative relative accuracy", [](Records& r) { r.sphere.RelAccuracy = -1e-300; }},
        {"relative accuracy of 1e200", [](Records& r) { r.radial.RelAccuracy = 1e200; }},
        {"phi from just above 360", [](Records& r) { r.natural.PhiFrom = Above(360.0); }},
        {"negative phi from", [](Records& r) { r.radial.PhiFrom = -1.0; }},
        {"phi to just above 720", [](Records& r) { r.sphere.PhiTo = Above(720.0); }},
        {"phi to of 1e200", [](Records& r) { r.natural.PhiTo = 1e200; }},
        {"factor just above 1e6", [](Records& r) { r.natural.SymmetryFactor = Above(1e6); }},
        {"factor of -1e200", [](Records& r) { r.radial.SymmetryFactor = -1e200; }},
        {"negative CPU time", [](Records& r) { r.sphere.CPUTime = -0.5; }},
        {"CPU time beyond a century", [](Records& r) { r.natural.CPUTime = Above(3155760000.0); }},
        {"CPU time of 1e300", [](Records& r) { r.radial.CPUTime = 1e300; }},
        {"negative evaluation count", [](Records& r) { r.sphere.Evaluations = -1; }},
        {"integral just beyond -1e100", [](Records& r) { r.natural.Results[1] = -Above(1e100); }},
        {"integral of 1e200 in the tail", [](Records& r) { r.radial.Results.back() = 1e200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(Changed(c), "Invalid atom record in file.");
    }
}

// A bond point's surface record as no surface job stores it: settings
// outside the ranges of the surface integration dialog and the surface
// options (a circle radius up to 10, stop s up to 999999999999, accuracies 0
// to 1, phi borders and factor as in the basin dialog), an integral beyond
// 1e100 (hypervirial and force terms near 1e200 printed lines of 200
// digits), a CPU time below 0 or beyond a century, a negative evaluation
// count.
TEST_F(StoredResults, SurfaceRecordsNoJobStoresAreRefused) {
    const Case cases[] = {
        {"circle radius just above 10", [](Records& r) { r.surface.CircleRadius = Above(10.0); }},
        {"negative circle radius", [](Records& r) { r.surface.CircleRadius = -0.001; }},
        {"circle radius of 1e200", [](Records& r) { r.surface.CircleRadius = 1e200; }},
        {"stop s just above 999999999999", [](Records& r) { r.surface.StopS = Above(999999999999.0); }},
        {"negative stop s", [](Records& r) { r.surface.StopS = -1.0; }},
        {"absolute accuracy just above 1", [](Records& r) { r.surface.AbsAccuracy = Above(1.0); }},
        {"negative relative accuracy", [](Records& r) { r.surface.RelAccuracy = -1e-300; }},
        {"phi from just above 360", [](Records& r) { r.surface.PhiFrom = Above(360.0); }},
        {"phi from of -1e200", [](Records& r) { r.surface.PhiFrom = -1e200; }},
        {"phi to just above 720", [](Records& r) { r.surface.PhiTo = Above(720.0); }},
        {"factor just below -1e6", [](Records& r) { r.surface.SymmetryFactor = -Above(1e6); }},
        {"negative CPU time", [](Records& r) { r.surface.CPUTime = -1e-300; }},
        {"CPU time beyond a century", [](Records& r) { r.surface.CPUTime = Above(3155760000.0); }},
        {"negative evaluation count", [](Records& r) { r.surface.Evaluations = INT_MIN; }},
        {"hypervirial term just above 1e100", [](Records& r) { r.surface.Results[5] = Above(1e100); }},
        {"force term of -1e200", [](Records& r) { r.surface.Results[20] = -1e200; }},
        {"surface absent, its integrals kept",
         [](Records& r) {
             r.surface.CircleRadius = 0.0;
             r.surface.Results.back() = 1e200;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(Changed(c), "Invalid critical point record in file.");
    }
}

// The ends of each range load, and save to the same bytes; so do the mark of
// an incomplete set and a beta sphere below the dialog's 0.1, which the
// natural job takes when the asked one would reach beyond the basin.
TEST_F(StoredResults, TheEndsOfTheRangesLoad) {
    const Case cases[] = {
        {"as a job stores them", [](Records&) {}},
        {"beta-sphere radius 24", [](Records& r) { r.natural.Method = r.sphere.Method = 24.0; }},
        {"beta sphere shrunk below 0.1", [](Records& r) { r.natural.Method = r.sphere.Method = 1e-3; }},
        {"sets absent", [](Records& r) { r.natural.Method = r.sphere.Method = r.radial.Method = 0.0; }},
        {"the mark in the unused stop r", [](Records& r) { r.natural.StopR = -1.0; }},
        {"the mark in the unused stop s", [](Records& r) { r.radial.StopS = -1.0; }},
        {"stop values 1e11 and 100",
         [](Records& r) {
             r.natural.StopS = 1e11;
             r.radial.StopR = 100.0;
         }},
        {"accuracies 0 and 1",
         [](Records& r) {
             r.natural.AbsAccuracy = r.surface.AbsAccuracy = 0.0;
             r.sphere.RelAccuracy = r.surface.RelAccuracy = 1.0;
         }},
        {"phi 360 to 720",
         [](Records& r) {
             r.radial.PhiFrom = r.surface.PhiFrom = 360.0;
             r.radial.PhiTo = r.surface.PhiTo = 720.0;
         }},
        {"factors of 1e6 and -1e6",
         [](Records& r) {
             r.natural.SymmetryFactor = 1e6;
             r.surface.SymmetryFactor = -1e6;
         }},
        {"a century and no time",
         [](Records& r) {
             r.radial.CPUTime = r.surface.CPUTime = 3155760000.0;
             r.sphere.CPUTime = 0.0;
         }},
        {"the most evaluations an int holds",
         [](Records& r) { r.natural.Evaluations = r.surface.Evaluations = INT_MAX; }},
        {"integrals of 1e100 and -1e100",
         [](Records& r) {
             r.natural.Results[2] = r.surface.Results[24] = 1e100;
             r.sphere.Results.back() = r.surface.Results[17] = -1e100;
         }},
        {"circle radius 10 and stop s 999999999999",
         [](Records& r) {
             r.surface.CircleRadius = 10.0;
             r.surface.StopS = 999999999999.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = Changed(c);
        CMolecule molecule;
        std::string error;
        ASSERT_TRUE(LoadDocumentBytes(bytes, molecule, error)) << error;
        EXPECT_EQ(StoredBytes(molecule), bytes);
    }
}

} // namespace
