// Text records of critical points found on water, of a bond point's
// interatomic surface and of all points of the current field. Expected text is
// formatted here by the C library, its two-digit exponents widened to three.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalysisTestUtil.h"
#include "GraphTestUtil.h"
#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/Molecule.h"
#include "platform/core/NonFiniteWatch.h"
#include "platform/core/TextRecord.h"

namespace {

using analysistest::Load;
using Lines = std::vector<std::string>;

// Nuclear positions of the water fixture, in the order O, H, H. They supply the distance rows of
// each expected record and the Newton start points of the maxima.
const CVector kNuclei[3] = {
    CVector(0.0, 0.0, 0.22166486), CVector(0.0, 1.43090052, -0.88665943), CVector(0.0, -1.43090052, -0.88665943)};
// Nucleus labels in the same order as kNuclei, so index i names both the distance row of nucleus i
// and the maximum started from it.
const char* const kLabels[3] = {"O    1", "H    2", "H    3"};
// Heading names indexed by field index 0 to 4. Field 0 is the density, which is the only field
// whose record carries the stress tensor block.
const char* const kFieldNames[5] = {"RHO, electron density", "L, Laplacian of Rho",
                                    "KEG, Lagrangian kinetic energy density",
                                    "KEK, Hamiltonian kinetic energy density", "VIR, Virial Field Function"};

using analysistest::Widen;

// Formats like printf into a 256-byte buffer. snprintf truncates longer output, which the
// fixed-width lines here never reach.
template <typename... Args>
std::string C(const char* format, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// One 16-wide exponent field as the records print it. For -1.0, "%16.8le" gives "
// -1.00000000e+00", which Widen turns into "-1.00000000e+000"; the width stays 16.
std::string E(double value) {
    return Widen(C("%16.8le", value));
}

// A row of three numbers: a ten-blank indent, then three E fields separated by single blanks.
std::string Triple(double a, double b, double c) {
    return "          " + E(a) + " " + E(b) + " " + E(c);
}

// Writes the x components of all three columns, then the y and z components, so each eigenvector
// stands as a column of the printed block.
void AddColumns(Lines& out, const CMatrix& v) {
    out.push_back(Triple(v.c0.x, v.c1.x, v.c2.x));
    out.push_back(Triple(v.c0.y, v.c1.y, v.c2.y));
    out.push_back(Triple(v.c0.z, v.c1.z, v.c2.z));
}

// The whole record of a water point, from an evaluation made here.
Lines ExpectedRecord(CMolecule& molecule, const std::string& kind, int pointField, CVector p,
                     const std::string& atomLabel = "") {
    // The field in use for evaluation and for naming the gradient lines. It is kept apart from
    // pointField, which only names the point's own field in the heading.
    const int field = molecule.GetFieldIndex();
    const std::string name = kFieldNames[field];
    Lines out = {kind + " critical point of " + kFieldNames[pointField] + ": "};
    // Only maxima carry an atom line, so a record without a label is one line shorter.
    if (!atomLabel.empty()) out.push_back("      Corresponding atom: " + atomLabel);
    out.push_back(" ");
    out.push_back(C("      Coordinates:(%12.8lf, %12.8lf, %12.8lf)", p.x, p.y, p.z));
    out.push_back(" ");
    out.push_back("      Vectors and Distances from Nuclei to Critical Point");
    out.push_back("      Nucleus       X             Y             Z            Dist");
    out.push_back(" ");
    // One row per nucleus: the vector from the nucleus to the point and its length.
    for (int i = 0; i < 3; ++i) {
        const CVector d = p - kNuclei[i];
        out.push_back(C("      %s  %12.8lf  %12.8lf  %12.8lf  %12.8lf", kLabels[i], d.x, d.y, d.z, d.Length()));
    }
    out.push_back(" ");

    // The getters below read the state left by this evaluation, so the call must come first, and
    // it must succeed.
    EXPECT_EQ(molecule.Evaluate(p, 3), 1);
    const CTensor h = molecule.GetHessianEigen();
    const CTensor s = molecule.GetStressEigen();
    const CVector l = *h.GetEigenvalues();
    const CVector g = molecule.GetGradient();
    const CVector div = molecule.GetStressDivergence();
    // The first five values, in the order the VALUES block prints them: density, -1/4 Laplacian,
    // G, K and V.
    const std::vector<double> v(molecule.GetValues(), molecule.GetValues() + 5);

    out.push_back("      Eigenvalues of the Hessian of " + name + ":");
    out.push_back(Triple(l.x, l.y, l.z));
    out.push_back(" ");
    // Uses the first two eigenvalues as they are ordered by the eigen solver.
    out.push_back("      Ellipticity:   " + E(l.x / l.y - 1.0));
    out.push_back(" ");
    out.push_back("      Eigenvectors of Hessian matrix:");
    AddColumns(out, *h.GetEigenvectors());
    out.push_back(" ");
    // The stress tensor adds 15 lines. A density maximum with one atom line and three nuclei comes
    // to 50 lines in all; any other field gives 34 lines without the atom line.
    if (field == 0) {
        const CVector sl = *s.GetEigenvalues();
        out.push_back("      Eigenvalues of the Stress Tensor of " + name + ":");
        out.push_back(Triple(sl.x, sl.y, sl.z));
        out.push_back(" ");
        out.push_back("      Trace of the Stress Tensor:   " + E(sl.x + sl.y + sl.z));
        out.push_back(" ");
        out.push_back("      Eigenvectors of Stress Tensor:");
        AddColumns(out, *s.GetEigenvectors());
        out.push_back(" ");
        out.push_back("      Components of the Divergence of the Stress Tensor:");
        out.push_back(Triple(div.x, div.y, div.z));
        out.push_back(" ");
        out.push_back("      Magnitude of the Divergence of the Stress Tensor:   " + E(div.Length()));
        out.push_back(" ");
    }
    // The density record names its gradient "Rho(r)", while other fields put their full heading
    // name into the GRAD lines.
    const std::string f = field == 0 ? "Rho(r)" : name;
    out.push_back("      VALUES");
    out.push_back(" ");
    out.push_back("      Rho(r)                " + E(v[0]));
    out.push_back("      |GRAD(" + f + ")|        " + E(g.Length()));
    out.push_back("      GRAD(" + f + ") x        " + E(g.x));
    out.push_back("      GRAD(" + f + ") y        " + E(g.y));
    out.push_back("      GRAD(" + f + ") z        " + E(g.z));
    out.push_back("      (-1/4)Del**2(Rho(r))  " + E(v[1]));
    out.push_back("      G(r)                  " + E(v[2]));
    out.push_back("      K(r)                  " + E(v[3]));
    // L is derived here as K minus G, not read from the values.
    out.push_back("      L(r)                  " + E(v[3] - v[2]));
    out.push_back("      V(r)                  " + E(v[4]));
    out.push_back(" ");
    return out;
}

// Builds a point with the next object number, the given field and a zero last argument, and hands
// ownership to the molecule's list chosen by signature. The returned raw pointer stays valid as
// long as that list holds the point.
template <typename T>
T* AddPoint(CMolecule& molecule, int signature, int field, CVector p) {
    auto point = std::make_unique<T>(&molecule, molecule.NextObjectNumber(), field, p, 0.0);
    T* raw = point.get();
    molecule.GetList(signature)->push_back(std::move(point));
    return raw;
}

// Newton iteration from start must report 1. The converged position is read back from the molecule
// afterwards, not from the call.
CVector Newton(CMolecule& molecule, CVector start) {
    EXPECT_EQ(molecule.NewtonIteration("cp", start, nullptr), 1);
    return molecule.GetLastPoint();
}

// Water with its oxygen and hydrogen maxima and both O-H bond points (field
// 0), bond paths linked to the maxima.
struct Water {
    // Owns every point added below through its lists; the pointers in max and bond borrow from it.
    CMolecule molecule;
    CMaxPoint* max[3] = {};
    CBondPoint* bond[2] = {};

    // Finds the three maxima first, because the bond paths link bond points to them.
    Water() {
        EXPECT_EQ(Load(molecule, "water.wfn"), 1);
        for (int i = 0; i < 3; ++i)
            max[i] = AddPoint<CMaxPoint>(molecule, -3, 0, Newton(molecule, kNuclei[i]));
        for (int i = 0; i < 2; ++i) {
            // Starts three quarters of the way from O to the hydrogen. For H 2 this is (0,
            // 1.07317539, -0.60957836), which lies near the bond point, not the nucleus.
            const CVector start = kNuclei[0] + 0.75 * (kNuclei[i + 1] - kNuclei[0]);
            bond[i] = AddPoint<CBondPoint>(molecule, -1, 0, Newton(molecule, start));
            // Both bond paths are needed before a surface record can name the two atoms of a bond
            // point.
            graphtest::Connect(molecule, max[0], bond[i]);
            graphtest::Connect(molecule, max[i + 1], bond[i]);
        }
    }
};

// Returns the lines of one point's report and stores the line count that WriteReport returns.
Lines Record(const CCritPoint& point, int* count) {
    zel::CTextRecord record;
    *count = point.WriteReport(record);
    return record.Lines();
}

// Writes the whole record of the density field and checks it line by line against records built
// from fresh evaluations.
TEST(CritPointRecord, AllPointsOfTheDensityInListOrderWithStressTensor) {
    Water w;
    CMolecule& m = w.molecule;
    // A Laplacian point is not part of the density's record.
    AddPoint<CRingPoint>(m, 1, 1, CVector(0.0, 0.0, -0.5));
    // max[0] must carry the first atom, or the "O    1" label expected below would not match.
    ASSERT_EQ(w.max[0]->GetAtom(), m.GetAtomList().front().get());

    zel::CTextRecord record;
    // Expected order is the three maxima, then the two bond points, as the molecule's lists hold
    // them.
    const int count = m.WriteCritPointRecord(&record);

    Lines expected;
    for (int i = 0; i < 3; ++i) {
        const Lines one = ExpectedRecord(m, "(3, -3)", 0, w.max[i]->GetPosition(), kLabels[i]);
        EXPECT_EQ(one.size(), 47u + 3u); // heading, atom, body 44 + n, closing
        expected.insert(expected.end(), one.begin(), one.end());
    }
    for (CBondPoint* b : w.bond) {
        const Lines one = ExpectedRecord(m, "(3, -1)", 0, b->GetPosition());
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(record.Lines(), expected);
    EXPECT_EQ(count, static_cast<int>(expected.size()));
    // Three-digit exponents throughout.
    const std::regex exponent("e[+-]([0-9]+)");
    int exponents = 0;
    for (const std::string& line : record.Lines()) {
        for (std::sregex_iterator it(line.begin(), line.end(), exponent), end; it != end; ++it, ++exponents)
            EXPECT_EQ((*it)[1].length(), 3) << line;
    }
    EXPECT_GT(exponents, 100);
}

// Switches to the Laplacian field; the record then covers only points of field 1.
TEST(CritPointRecord, OtherFieldsNameTheFieldAndSkipTheStressTensor) {
    Water w;
    CMolecule& m = w.molecule;
    m.SetFieldIndex(1);
    const CVector p(0.0, 0.3, -0.4);
    CRingPoint* ring = AddPoint<CRingPoint>(m, 1, 1, p);
    // A second ring point at the same spot but of field 2; it must not show up while field 1 is
    // current.
    AddPoint<CRingPoint>(m, 1, 2, p);

    zel::CTextRecord record;
    const int count = m.WriteCritPointRecord(&record);
    const Lines expected = ExpectedRecord(m, "(3, +1)", 1, p);
    EXPECT_EQ(record.Lines(), expected);
    EXPECT_EQ(count, 31 + 3);
    int single = 0;
    // The single report matches the whole record because field 1 has exactly one point.
    EXPECT_EQ(Record(*ring, &single), expected);
    EXPECT_EQ(single, 31 + 3);
    // The gradient lines carry the field's full name when the field is not the density.
    EXPECT_NE(std::find(expected.begin(), expected.end(),
                        "      |GRAD(L, Laplacian of Rho)|        " + E(m.GetGradient().Length())),
              expected.end());

    // Field 2: only its own ring point; field 3: nothing at all.
    m.SetFieldIndex(2);
    // Clear empties the record between writes, so Lines()[0] is the first line of the new record.
    record.Clear();
    EXPECT_EQ(m.WriteCritPointRecord(&record), 31 + 3);
    EXPECT_EQ(record.Lines()[0], "(3, +1) critical point of KEG, Lagrangian kinetic energy density: ");
    m.SetFieldIndex(3);
    record.Clear();
    // With no point of field 3, nothing is written and the count is 0.
    EXPECT_EQ(m.WriteCritPointRecord(&record), 0);
    EXPECT_EQ(record.Size(), 0u);
}

// An empty molecule has no nuclei and cannot evaluate. The record keeps its opening lines, has no
// distance rows, and ends with two blank lines: 9 lines.
TEST(CritPointRecord, FailedEvaluationEndsAfterTheNuclei) {
    CMolecule empty; // nothing loaded: the evaluation fails
    CCagePoint cage(&empty, 1, 0, CVector(1.0, -2.0, 0.5), 0.0);
    int count = 0;
    const Lines lines = Record(cage, &count);
    const Lines expected = {"(3, +3) critical point of RHO, electron density: ",
                            " ",
                            "      Coordinates:(  1.00000000,  -2.00000000,   0.50000000)",
                            " ",
                            "      Vectors and Distances from Nuclei to Critical Point",
                            "      Nucleus       X             Y             Z            Dist",
                            " ",
                            " ",
                            " "};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(count, 9);
}

TEST(CritPointRecord, ZeroSecondEigenvalueGivesInfiniteEllipticity) {
    // Far from the single Gaussian the density underflows to 0: every
    // eigenvalue is 0, and 0/0 must not print as nan.
    CMolecule m;
    // One s Gaussian at the origin with exponent 1.
    ASSERT_EQ(analysistest::LoadText(m, analysistest::OneGaussianWfn(CVector(), 1.0)), 1);
    // At z = 200 the density is 2 exp(-80000), which underflows to exactly 0.
    CCagePoint cage(&m, 1, 0, CVector(0.0, 0.0, 200.0), 0.0);
    int count = 0;
    // Written as a word: no non-finite number is printed by accident.
    zel::CNonFiniteWatch watch;
    const Lines lines = Record(cage, &count);
    ASSERT_EQ(count, 2 + 44 + 1);
    EXPECT_EQ(lines[10], "          " + E(0.0) + " " + E(0.0) + " " + E(0.0));
    EXPECT_EQ(lines[12], "      Ellipticity:                inf");
    EXPECT_EQ(watch.Printed(), 0);
}

// Settings of a finished integration, used by the surface records.
void SetIntegration(CBondPoint& b) {
    CSurfaceRecord& s = b.m_Surface;
    s.CircleRadius = 0.25;
    // The record prints this stop value as "s = 6" (see kSettings).
    s.StopS = 6.4;
    s.PhiFrom = 0.0;
    s.PhiTo = 360.0;
    s.SymmetryFactor = 2.0;
    s.CPUTime = 12.34;
    s.AbsAccuracy = 1e-5;
    s.RelAccuracy = 2.5e-4;
    s.Evaluations = 4711;
    // Result i becomes i + 0.5, so each printed number shows which slot it came from.
    s.Results.assign(CSurfaceRecord::kResults, 0.0);
    for (std::size_t i = 0; i < s.Results.size(); ++i)
        s.Results[i] = 0.5 + static_cast<double>(i);
}

// The opening of every complete surface record. Tolerances use three-digit exponents, and the CPU
// time does not appear here.
const Lines kSettings = {
    "Results for interatomic surface between O    1 and H    2",
    " ",
    "      Properties integrated over interatomic surface",
    "      Circle radius around bond critical point: 0.250000",
    "      Natural coordinate integration along gradient paths till s = 6",
    "      Used absolute tolerance per integration step: 1.000000e-005",
    "      Used relative tolerance per integration step: 2.500000e-004",
    "      Integration borders in Phi-coordinate: 0.000000  to  360.000000",
    "      Used symmetry factor: 2.000000",
    "      Number of wavefunction evaluations needed: 4711",
    " ",
    "      Integration results and integrated functions:",
};

// The count returned must equal the number of lines written.
Lines Surface(const CBondPoint& b, int* count) {
    zel::CTextRecord record;
    *count = b.WriteSurfaceReport(record);
    EXPECT_EQ(*count, static_cast<int>(record.Size()));
    return record.Lines();
}

// Deselects all 25 surface properties, then selects only those in flags.
void OnlySurface(CMolecule& m, std::initializer_list<int> flags) {
    for (int i = 0; i < 25; ++i)
        m.SetSurfacePropertySelected(i, 0);
    for (int i : flags)
        m.SetSurfacePropertySelected(i, 1);
}

// With all 25 selected, each result appears under its own slot: the area, printed first, shows
// slot 24.
TEST(CritPointRecord, SurfaceRecordWithEveryProperty) {
    Water w;
    CBondPoint& b = *w.bond[0];
    SetIntegration(b);
    int count = 0;
    Lines expected = kSettings;
    auto r = [](int i) { return 0.5 + i; };
    const Lines results = {
        "      Total surface area integrated (0.001 au)              " + C("%10.6lf", r(24)),
        "      RHO, Electron density                                 " + C("%10.6lf", r(0)),
        "      KEG, Lagrangian kinetic energy                        " + C("%10.6lf", r(1)),
        "      KEK, Hamiltonian kinetic energy                       " + C("%10.6lf", r(2)),
        "      L,   Laplacian                                        " + C("%10.6lf", r(3)),
        "      GRN, Gradient of Rho * surface normal                 " + C("%10.6lf", r(4)),
        "      ",
        "      Hypervirial Gradient Function, Atom: O    1",
        "      n = -1        " + C("%18.6lf", r(5)),
        "      n =  0        " + C("%18.6lf", r(6)),
        "      n =  1        " + C("%18.6lf", r(7)),
        "      n =  2        " + C("%18.6lf", r(8)),
        "      ",
        "      Hypervirial Gradient Function, Atom: H    2",
        "      n = -1        " + C("%18.6lf", r(9)),
        "      n =  0        " + C("%18.6lf", r(10)),
        "      n =  1        " + C("%18.6lf", r(11)),
        "      n =  2        " + C("%18.6lf", r(12)),
        "      ",
        "      Hypervirial Gradient Function, Total",
        "      n = -1        " + C("%18.6lf", r(13)),
        "      n =  0        " + C("%18.6lf", r(14)),
        "      n =  1        " + C("%18.6lf", r(15)),
        "      n =  2        " + C("%18.6lf", r(16)),
        "      ",
        "      Virial of force exerted on surface of O    1          " + C("%10.6lf", r(17)),
        "      Virial of force exerted on surface of H    2          " + C("%10.6lf", r(18)),
        "      Total virial of force exerted on surface              " + C("%10.6lf", r(19)),
        "      ",
        "      Total force exerted on electrons of atom O    1",
        "            (" + C("%8.6lf, %8.6lf, %8.6lf", r(20), r(21), r(22)) + ")",
        "      ",
        "      Gradient of force exerted on electrons of atom O    1 " + C("%10.6lf", r(23)),
        " ",
    };
    expected.insert(expected.end(), results.begin(), results.end());
    EXPECT_EQ(Surface(b, &count), expected);

    // The dialog's list: settings without indent, CPU time, packed results.
    std::vector<std::string> items = {"stale"};
    // The stale entry must be gone afterwards: the list is rebuilt, not appended to.
    b.ShowSurfaceResults(items);
    ASSERT_EQ(items.size(), 8u + 3u + 25u + 1u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ("      " + items[i], kSettings[i + 2]);
    // 12.34 seconds is printed with one decimal.
    EXPECT_EQ(items[8], "CPU time needed for integration (machine dependent): 12.3 seconds");
    EXPECT_EQ(items[9], " ");
    EXPECT_EQ(items[10], "Integration results and integrated functions:");
    // Each packed result is followed by its property name, numbered from 100.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(items[11 + static_cast<std::size_t>(i)],
                  "      " + C("%18.6lf", r(i)) + "   (" + w.molecule.GetPropertyName(100 + i) + ")");
    EXPECT_EQ(items.back(), " ");
}

TEST(CritPointRecord, SurfaceRecordFollowsTheSelection) {
    Water w;
    CBondPoint& b = *w.bond[1];
    SetIntegration(b);
    int count = 0;
    auto withSettings = [&](Lines tail) {
        Lines out = kSettings;
        out[0] = "Results for interatomic surface between O    1 and H    3";
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };

    // Only the area: it takes the first packed result.
    OnlySurface(w.molecule, {24});
    EXPECT_EQ(Surface(b, &count),
              withSettings({"      Total surface area integrated (0.001 au)                0.500000", "      ",
                            "      ", " "}));

    // Only 21: the whole force block, the unselected components 0.
    OnlySurface(w.molecule, {21});
    EXPECT_EQ(Surface(b, &count),
              withSettings({"      ", "      ", "      Total force exerted on electrons of atom O    1",
                            "            (0.000000, 0.500000, 0.000000)", "      ", " "}));

    // Only one n-line of the second hypervirial block.
    OnlySurface(w.molecule, {6, 11});
    EXPECT_EQ(Surface(b, &count),
              withSettings({"      ", "      Hypervirial Gradient Function, Atom: O    1",
                            "      n =  0                  0.500000", "      ",
                            "      Hypervirial Gradient Function, Atom: H    3",
                            "      n =  1                  1.500000", "      ", "      ", " "}));
    std::vector<std::string> items;
    b.ShowSurfaceResults(items);
    // Eight settings, three header lines, the two selected results, and a closing blank.
    ASSERT_EQ(items.size(), 8u + 3u + 2u + 1u);
    EXPECT_EQ(items[12], "      " + C("%18.6lf", 1.5) + "   (" + w.molecule.GetPropertyName(111) + ")");

    // Radius reset: the stored numbers stay but count as absent.
    b.ClearSurfaceResults();
    const Lines absent = {"Results for interatomic surface between O    1 and H    3", " ",
                          "Surface integration results not yet available!", " "};
    EXPECT_EQ(Surface(b, &count), absent);
    b.ShowSurfaceResults(items);
    EXPECT_EQ(items, std::vector<std::string>{"Surface integration results not yet available!"});
}

// The surface record needs two density bond paths whose maxima both carry atoms; otherwise nothing
// is written.
TEST(CritPointRecord, SurfaceRecordNeedsAtomsAtTwoDensityBondPaths) {
    Water w;
    CMolecule& m = w.molecule;
    const CVector p = w.bond[0]->GetPosition();
    int count = -1;

    // One bond path only, plus paths of another field and without upper end.
    CBondPoint* b = AddPoint<CBondPoint>(m, -1, 0, p);
    SetIntegration(*b);
    // A path without an upper end, a path of field 1, and one density path to H 2 leave too little
    // for a record.
    graphtest::Connect(m, nullptr, b);
    graphtest::Connect(m, w.max[0], b, 1);
    graphtest::Connect(m, w.max[1], b);
    EXPECT_TRUE(Surface(*b, &count).empty());
    EXPECT_EQ(count, 0);

    // The second density path makes it complete, in the order a reopened
    // document has the paths (by their maxima), not the order they came in:
    // the results of atom A stay those of the same atom.
    graphtest::Connect(m, w.max[0], b);
    EXPECT_EQ(Surface(*b, &count)[0], "Results for interatomic surface between O    1 and H    2");

    // A maximum without an atom at one end: nothing.
    CBondPoint* lone = AddPoint<CBondPoint>(m, -1, 0, p);
    // At x = 30 the maximum has no atom attached, checked by the assertion below.
    CMaxPoint* far = AddPoint<CMaxPoint>(m, -3, 0, CVector(30.0, 0.0, 0.0));
    ASSERT_EQ(far->GetAtom(), nullptr);
    graphtest::Connect(m, w.max[0], lone);
    graphtest::Connect(m, far, lone);
    EXPECT_TRUE(Surface(*lone, &count).empty());
}

} // namespace
