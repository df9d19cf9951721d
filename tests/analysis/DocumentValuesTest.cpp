// Finite numbers a document may still not hold: a wavefunction outside the
// bounds a *.wfn file is held to, a number stored beside what it derives from
// that disagrees with it, critical points and paths beyond where a field can
// be found, option values beyond the ranges of the option dialogs. Each is
// refused with its message and leaves an empty molecule.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalysisTestUtil.h"
#include "ByteWriter.h"
#include "GraphTestUtil.h"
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

} // namespace
