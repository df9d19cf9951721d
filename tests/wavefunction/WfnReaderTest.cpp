#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ios>
#include <system_error>
#include <utility>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <numeric>
#include <regex>
#include <set>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "WfnTestFile.h"
#include "platform/core/Archive.h"
#include "platform/core/Prompt.h"
#include "wavefunction/Wavefunction.h"
#include "wavefunction/WfnLimits.h"

using namespace wfntest;

namespace {

using Lines = std::vector<std::string>;

int Read(CWavefunction& wf, const std::string& text) {
    std::istringstream in(text);
    return wf.ReadWfn(in);
}

std::vector<std::uint8_t> Store(CWavefunction& wf) {
    zel::CArchive ar;
    wf.Serialize(ar);
    return ar.Bytes();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The small file with `text` written over line `line` from `column` is
// refused with `message`.
void ExpectRefused(int line, std::size_t column, const std::string& text, const std::string& message) {
    Lines lines = SmallFile().Lines();
    Put(lines[static_cast<std::size_t>(line)], column, text);
    CWavefunction wf;
    EXPECT_EQ(Read(wf, Join(lines)), 0);
    EXPECT_EQ(wf.m_strError, message);
}

// Consistent type runs and in-range indices: what the kernel relies on.
void ExpectSortedByType(const CWavefunction& wf) {
    const CPrimitiveData& prims = *wf.m_pPrimitiveData;
    ASSERT_EQ(prims.m_pTypeEnd.size(), 35u);
    ASSERT_EQ(prims.m_pTypes.size(), static_cast<std::size_t>(wf.m_nPrimitives));
    int begin = 0;
    for (int t = 1; t <= 35; ++t) {
        const int end = prims.m_pTypeEnd[t - 1];
        ASSERT_LE(begin, end);
        for (int p = begin; p < end; ++p)
            ASSERT_EQ(prims.m_pTypes[p], t) << "primitive " << p;
        begin = end;
    }
    EXPECT_EQ(begin, wf.m_nPrimitives);
    for (int c : prims.m_pCentres) {
        EXPECT_GE(c, 1);
        EXPECT_LE(c, wf.m_nNuclei);
    }
}

} // namespace

TEST(WfnReader, SmallFileGivesRecordsRegroupedByType) {
    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(SmallFile().Lines())), 1) << wf.m_strError;
    EXPECT_EQ(wf.m_strError, "");
    EXPECT_EQ(wf.m_strTitle, "Small test molecule");
    EXPECT_EQ(wf.m_nNuclei, 2);
    EXPECT_EQ(wf.m_nMOs, 2);
    EXPECT_EQ(wf.m_nPrimitives, 5); // the all-zero fifth primitive is dropped
    EXPECT_EQ(wf.m_nTypes, 35);
    EXPECT_EQ(wf.m_dVirial, 2.0000001);

    const CAtomData& atoms = *wf.m_pAtomData;
    EXPECT_EQ(atoms.m_labels, (std::vector<std::string>{"H    1", "He   2"}));
    ASSERT_EQ(atoms.m_pPositions.size(), 2u);
    EXPECT_EQ(atoms.m_pPositions[0], CVector(0.1, 0.2, 0.3));
    EXPECT_EQ(atoms.m_pPositions[1], CVector(-0.4, 0.5, -0.6));
    EXPECT_EQ(atoms.m_pCharges, (std::vector<double>{1.0, 2.0}));

    const COrbitalData& mos = *wf.m_pOrbitalData;
    EXPECT_EQ(mos.m_pOccupations, (std::vector<double>{2.0, -0.25}));
    EXPECT_EQ(mos.m_pEnergies, (std::vector<double>{-0.5, 0.75}));
    EXPECT_EQ(mos.m_pSqrtOccupations, (std::vector<double>{std::sqrt(2.0), 0.5}));

    // File order a b c d (types 2 1 2 1), then the dropped e, then f of type 3.
    const CPrimitiveData& prims = *wf.m_pPrimitiveData;
    EXPECT_EQ(prims.m_nPrimitives, 5);
    EXPECT_EQ(prims.m_pExponents, (std::vector<double>{2.5, 4.5, 1.5, 3.5, 6.5}));
    EXPECT_EQ(prims.m_pMinus2Alpha, (std::vector<double>{-5.0, -9.0, -3.0, -7.0, -13.0}));
    EXPECT_EQ(prims.m_pInvMinus2Alpha,
              (std::vector<double>{1 / -5.0, 1 / -9.0, 1 / -3.0, 1 / -7.0, 1 / -13.0}));
    EXPECT_EQ(prims.m_pTypes, (std::vector<int>{1, 1, 2, 2, 3}));
    EXPECT_EQ(prims.m_pCentres, (std::vector<int>{1, 2, 1, 2, 2}));
    std::vector<int> typeEnd(35, 5);
    typeEnd[0] = 2;
    typeEnd[1] = 4;
    EXPECT_EQ(prims.m_pTypeEnd, typeEnd);
    EXPECT_EQ(prims.m_pCoefficients,
              (std::vector<double>{0.2, 0.4, 0.1, 0.3, 0.0, 0.6, 0.8, -0.5, -0.7, 1e-300}));
    EXPECT_EQ(prims.m_pMaxCoefficient, (std::vector<double>{0.4, 0.8}));
}

TEST(WfnReader, EverySpellingOfTheSameFileGivesTheSameRecords) {
    CWavefunction reference;
    ASSERT_EQ(Read(reference, Join(SmallFile().Lines())), 1) << reference.m_strError;
    const std::vector<std::uint8_t> expected = Store(reference);

    const auto replaceAll = [](std::string& line, char from, char to) {
        std::replace(line.begin(), line.end(), from, to);
    };
    struct Case {
        const char* name;
        std::function<std::string(Lines)> spell;
    };
    const Case cases[] = {
        {"nuclei in reverse order",
         [](Lines l) {
             std::swap(l[kNucleus1], l[kNucleus2]);
             return Join(l);
         }},
        {"CR LF line ends", [](Lines l) { return Join(l, "\r\n"); }},
        {"no line end after the last line",
         [](Lines l) {
             std::string text = Join(l);
             text.pop_back();
             return text;
         }},
        {"every line padded to 119 characters",
         [](Lines l) {
             for (std::string& line : l)
                 line.resize(119, ' ');
             return Join(l);
         }},
        {"119 characters before CR LF",
         [](Lines l) {
             for (std::string& line : l)
                 line.resize(119, ' ');
             return Join(l, "\r\n");
         }},
        {"Fortran D exponents",
         [&](Lines l) {
             Put(l[kNucleus1], 24, "1.000000D-01");
             for (int i : {kExponents, kCoefficients1, kCoefficients2})
                 replaceAll(l[i], 'E', 'D');
             return Join(l);
         }},
        {"lower-case d exponents",
         [&](Lines l) {
             Put(l[kNucleus1], 24, "1.000000d-01");
             for (int i : {kExponents, kCoefficients1, kCoefficients2})
                 replaceAll(l[i], 'E', 'd');
             return Join(l);
         }},
        {"exponents and coefficients that fill their fields",
         [](Lines l) {
             l[kExponents] = "EXPONENTS 1.50000000E+002.50000000E+003.50000000E+004.50000000E+005.50000000E+00";
             l[kCoefficients1] = "0.1000000000E+000.2000000000E+000.3000000000E+000.4000000000E+000.0000000000E+00";
             return Join(l);
         }},
        {"numbers at the left of their fields",
         [](Lines l) {
             Put(l[kNucleus1], 24, "0.1         ");
             Put(l[kOrbital1], 35, "2.0         ");
             return Join(l);
         }},
        {"any text on the line before the energies, text after them",
         [](Lines l) {
             l[kEndData] = "whatever";
             l.push_back("TRAILING TEXT THAT IS NOT READ");
             return Join(l);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWavefunction wf;
        ASSERT_EQ(Read(wf, c.spell(SmallFile().Lines())), 1) << wf.m_strError;
        EXPECT_EQ(Store(wf), expected);
    }
}

TEST(WfnReader, ExponentLettersInCoordinates) {
    const struct {
        const char* field; // twelve columns
        double x;
    } cases[] = {
        {"0.100000D+01", 1.0}, {"0.100000d+01", 1.0}, // not 0.1: the d is an exponent as well
        {"0.100000E+01", 1.0}, {"  -2.5e-001 ", -0.25}, {"12345.678901", 12345.678901},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Lines lines = SmallFile().Lines();
        Put(lines[kNucleus1], 24, c.field);
        CWavefunction wf;
        ASSERT_EQ(Read(wf, Join(lines)), 1) << wf.m_strError;
        EXPECT_EQ(wf.m_pAtomData->m_pPositions[0].x, c.x);
    }
}

TEST(WfnReader, TitleAndLabelsLoseOuterBlanksOnly) {
    WfnFile f = SmallFile();
    f.title = std::string(119, 'T');
    f.title[50] = ' ';
    f.nuclei[0].label = "  C  a  ";
    f.nuclei[1].label = "        ";
    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(f.Lines())), 1) << wf.m_strError;
    EXPECT_EQ(wf.m_strTitle, f.title);
    EXPECT_EQ(wf.m_pAtomData->m_labels, (std::vector<std::string>{"C  a", ""}));

    Lines lines = f.Lines();
    lines[kTitle] = " \t  padded  title   ";
    CWavefunction padded;
    ASSERT_EQ(Read(padded, Join(lines)), 1) << padded.m_strError;
    EXPECT_EQ(padded.m_strTitle, "padded  title");
}

TEST(WfnReader, EachFaultGivesItsMessage) {
    const auto blank = [](int line, std::size_t column, std::size_t width) {
        return [=](Lines l) {
            Put(l[line], column, std::string(width, ' '));
            return Join(l);
        };
    };
    const auto put = [](int line, std::size_t column, std::string text) {
        return [=](Lines l) {
            Put(l[line], column, text);
            return Join(l);
        };
    };
    const auto cut = [](int line, std::size_t length) {
        return [=](Lines l) {
            l[line].resize(length);
            return Join(l);
        };
    };
    const auto firstLines = [](int count) {
        return [=](Lines l) {
            l.resize(count);
            return Join(l);
        };
    };
    const auto file = [](const char* name) {
        return [=](Lines) { return ReadFile(std::string(ZELMORA_TEST_DATA) + "/bad/" + name); };
    };
    struct Case {
        const char* name;
        std::function<std::string(Lines)> make;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", firstLines(0), "Error in wfn file, line2, number of MOs"},
        {"no orbital count", blank(kCounts, 20, 3), "Error in wfn file, line2, number of MOs"},
        {"zero orbitals", put(kCounts, 20, "  0"), "Error in wfn file, line2, number of MOs"},
        {"negative primitive count", put(kCounts, 39, "  -6"),
         "Error in wfn file, line2, number of primitives"},
        {"no nucleus count", cut(kCounts, 60), "Error in wfn file, line2, number of centers"},
        {"zero nuclei", put(kCounts, 60, "  0"), "Error in wfn file, line2, number of centers"},
        {"title longer than the line buffer", file("long_title.wfn"),
         "Error in wfn file, line2, number of MOs"},
        {"nucleus number above the count", put(kNucleus2, 19, "  3"), "Illegal atom number"},
        {"nucleus number 0", put(kNucleus1, 19, "  0"), "Illegal atom number"},
        {"no nucleus number", blank(kNucleus1, 19, 3), "Illegal atom number"},
        {"nucleus number twice", put(kNucleus2, 19, "  1"), "Illegal atom number"},
        {"real file naming a nucleus twice", file("repeated_nucleus.wfn"), "Illegal atom number"},
        {"line of 120 characters", // read up to its limit; the next line then reads empty
         [](Lines l) {
             l[kNucleus1].resize(120, ' ');
             return Join(l);
         },
         "Illegal atom number"},
        {"blank x", blank(kNucleus1, 24, 12), "Error in nuclear x-coordinate"},
        {"letters for y", put(kNucleus2, 36, "   abc      "), "Error in nuclear y-coordinate"},
        {"sign alone for z", put(kNucleus1, 48, "          - "), "Error in nuclear z-coordinate"},
        {"line ends before the charge", cut(kNucleus2, 62), "Error in nuclear charge"},
        {"real file with a short nucleus line", file("short_nucleus_line.wfn"), "Error in nuclear charge"},
        {"centre 0", put(kCentres, 20 + 3 * 2, "  0"), "Illegal primitive center"},
        {"centre above the nucleus count", put(kCentres, 20 + 3 * 5, "  3"), "Illegal primitive center"},
        {"centre missing at the line end", cut(kCentres, 20 + 3 * 5), "Illegal primitive center"},
        {"type 0", put(kTypes, 20, "  0"), "Illegal primitive type"},
        {"type 36", put(kTypes, 20 + 3 * 3, " 36"), "Illegal primitive type"},
        {"blank type", blank(kTypes, 20 + 3 * 4, 3), "Illegal primitive type"},
        {"blank exponent", blank(kExponents, 10 + 14 * 2, 14), "Error in Exponent"},
        {"exponent line one field short", cut(kExponents2, 10), "Error in Exponent"},
        {"negative exponent", put(kExponents, 10 + 14 * 3, "-4.5000000E+00"), "Error in Exponent"},
        {"exponent below the smallest normal double", put(kExponents, 10, " 1.000000E-310"),
         "Error in Exponent"},
        {"exponent whose -2 alpha overflows", put(kExponents, 10, " 1.000000E+308"), "Error in Exponent"},
        {"real file with a zero exponent", file("zero_exponent.wfn"), "Error in Exponent"},
        // Numbers beyond the wavefunction's bounds: the fields would not be finite.
        {"exponent above the bound", put(kExponents, 10 + 14, " 1.0000000E+13"), "Error in Exponent"},
        {"exponent below the bound", put(kExponents2, 10, " 1.0000000E-13"), "Error in Exponent"},
        {"nuclear x of 1e308", put(kNucleus1, 24, " 1.0000E+308"), "Error in nuclear x-coordinate"},
        {"nuclear y of -1e308", put(kNucleus2, 36, "-1.0000E+308"), "Error in nuclear y-coordinate"},
        {"nuclear z beyond 1e14", put(kNucleus1, 48, " 1.0001E+014"), "Error in nuclear z-coordinate"},
        {"nuclear charge of 1e308", put(kNucleus2, 70, " 1.0000E+308"), "Error in nuclear charge"},
        {"occupation of 1e308", put(kOrbital1, 35, " 1.0000E+308"), "Error in PO-value"},
        {"occupation of -1e308", put(kOrbital2, 35, "-1.0000E+308"), "Error in PO-value"},
        {"orbital energy of -1e307", put(kOrbital2, 62, "-1.0000E+307"), "Error in EORB-value"},
        {"coefficient of 1.08e308", put(kCoefficients1, 16, " 1.08000000E+308"), "Error in CO-value"},
        {"coefficient beyond 1e30", put(kCoefficients2, 0, "-1.00000000E+031"), "Error in CO-value"},
        {"fifth coefficient of the second orbital beyond 1e30", put(kCoefficients2, 16 * 4, " 1.00000000E+031"),
         "Error in CO-value"},
        {"real file with a coefficient of 1.08e308", file("huge_coefficient.wfn"), "Error in CO-value"},
        {"real file with an occupation of -1e308", file("huge_occupation.wfn"), "Error in PO-value"},
        {"virial of 1e-300", put(kEnergy, 55, " 1.00000E-300"), "Error in virial"},
        {"virial of 1e300", put(kEnergy, 55, " 1.00000E+300"), "Error in virial"},
        {"no occupation", blank(kOrbital2, 35, 12), "Error in PO-value"},
        {"file ends after the exponents", firstLines(kOrbital1), "Error in PO-value"},
        {"no orbital energy", put(kOrbital1, 62, "  energy    "), "Error in EORB-value"},
        {"blank coefficient before a good one", blank(kCoefficients1, 16, 16), "Error in CO-value"},
        {"coefficient line missing",
         [](Lines l) {
             l.erase(l.begin() + kCoefficients1b);
             return Join(l);
         },
         "Error in CO-value"},
        {"real file ending inside an orbital", file("truncated.wfn"), "Error in CO-value"},
        {"no total energy", blank(kEnergy, 17, 20), "Error in Hartree-Fock energy"},
        {"file ends before the energies", firstLines(kEndData), "Error in Hartree-Fock energy"},
        {"no virial", cut(kEnergy, 55), "Error in virial"},
        {"virial of letters", put(kEnergy, 55, "  two        "), "Error in virial"},
        {"every coefficient zero", file("zero_coefficients.wfn"),
         "No primitive with a non-zero coefficient in wfn file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWavefunction wf;
        EXPECT_EQ(Read(wf, c.make(SmallFile().Lines())), 0);
        EXPECT_EQ(wf.m_strError, c.message);
    }
}

// A malformed number is refused with its field's message, never read as its
// leading part: "1.#QNAN" as 1, "0x1p3" as 0 (and then a virial of 2), "1,5"
// as 1, "-0.1002298 D-05" as -0.1002298.
TEST(WfnReader, MalformedNumbersAreRefusedWithTheirFieldsMessage) {
    using L = CWfnLimits;
    const struct {
        int line;
        std::size_t column;
        const char* text;
        const char* message;
    } cases[] = {
        {kCounts, 20, "5x ", "Error in wfn file, line2, number of MOs"},
        {kCounts, 39, " 6.0", "Error in wfn file, line2, number of primitives"},
        {kNucleus2, 19, "2) ", "Illegal atom number"},
        {kNucleus1, 24, "   1.#QNAN  ", L::kBadX},
        {kNucleus1, 36, "  -1.#IND   ", L::kBadY},
        {kNucleus2, 36, "0  0.2216648", L::kBadY}, // a shifted column: two numbers in one field
        {kNucleus1, 70, "      1.#INF", L::kBadCharge},
        {kCentres, 20 + 3 * 4, "1.5", "Illegal primitive center"},
        {kTypes, 20 + 3, "2a ", "Illegal primitive type"},
        {kExponents, 10 + 14 * 2, "         1.2.3", L::kBadExponent},
        {kOrbital1, 35, "         1,5", L::kBadOccupation},
        {kOrbital2, 62, "  -0.5  0.25", L::kBadEnergy},
        {kOrbital1, 61, "*************", L::kBadEnergy}, // what Fortran writes where the number does not fit
        {kCoefficients1, 16 * 3, "  0.40000000E+  ", L::kBadCoefficient},
        {kCoefficients2, 0, "    0x1.8p-1    ", L::kBadCoefficient},
        {kEnergy, 17, "     -3.56748-981E04", "Error in Hartree-Fock energy"},
        {kEnergy, 17, "     -1.12345678 -1 ", "Error in Hartree-Fock energy"},
        {kEnergy, 55, "        0x1p3", L::kBadVirial},
        {kEnergy, 55, "      1.#QNAN", L::kBadVirial},
        // A blank that falls into a number splits it: " -0.1002298 D-05" is
        // no coefficient of -0.1002298, 1e5 times what was written. The lines
        // of numbers only hold nothing after a field's number; the lines that
        // name their numbers may hold a label there, but not an exponent.
        {kCentres, 20 + 3, "1 X", "Illegal primitive center"},
        {kTypes, 20 + 3 * 2, "2 Q", "Illegal primitive type"},
        {kExponents, 10 + 14, " 0.250000 E+01", L::kBadExponent},
        {kExponents2, 10, " 0.1358204 d05", L::kBadExponent},
        {kExponents, 10 + 14 * 2, " 0.135820 X-05", L::kBadExponent},
        {kCoefficients1, 16 * 2, " -0.1002298 D-05", L::kBadCoefficient},
        {kCoefficients2, 16 * 3, "  0.80000000 E+0", L::kBadCoefficient},
        {kCoefficients1b, 0, "  0.00000000 END", L::kBadCoefficient},
        // Lines with labels: a split exponent.
        {kNucleus1, 24, " 0.1000 E+00", L::kBadX},
        {kNucleus2, 48, " -0.000 D+00", L::kBadZ},
        {kNucleus1, 70, "  1.0 D+00  ", L::kBadCharge},
        {kOrbital1, 35, "  2.0000 D+0", L::kBadOccupation},
        {kOrbital2, 62, "  0.75 e-1  ", L::kBadEnergy},
        {kEnergy, 17, "  -512.8079112 D+00 ", "Error in Hartree-Fock energy"},
        {kEnergy, 55, "   2.000 E+00", L::kBadVirial},
    };
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectRefused(c.line, c.column, c.text, c.message);
    }
    EXPECT_TRUE(prompts.Calls().empty()); // no virial taken as zero and then as 2
}

// A column shifted by a character inserted, deleted or replaced cuts a
// number at an edge of its field: the field alone would hold a number, but
// not the one written. Each is refused with its line's message.
TEST(WfnReader, ANumberCutAtAnEdgeOfItsFieldIsRefusedWithItsLinesMessage) {
    using L = CWfnLimits;
    const struct {
        const char* what;
        int line;
        const char* text;
        const char* message;
    } cases[] = {
        // A sign in a digit's place is no exponent: Fortran writes three
        // digits after a sign without its letter.
        {"virial 2.0-000010", kEnergy, "RHF      ENERGY =       -1.1234567891   VIRIAL(-V/T)  =   2.0-000010",
         L::kBadVirial},
        {"x 0.10000-00", kNucleus1, "  H    1    (CENTRE  1)   0.10000-00  0.20000000  0.30000000  CHARGE =  1.0",
         L::kBadX},
        {"exponent 2.50000000+00", kExponents,
         "EXPONENTS  1.5000000E+00 2.50000000+00 3.5000000E+00 4.5000000E+00 5.5000000E+00", L::kBadExponent},
        // A second number after a named one, before the next label.
        {"orbital energy -0.5000000 0", kOrbital1,
         "MO  1                     OCC NO =   2.00000000 ORB. ENERGY =  -0.5000000 0", L::kBadEnergy},
        // A count read whole where it stands: the lines after it do not hold
        // the nuclei it names.
        {"20 nuclei", kCounts, "GAUSSIAN              2 MOL ORBITALS      6 PRIMITIVES        20 NUCLEI",
         "Illegal atom number"},
        {"coordinates that touch, a blank lost before them", kNucleus1,
         "  H    1    (CENTRE  1)   0.1000000  0.20000000100.30000000  CHARGE =  1.0", L::kBadZ},
        // Cut by another character beside a label.
        {"charge 1.0 after a letter", kNucleus1,
         "  H    1    (CENTRE  1)   0.10000000  0.20000000  0.30000000  CHARGE =X1.0", L::kBadCharge},
        {"occupation .5 after a letter", kOrbital1,
         "MO  1                     OCC NO =   2.0000000X.5 ORB. ENERGY =  -0.50000000", L::kBadOccupation},
        {"orbital energy before a label that touches it", kOrbital1,
         "MO  1                     OCC NO =   2.00000000 ORB. ENERGY = -0.50000000X", L::kBadEnergy},
        {"nucleus number not reaching its field's end", kNucleus1,
         "  H    1    (CENTRE1 )   0.10000000  0.20000000  0.30000000  CHARGE =  1.0", "Illegal atom number"},
        {"z going on into an exponent", kNucleus1,
         "  H    1    (CENTRE  1)   0.10000000  0.20000000  0.30000000E+00  CHARGE =  1.0", L::kBadZ},
        {"a number between z and the charge", kNucleus1,
         "  H    1    (CENTRE  1)   0.10000000  0.20000000  0.30000000 5 CHARGE =  1.0", L::kBadZ},
        // Indices are right-aligned and unsigned, as Fortran writes them.
        {"a centre shifted left", kCentres, "CENTRE ASSIGNMENTS    1  1 2  2  1  2", "Illegal primitive center"},
        {"a signed centre", kCentres, "CENTRE ASSIGNMENTS    1  1 +2  2  1  2", "Illegal primitive center"},
        {"a last type cut short", kTypes, "TYPE ASSIGNMENTS      2  1  2  1  1 3", "Illegal primitive type"},
        // An unsigned exponent with two digits before its point that touches
        // the one before has taken its blank.
        {"exponent 52.5", kExponents,
         "EXPONENTS  1.5000000E+0052.5000000E+00 3.5000000E+00 4.5000000E+00 5.5000000E+00", L::kBadExponent},
    };
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines = SmallFile().Lines();
        lines[c.line] = c.text;
        CWavefunction wf;
        EXPECT_EQ(Read(wf, Join(lines)), 0);
        EXPECT_EQ(wf.m_strError, c.message);
    }
    EXPECT_TRUE(prompts.Calls().empty());
}

// The lines that carry labels beside their numbers, as the programs that
// write *.wfn files lay them out. A blank ends a number, and the label after
// it is no part of it; a second number in a field is a shifted column.
TEST(WfnReader, LayoutsOfRealWritersRead) {
    using L = CWfnLimits;
    enum Value { kVirial, kOccupation, kEnergyOfOrbital, kX, kY, kZ, kCharge };
    const struct {
        const char* writer;
        int line;
        const char* text;
        const char* message; // nullptr: the file reads
        std::vector<std::pair<Value, double>> values;
    } cases[] = {
        // The energy line. Gaussian's own energy field ends inside "THE".
        {"Gaussian", kEnergy, " TOTAL ENERGY =    -74.965901217080 THE VIRIAL(-V/T)=   2.00600239", nullptr,
         {{kVirial, 2.00600239}}},
        {"Gaussian, positive", kEnergy, " TOTAL ENERGY =    135.840069049169 THE VIRIAL(-V/T)=   0.28406801",
         nullptr, {{kVirial, 0.28406801}}},
        {"Gaussian, four digits", kEnergy,
         " TOTAL ENERGY =  -1512.807911250043 THE VIRIAL(-V/T)=   2.00334755", nullptr, {{kVirial, 2.00334755}}},
        {"Gaussian HF", kEnergy, " THE  HF ENERGY =    -39.976405845082 THE VIRIAL(-V/T)=   2.00033480", nullptr,
         {{kVirial, 2.00033480}}},
        {"Gaussian 1991", kEnergy, " THE RHF ENERGY =   -153.597882732801 THE VIRIAL(-V/T)=   2.00054039",
         nullptr, {{kVirial, 2.00054039}}},
        {"GTO", kEnergy, " THE  CI ENERGY =     -7.711893773310 THE VIRIAL(-V/T)=   1.98438554", nullptr,
         {{kVirial, 1.98438554}}},
        {"RHF", kEnergy, "RHF      ENERGY =      -76.0650503855   VIRIAL(-V/T)  =   2.00080626", nullptr,
         {{kVirial, 2.00080626}}},
        {"ALDET", kEnergy, "ALDET    ENERGY =     -107.0575700853   VIRIAL(-V/T)  =   2.00116785", nullptr,
         {{kVirial, 2.00116785}}},
        {"energy shifted into the virial's label", kEnergy,
         " TOTAL ENERGY =    -74.9659012170 0.5 THE VIRIAL(-V/T)=   2.00600239", "Error in Hartree-Fock energy",
         {}},
        {"virial followed by a second number", kEnergy,
         " TOTAL ENERGY =    -74.965901217080 THE VIRIAL(-V/T)=    2.0  0.0", L::kBadVirial, {}},
        // The orbital header.
        {"Gaussian", kOrbital1, "MO    1     MO 0.0        OCC NO =    2.0000000  ORB. ENERGY =  -20.251576",
         nullptr, {{kOccupation, 2.0}, {kEnergyOfOrbital, -20.251576}}},
        {"Gaussian 1991", kOrbital1, "MO  1       MO  0.        OCC NO =    2.0000000  ORB. ENERGY = -11.2380343",
         nullptr, {{kOccupation, 2.0}, {kEnergyOfOrbital, -11.2380343}}},
        {"GTO", kOrbital1, "MO   1                    OCC NO =   1.00000000  ORB. ENERGY = -2.79246849",
         nullptr, {{kOccupation, 1.0}, {kEnergyOfOrbital, -2.79246849}}},
        {"ALDET", kOrbital1, "MO  1                     OCC NO =   1.99993663 ORB. ENERGY = -26.09321253",
         nullptr, {{kOccupation, 1.99993663}, {kEnergyOfOrbital, -26.09321253}}},
        {"Molden2AIM", kOrbital1, "MO    1     MO 0.0        OCC NO =    2.0000061  ORB. ENERGY =    2.000006",
         nullptr, {{kOccupation, 2.0000061}, {kEnergyOfOrbital, 2.000006}}},
        {"occupation shifted", kOrbital1, "MO    1     MO 0.0        OCC NO = 1  2.000000  ORB. ENERGY =  -20.251576",
         L::kBadOccupation, {}},
        // The nucleus line.
        {"Gaussian", kNucleus1, "  O    1    (CENTRE  1)  -4.44734101  3.39697999  0.00000000  CHARGE =  8.0",
         nullptr, {{kX, -4.44734101}, {kY, 3.39697999}, {kZ, 0.0}, {kCharge, 8.0}}},
        {"GTO", kNucleus1, "Li1         (CENTRE  1)   0.00000000  0.00000000  0.70864730  CHARGE =  3.0", nullptr,
         {{kX, 0.0}, {kY, 0.0}, {kZ, 0.70864730}, {kCharge, 3.0}}},
        {"two-digit charge", kNucleus1, "  Ca   1    (CENTRE  1)   1.00000000 -2.00000000  3.00000000  CHARGE = 20.0",
         nullptr, {{kX, 1.0}, {kY, -2.0}, {kZ, 3.0}, {kCharge, 20.0}}},
        // A C format widens a number that its field cannot hold, moving the
        // rest of the line.
        {"x wider than its field", kNucleus1,
         "  O    1    (CENTRE  1) 12345.67890000  0.22166480  0.00000000  CHARGE =  8.0", nullptr,
         {{kX, 12345.6789}, {kY, 0.2216648}, {kZ, 0.0}, {kCharge, 8.0}}},
        // Read whole where they stand, before or beyond their fields.
        {"virial 2.000000109", kEnergy, "RHF      ENERGY =       -1.1234567891   VIRIAL(-V/T)  =   2.000000109",
         nullptr, {{kVirial, 2.000000109}}},
        {"occupation 2.000000001", kOrbital1,
         "MO  1                     OCC NO =   2.000000001 ORB. ENERGY =  -0.50000000", nullptr,
         {{kOccupation, 2.000000001}, {kEnergyOfOrbital, -0.5}}},
        {"orbital energy -10.5 a column left", kOrbital1,
         "MO  1                    OCC NO =   2.00000000 ORB. ENERGY = -10.50000000", nullptr,
         {{kOccupation, 2.0}, {kEnergyOfOrbital, -10.5}}},
        {"charge 11.0 after its label", kNucleus1,
         "  H    1    (CENTRE  1)   0.10000000  0.20000000  0.30000000  CHARGE=11.0", nullptr, {{kCharge, 11.0}}},
        {"charge followed by a number", kNucleus1,
         "  O    1    (CENTRE  1)  -4.44734101  3.39697999  0.00000000  CHARGE =  8.0 1", L::kBadCharge, {}},
    };
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + ": " + c.text);
        Lines lines = SmallFile().Lines();
        lines[c.line] = c.text;
        CWavefunction wf;
        const int read = Read(wf, Join(lines));
        if (c.message) {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(wf.m_strError, c.message);
            continue;
        }
        ASSERT_EQ(read, 1) << wf.m_strError;
        for (const auto& [value, expected] : c.values) {
            const CAtomData& atoms = *wf.m_pAtomData;
            const COrbitalData& orbitals = *wf.m_pOrbitalData;
            const double got[] = {wf.m_dVirial,
                                  orbitals.m_pOccupations[0],
                                  orbitals.m_pEnergies[0],
                                  atoms.m_pPositions[0].x,
                                  atoms.m_pPositions[0].y,
                                  atoms.m_pPositions[0].z,
                                  atoms.m_pCharges[0]};
            EXPECT_EQ(got[value], expected) << "value " << value;
        }
    }
    EXPECT_TRUE(prompts.Calls().empty());
}

namespace {

// The layouts of the programs that write *.wfn files, as their formats lay
// out the lines that name their numbers. The Fortran F and I descriptors
// write as C's %f and %d do where the number fits, and C widens a number
// that does not.
struct Writer {
    const char* name;
    const char* counts;   // orbitals, primitives, nuclei
    const char* nucleus;  // label, number, number, x, y, z, charge
    const char* orbital;  // number, occupation, energy
    const char* energies; // energy, virial
    int maxOrbitals, maxPrimitives; // the largest counts their fields hold (an int at most)
    double lowestOrbitalEnergy;     // the most negative its format holds (1e6 hartree at most)
};

const Writer kWriters[] = {
    {"Gaussian", "GAUSSIAN%15d MOL ORBITALS%7d PRIMITIVES%9d NUCLEI",
     "  %-2s%4d    (CENTRE%3d) %12.8f%12.8f%12.8f  CHARGE =%5.1f",
     "MO%5d     MO 0.0        OCC NO =%13.7f  ORB. ENERGY =%12.6f", " TOTAL ENERGY =%20.12f THE VIRIAL(-V/T)=%13.8f",
     INT_MAX, 9999999, -9999.999999},
    {"NWChem", "GAUSSIAN%15d MOL ORBITALS%7d PRIMITIVES%9d NUCLEI",
     "  %-2s%4d    (CENTRE%3d) %12.8f%12.8f%12.8f  CHARGE =%5.1f",
     "MO%3d                     OCC NO =%13.8f ORB. ENERGY =%13.8f",
     "RHF      ENERGY =%20.10f   VIRIAL(-V/T)  =%13.8f", INT_MAX, 9999999, -999.99999999},
    {"Multiwfn", "GAUSSIAN%15d MOL ORBITALS%7d PRIMITIVES%9d NUCLEI",
     "  %-2s%4d    (CENTRE%3d) %12.8f%12.8f%12.8f  CHARGE =%5.1f",
     "MO%5d     MO 0.0        OCC NO =%13.7f  ORB. ENERGY =%12.6f", " TOTAL ENERGY =%22.12f THE VIRIAL(-V/T)=%13.8f",
     INT_MAX, 9999999, -9999.999999},
    {"Molden2AIM", "GAUSSIAN        %7d MOL ORBITALS%7d PRIMITIVES%9d NUCLEI",
     "  %-3s%3d    (CENTRE%3d) %12.8f%12.8f%12.8f  CHARGE =%5.1f",
     "MO%5d     MO 0.0        OCC NO =%13.7f  ORB. ENERGY =%12.6f",
     " THE  HF ENERGY =%20.12f THE VIRIAL(-V/T)=%13.8f", 9999999, 9999999, -9999.999999},
    {"PySCF", "GAUSSIAN            %3d MOL ORBITALS    %3d PRIMITIVES      %3d NUCLEI",
     "  %-4s %-4d (CENTRE%3d)  %11.8f %11.8f %11.8f  CHARGE = %.1f",
     "MO  %-4d                  OCC NO = %12.8f ORB. ENERGY = %12.8f",
     "RHF      ENERGY =%20.10f   VIRIAL(-V/T)  =%13.8f", INT_MAX, INT_MAX, -999999.99999999},
    {"older PySCF", "GAUSSIAN %14d MOL ORBITALS %6d PRIMITIVES %8d NUCLEI",
     "%3s%8d (CENTRE%3d) %12.8f%12.8f%12.8f  CHARGE = %4.1f",
     "MO  %-4d                  OCC NO = %12.8f ORB. ENERGY = %12.8f",
     " THE SCF ENERGY =%20.12f THE VIRIAL(-V/T)=%13.8f", INT_MAX, 999999, -999999.99999999},
    {"CI rewriter", "GAUSSIAN          %5d               %5d               %5d NUCLEI",
     "%1$-8s           %3$3d  %4$12.8f%5$12.8f%6$12.8f          %7$5.1f",
     "MO%5d     MO 0.0        OCC NO = %12.7f  ORB. ENERGY =%12.6f",
     "ALDET    ENERGY =%20.10f THE VIRIAL(-V/T)=%13.8f", 99999, 99999, -9999.999999},
    {"Python rewriter", "GAUSSIAN         %6d MOL ORBITALS %6d PRIMITIVES %8d NUCLEI   B3LYP",
     "%-3s %4d    (CENTRE %2d) %12.8f%12.8f%12.8f  CHARGE = %3.1f",
     "MO %4d     MO 0.00000000 OCC NO = %12.7f  ORB. ENERGY =%12.6f",
     " TOTAL ENERGY =%22.12f THE VIRIAL(-V/T)= %12.8f", 999999, 999999, -999999.999999},
};

template <class... Args> std::string Format(const char* format, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// What a number reads as where the text `format` makes of it stands alone.
double Written(const char* format, double value) {
    return std::strtod(Format(format, value).c_str(), nullptr);
}

} // namespace

// Every writer's lines read back exactly what they hold at the extremes of
// their formats: the most negative orbital energy the format holds (a heavy
// atom's 1s), a negative occupation of a natural orbital, nuclei far from the
// origin (where a C format widens its number and moves the rest of the
// line), and nucleus numbers up to 999.
TEST(WfnReader, EveryWritersLayoutReadsAtItsExtremes) {
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const struct {
            int number;
            double x, y, z, charge;
            double occupation, energy;
        } extremes[] = {
            {1, -99.99999999, 999.99999999, -99.99999999, 92.0, -0.00012345, w.lowestOrbitalEnergy},
            {999, 123.45678901, -12.3456789, 0.0, 1.0, 1.99999999, -0.5},
            {100, -10.12345678, 100.12345678, -10.25, 6.0, 999.0, 999.75},
        };
        for (const auto& e : extremes) {
            SCOPED_TRACE(e.number);
            WfnFile f = SmallFile();
            f.nuclei[0].number = e.number;
            Lines lines = f.Lines();
            lines[kCounts] = Format(w.counts, 2, 6, e.number > 2 ? e.number : 2);
            const bool nwchem = std::string(w.name) == "NWChem";
            lines[kNucleus1] = Format(w.nucleus, "Xx", e.number, e.number, e.x, e.y, e.z, e.charge);
            lines[kNucleus2] = Format(w.nucleus, "He", 2, 2, -0.4, 0.5, -0.6, 2.0);
            lines[kOrbital1] = Format(w.orbital, 1, e.occupation, e.energy);
            lines[kOrbital2] = Format(w.orbital, nwchem ? 999 : 99999, -0.25, 0.75);
            lines[kEnergy] = Format(w.energies, -999999.9999999, 2.00000001);
            // The other nuclei the count names.
            std::size_t at = kCentres;
            for (int n = 1; n <= e.number; ++n)
                if (n != e.number && n != 2)
                    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at++),
                                 Format(w.nucleus, "H", n, n, 0.1 * n, 0.0, 0.0, 1.0));
            CWavefunction wf;
            ASSERT_EQ(Read(wf, Join(lines)), 1) << wf.m_strError << "\n" << lines[kCounts] << "\n"
                                                << lines[kNucleus1] << "\n" << lines[kOrbital1];
            const std::size_t slot = static_cast<std::size_t>(e.number - 1);
            const CAtomData& atoms = *wf.m_pAtomData;
            EXPECT_EQ(atoms.m_pPositions[slot].x, Written("%.8f", e.x));
            EXPECT_EQ(atoms.m_pPositions[slot].y, Written("%.8f", e.y));
            EXPECT_EQ(atoms.m_pPositions[slot].z, Written("%.8f", e.z));
            EXPECT_EQ(atoms.m_pCharges[slot], e.charge);
            EXPECT_EQ(atoms.m_pPositions[1].z, -0.6);
            const COrbitalData& orbitals = *wf.m_pOrbitalData;
            const char* occupationFormat = std::strstr(w.orbital, "12.7f") || std::strstr(w.orbital, "13.7f")
                                               ? "%.7f"
                                               : "%.8f";
            const char* energyFormat = std::strstr(w.orbital, "12.6f") ? "%.6f" : "%.8f";
            EXPECT_EQ(orbitals.m_pOccupations[0], Written(occupationFormat, e.occupation));
            EXPECT_EQ(orbitals.m_pEnergies[0], Written(energyFormat, e.energy));
            EXPECT_EQ(orbitals.m_pOccupations[1], -0.25);
            EXPECT_EQ(orbitals.m_pEnergies[1], 0.75);
            EXPECT_EQ(wf.m_dVirial, 2.00000001);
        }
    }
    EXPECT_TRUE(prompts.Calls().empty());
}

// Line 2 of every writer reads its counts from 1 to the largest its fields
// hold, each where it stands: a count that fills its field leftwards, and
// one that PySCF's %3d widens, moving the rest of the line. The counts read
// are those the line says, whatever the lines after it then hold.
TEST(WfnReader, EveryWritersCountsReadUpToTheLargestTheirFieldsHold) {
    const std::set<std::string> lineTwo = {"Error in wfn file, line2, number of MOs",
                                           "Error in wfn file, line2, number of primitives",
                                           "Error in wfn file, line2, number of centers"};
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const int counts[][3] = {{1, 1, 1},        {w.maxOrbitals, 1, 999}, {1, w.maxPrimitives, 999},
                                 {1000, 1000, 1}, {1000, 10000, 5},        {999, 9999, 99}};
        for (const auto& c : counts) {
            const std::string line = Format(w.counts, c[0], c[1], c[2]);
            SCOPED_TRACE(line);
            Lines lines = SmallFile().Lines();
            lines[kCounts] = line;
            CWavefunction wf;
            Read(wf, Join(lines));
            EXPECT_EQ(lineTwo.count(wf.m_strError), 0u) << wf.m_strError;
            EXPECT_EQ(wf.m_nMOs, c[0]);
            EXPECT_EQ(wf.m_nPrimitives, c[1]);
            EXPECT_EQ(wf.m_nNuclei, c[2]);
        }
        // No nucleus above 999, and no more orbitals and primitives than the
        // kernel indexes.
        const struct {
            int orbitals, primitives, nuclei;
            const char* message;
        } refused[] = {
            {1, 1, 1000, "Error in wfn file, line2, number of centers"},
            {46341, 46341, 1, "Not enough memory available"},
        };
        for (const auto& c : refused) {
            if (c.orbitals > w.maxOrbitals || c.primitives > w.maxPrimitives) continue;
            Lines lines = SmallFile().Lines();
            lines[kCounts] = Format(w.counts, c.orbitals, c.primitives, c.nuclei);
            SCOPED_TRACE(lines[kCounts]);
            CWavefunction wf;
            EXPECT_EQ(Read(wf, Join(lines)), 0);
            EXPECT_EQ(wf.m_strError, c.message);
        }
    }
}

// A file of 1,000 orbitals (the small file's two and 998 empty ones) and one
// of more than 10,000 primitives (water's 42, each split into 239 of the
// same exponent and centre) open with the density of the file they were
// made from.
TEST(WfnReader, ThousandsOfOrbitalsAndPrimitivesGiveTheDensityOfTheirSource) {
    const auto density = [](CWavefunction& wf, CVector point) {
        double value = 0.0;
        CEvalRequest request;
        request.point = point;
        request.value = &value;
        EXPECT_EQ(wf.Evaluate(request), 1);
        return value;
    };
    const CVector points[] = {{0.1, 0.2, 0.3}, {0.5, -0.4, 0.2}, {-0.3, 0.1, -0.9}, {1.5, 0.5, -0.5}};

    WfnFile small = SmallFile();
    WfnFile wide = small;
    for (int k = 0; k < 998; ++k)
        wide.orbitals.push_back({0.0, 1.0 + k, std::vector<double>(small.exponents.size(), 0.0)});
    CWavefunction source, many;
    ASSERT_EQ(Read(source, Join(small.Lines())), 1) << source.m_strError;
    ASSERT_EQ(Read(many, Join(wide.Lines())), 1) << many.m_strError;
    EXPECT_EQ(many.m_nMOs, 1000);
    for (const CVector& p : points)
        EXPECT_EQ(density(many, p), density(source, p));

    // Water, read back from the small writer's columns with its numbers as
    // they stand, then split.
    CWavefunction water;
    ASSERT_EQ(Read(water, ReadFile(std::string(ZELMORA_TEST_DATA) + "/water.wfn")), 1);
    WfnFile split;
    split.title = "water, split";
    const CAtomData& atoms = *water.m_pAtomData;
    for (int n = 0; n < water.m_nNuclei; ++n)
        split.nuclei.push_back({"  O", n + 1, atoms.m_pPositions[n].x, atoms.m_pPositions[n].y,
                                atoms.m_pPositions[n].z, atoms.m_pCharges[n]});
    const CPrimitiveData& prims = *water.m_pPrimitiveData;
    constexpr int kParts = 239;
    const std::size_t count = static_cast<std::size_t>(water.m_nPrimitives);
    for (int k = 0; k < water.m_nMOs; ++k)
        split.orbitals.push_back({water.m_pOrbitalData->m_pOccupations[k], water.m_pOrbitalData->m_pEnergies[k], {}});
    for (std::size_t p = 0; p < count; ++p)
        for (int part = 0; part < kParts; ++part) {
            split.centres.push_back(prims.m_pCentres[p]);
            split.types.push_back(prims.m_pTypes[p]);
            split.exponents.push_back(prims.m_pExponents[p]);
            for (int k = 0; k < water.m_nMOs; ++k)
                split.orbitals[k].coefficients.push_back(prims.m_pCoefficients[k * count + p] / kParts);
        }
    split.virial = water.m_dVirial;
    CWavefunction parts;
    ASSERT_EQ(Read(parts, Join(split.Lines())), 1) << parts.m_strError;
    EXPECT_EQ(parts.m_nPrimitives, 42 * kParts);
    for (const CVector& p : points) {
        const double expected = density(water, p);
        // Exponents and coefficients as the writer's 8 decimals put them.
        EXPECT_NEAR(density(parts, p), expected, 1e-6 * expected);
    }
}

// NWChem writes a heavy atom's 1s energy with its sign right after the '='
// of its label: chloromethane's -104.81113463 reads as the file writes it,
// as does every other orbital energy.
TEST(WfnReader, HeavyAtomCoreEnergiesReadAsNWChemWritesThem) {
    const std::string text = ReadFile(std::string(ZELMORA_TEST_DATA) + "/chloromethane.wfn");
    CWavefunction wf;
    ASSERT_EQ(Read(wf, text), 1) << wf.m_strError;
    std::vector<double> written;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("MO", 0) == 0) written.push_back(std::stod(line.substr(line.find("ENERGY =") + 8)));
    ASSERT_EQ(written.size(), 13u);
    EXPECT_EQ(written[0], -104.81113463);
    EXPECT_EQ(wf.m_pOrbitalData->m_pEnergies, written);
    EXPECT_EQ(wf.m_pAtomData->m_pCharges[1], 17.0);
}

// Real files of other programs, where the shared data holds them: every one
// opens but those the folder's README lists as refused, its occupations add
// up to its electrons, and its nuclei stand where their lines say.
TEST(WfnReader, RealFilesOfOtherProgramsOpen) {
    const std::filesystem::path folder = ZELMORA_REAL_WFN_DIR;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no folder of real *.wfn files at " << folder.string();
    const std::map<std::string, std::string> refused = {
        {"hco2.wfn", "Error in wfn file, line2, number of MOs"},
        {"he_spdfgh_orbital.wfn", "Illegal primitive type"},
        {"he_spdfgh_virtual.wfn", "Illegal primitive type"},
    };
    // The molecule's charge where it is not neutral, from its title.
    const std::map<std::string, double> charge = {
        {"cah110_hf_sto3g_g09.wfn", 129.0},
        {"lih_cation_cisd.wfn", 1.0},
        {"lih_cation_fci.wfn", 1.0},
        {"lih_cation_rohf.wfn", 1.0},
        {"lih_cation_uhf.wfn", 1.0},
    };
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".wfn") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    int opened = 0;
    for (const std::filesystem::path& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(path.string());
        const std::string text = ReadFile(path.string());
        CWavefunction wf;
        const int read = Read(wf, text);
        if (const auto it = refused.find(name); it != refused.end()) {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(wf.m_strError, it->second);
            continue;
        }
        ASSERT_EQ(read, 1) << wf.m_strError;
        ++opened;

        // The nucleus lines, read apart: the three numbers of eight decimals
        // after "(CENTRE n)", which stand without a blank between them where
        // one is wider than its field (0.00000000111.49384184), and the one
        // after "CHARGE =".
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        const CAtomData& atoms = *wf.m_pAtomData;
        double nuclearCharge = 0.0;
        for (int n = 0; n < wf.m_nNuclei; ++n) {
            ASSERT_TRUE(std::getline(lines, line));
            const std::size_t centre = line.find(')');
            const std::size_t charged = line.find("CHARGE =");
            ASSERT_NE(centre, std::string::npos);
            ASSERT_NE(charged, std::string::npos);
            const std::string position = line.substr(centre + 1, charged - centre - 1);
            static const std::regex decimals(R"(-?[0-9]+\.[0-9]{8})");
            std::vector<double> xyz;
            for (auto it = std::sregex_iterator(position.begin(), position.end(), decimals);
                 it != std::sregex_iterator(); ++it)
                xyz.push_back(std::stod(it->str()));
            ASSERT_EQ(xyz.size(), 3u) << line;
            const double px = xyz[0], py = xyz[1], pz = xyz[2];
            std::istringstream z(line.substr(charged + 8));
            double pc = 0;
            ASSERT_TRUE(z >> pc) << line;
            const int number = std::stoi(line.substr(line.find("CENTRE") + 6));
            const std::size_t slot = static_cast<std::size_t>(number - 1);
            EXPECT_EQ(atoms.m_pPositions[slot].x, px);
            EXPECT_EQ(atoms.m_pPositions[slot].y, py);
            EXPECT_EQ(atoms.m_pPositions[slot].z, pz);
            EXPECT_EQ(atoms.m_pCharges[slot], pc);
            nuclearCharge += pc;
        }
        const std::vector<double>& occupations = wf.m_pOrbitalData->m_pOccupations;
        const double electrons = nuclearCharge - (charge.count(name) ? charge.at(name) : 0.0);
        EXPECT_NEAR(std::accumulate(occupations.begin(), occupations.end(), 0.0), electrons, 1e-6);
        ExpectSortedByType(wf);
    }
    EXPECT_EQ(opened + static_cast<int>(refused.size()), static_cast<int>(files.size()));
    EXPECT_TRUE(prompts.Calls().empty());
}

// Fortran writes an exponent of three digits without its letter: 1.0-100 is
// 1e-100, not 1 (which as an occupation would add a whole electron).
TEST(WfnReader, FortranThreeDigitExponentsReadAsWritten) {
    WfnFile f = SmallFile();
    f.orbitals[0].coefficients[1] = 1.2345678e-151;
    Lines withE = f.Lines();
    Put(withE[kOrbital1], 35, " 1.0000E-100");
    CWavefunction expected;
    ASSERT_EQ(Read(expected, Join(withE)), 1) << expected.m_strError;
    EXPECT_EQ(expected.m_pOrbitalData->m_pOccupations[0], 1e-100);

    Lines fortran = withE;
    Put(fortran[kOrbital1], 35, "  1.0000-100");
    ASSERT_EQ(fortran[kCoefficients1].substr(16, 16), " 1.23456780E-151");
    Put(fortran[kCoefficients1], 16, "  1.23456780-151");
    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(fortran)), 1) << wf.m_strError;
    EXPECT_EQ(wf.m_pOrbitalData->m_pOccupations[0], 1e-100);
    EXPECT_EQ(Store(wf), Store(expected));

    // A positive exponent as well: -2.5e101 lies beyond the occupations' bound.
    Put(fortran[kOrbital2], 35, " -2.5000+101");
    CWavefunction beyond;
    EXPECT_EQ(Read(beyond, Join(fortran)), 0);
    EXPECT_EQ(beyond.m_strError, CWfnLimits::kBadOccupation);
}

// A primitive count that its lines contradict is refused with the count's
// message where the lines show it: a section's last line holding more fields
// than the count leaves for it, or a count with more digits than its field.
TEST(WfnReader, APrimitiveCountThatItsLinesContradictIsRefused) {
    constexpr const char* kPrimitives = "Error in wfn file, line2, number of primitives";
    const struct {
        const char* name;
        int line;
        std::size_t column;
        const char* text;
        const char* message;
    } cases[] = {
        {"5 declared, 6 written", kCounts, 39, "   5", kPrimitives},
        {"1 declared, 6 written", kCounts, 39, "   1", kPrimitives},
        // Counts read whole where they stand, which the lines then contradict.
        {"10006 declared", kCounts, 38, "10006", "Illegal primitive center"},
        {"1002 orbitals declared", kCounts, 19, "1002", CWfnLimits::kBadOccupation},
        // The centre columns cannot name a nucleus above 999.
        {"1000 nuclei declared", kCounts, 59, "1000", "Error in wfn file, line2, number of centers"},
        // Orbitals times primitives beyond what the kernel indexes.
        {"46341 orbitals of 46341 primitives", kCounts, 0,
         "GAUSSIAN          46341 MOL ORBITALS  46341 PRIMITIVES        2 NUCLEI", "Not enough memory available"},
        {"7 declared, 6 written", kCounts, 39, "   7", "Illegal primitive center"},
        {"a seventh exponent", kExponents2, 10 + 14, " 7.5000000E+00", kPrimitives},
        {"a seventh coefficient", kCoefficients2 + 1, 16, "  1.00000000E+00", kPrimitives},
        {"a scrap of a coefficient beyond the last", kCoefficients2 + 1, 16, "0", "Error in CO-value"},
        {"a scrap of an exponent beyond the last", kExponents2, 10 + 14, "1", "Error in Exponent"},
        {"text after the last centre", kCentres, 20 + 3 * 6, "  x", "Illegal primitive center"},
        {"text after the last exponent", kExponents2, 10 + 14, " end", "Error in Exponent"},
        {"text after the fifth exponent", kExponents, 10 + 14 * 5, " 7.5000000E+00", "Error in Exponent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.line, c.column, c.text, c.message);
    }

    // A real file whose count says 41 of its 42 primitives.
    std::string text = ReadFile(std::string(ZELMORA_TEST_DATA) + "/water.wfn");
    const std::size_t counts = text.find('\n') + 1;
    ASSERT_EQ(text.substr(counts + 39, 4), "  42");
    text.replace(counts + 39, 4, "  41");
    CWavefunction water;
    EXPECT_EQ(Read(water, text), 0);
    EXPECT_EQ(water.m_strError, kPrimitives);
}

// Titles and labels show as the file meant them: UTF-8 where they are, else
// Windows-1252 (Latin-1).
TEST(WfnReader, TitlesAndLabelsAreUtf8OrLatin1) {
    WfnFile f = SmallFile();
    f.title = "\xC4thylen \xB5-Komplex"; // Latin-1
    f.nuclei[0].label = "  \xC4    1";
    f.nuclei[1].label = "  \xC3\x84   2"; // UTF-8, seven characters
    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(f.Lines())), 1) << wf.m_strError;
    EXPECT_EQ(wf.m_strTitle, "\u00C4thylen \u00B5-Komplex");
    EXPECT_EQ(wf.m_pAtomData->m_labels, (std::vector<std::string>{"\u00C4    1", "\u00C4   2"}));
}

// A file holding the numbers at the edge of the bounds loads, and its fields,
// their derivatives and the integrand arrays are finite wherever they are
// evaluated: on the nuclei, beside them and at the bound of the points.
TEST(WfnReader, NumbersAtTheBoundsGiveFiniteFields) {
    using L = CWfnLimits;
    WfnFile f = SmallFile();
    f.nuclei[0].x = 0.0;
    f.nuclei[1].x = 0.0;
    f.exponents = {L::kMaxExponent, L::kMinExponent, L::kMinExponent, L::kMaxExponent, 1.0, L::kMinExponent};
    const double c = L::kMaxCoefficient;
    f.orbitals[0].coefficients = {c, -c, c, c, 0.0, -c};
    f.orbitals[1].coefficients = {-c, c, -c, c, 0.0, c};
    Lines lines = f.Lines();
    Put(lines[kEnergy], 55, " 1.00000E-100");
    // The nuclei at the coordinate bound, one on either side; charges,
    // occupations and orbital energies at theirs (wider than the file's format).
    Put(lines[kNucleus1], 24, " 1.0000E+014");
    Put(lines[kNucleus2], 36, "-1.0000E+014");
    Put(lines[kNucleus1], 70, " 1.0000E+003");
    Put(lines[kNucleus2], 70, "-1.0000E+003");
    Put(lines[kOrbital1], 35, " 1.0000E+003");
    Put(lines[kOrbital1], 62, "-1.0000E+006");
    Put(lines[kOrbital2], 35, "-1.0000E+003");
    Put(lines[kOrbital2], 62, " 1.0000E+006");
    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(lines)), 1) << wf.m_strError;
    EXPECT_EQ(CheckWavefunctionValues(wf), nullptr);
    EXPECT_EQ(wf.m_dVirial, L::kMinVirial);

    const CNucleus a(wf.m_pAtomData->m_pPositions[0], 1e3);
    const CNucleus b(wf.m_pAtomData->m_pPositions[1], -1e3);
    std::vector<CVector> points;
    for (const CNucleus* n : {&a, &b}) {
        const CVector r = n->GetPosition();
        for (double d : {0.0, 1e-9, 1e-6, 1e-3, 0.3, 1.0, 3.0, 1e3, 1e6, 1e9})
            points.push_back(r + CVector(d, 0.5 * d, -0.25 * d));
    }
    points.push_back({});
    points.push_back({1e15, -1e15, 1e15});
    const std::size_t count = 47 + 3; // the basin layout for two orbitals
    for (int field = 0; field <= 4; ++field) {
        for (const CVector& point : points) {
            SCOPED_TRACE(testing::Message() << "field " << field << " at " << point.x << " " << point.y << " "
                                            << point.z);
            double value = 0.0, term = 0.0;
            CVector gradient, divergence;
            CTensor hessian, stress;
            std::vector<double> integrands(count);
            CEvalRequest request;
            request.fieldIndex = field;
            request.point = point;
            request.value = &value;
            request.gradient = &gradient;
            request.hessian = &hessian;
            request.stress = &stress;
            request.stressDivergence = &divergence;
            request.laplacianTerm = &term;
            request.integrands = integrands.data();
            request.atomA = &a;
            ASSERT_EQ(wf.Evaluate(request), 1);
            std::vector<double> numbers = {value, term, gradient.x, gradient.y, gradient.z, divergence.x,
                                           divergence.y, divergence.z};
            for (const CTensor* t : {&hessian, &stress})
                numbers.insert(numbers.end(), {t->xx, t->yy, t->zz, t->xy, t->xz, t->yz});
            numbers.insert(numbers.end(), integrands.begin(), integrands.end());
            for (std::size_t i = 0; i < numbers.size(); ++i)
                ASSERT_TRUE(std::isfinite(numbers[i])) << "number " << i << ": " << numbers[i];
        }
    }
}

// Serves the first `limit` bytes of a text, then fails as a file buffer does
// when the disk reports an error.
class CFailingBuffer : public std::streambuf {
public:
    CFailingBuffer(std::string text, std::size_t limit) : m_text(std::move(text)) {
        m_text.resize(std::min(limit, m_text.size()));
        setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
    }

protected:
    int_type underflow() override {
        throw std::ios_base::failure("read", std::error_code(EIO, std::system_category()));
    }

private:
    std::string m_text;
};

TEST(WfnReader, ReadErrorIsReportedWithTheSystemsReason) {
    const std::string text = Join(SmallFile().Lines());
    // At the start, inside a nucleus line, inside the energy line (whose
    // fields a partial line would still hold) and just before the file's end.
    const std::size_t energyLine = text.rfind("\n", text.size() - 2) + 1;
    for (const std::size_t limit : {std::size_t{0}, text.find('\n', text.find('\n') + 1) + 40, energyLine + 60,
                                    text.size() - 1}) {
        SCOPED_TRACE(limit);
        CFailingBuffer buffer(text, limit);
        std::istream in(&buffer);
        CWavefunction wf;
        EXPECT_EQ(wf.ReadWfn(in), 0);
        EXPECT_EQ(wf.m_strError, "Could not read file: Input/output error");
        EXPECT_FALSE(wf.m_pAtomData || wf.m_pOrbitalData || wf.m_pPrimitiveData);
    }

    // The system's own errors: a file the kernel cannot read from the start,
    // and a folder opened as a file.
    const std::pair<std::string, std::string> files[] = {
        {"/proc/self/mem", "Could not read file: Input/output error"},
        {std::string(ZELMORA_TEST_DATA) + "/bad", "Could not read file: Is a directory"},
    };
    for (const auto& [path, message] : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path);
        ASSERT_TRUE(in);
        CWavefunction wf;
        EXPECT_EQ(wf.ReadWfn(in), 0);
        EXPECT_EQ(wf.m_strError, message);
        EXPECT_FALSE(wf.m_pAtomData || wf.m_pOrbitalData || wf.m_pPrimitiveData);
    }
}

TEST(WfnReader, ZeroVirialIsReportedAndTakenAsTwo) {
    WfnFile f = SmallFile();
    f.virial = 0.0;
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(f.Lines())), 1) << wf.m_strError;
    EXPECT_EQ(wf.m_dVirial, 2.0);
    const std::vector<zel::CScriptedPrompts::Call> expected{
        {"Value of Virial in Wavefunction File is Zero! Virial is assumed to be 2.", zel::PromptButtons::OK,
         zel::PromptIcon::None}};
    EXPECT_EQ(prompts.Calls(), expected);

    // -0.0 compares equal to 0 as well; anything else is kept without a word.
    for (const char* field : {"     -0.0000", "   2.0000001", "   0.0000001"}) {
        SCOPED_TRACE(field);
        Lines lines = SmallFile().Lines();
        Put(lines[kEnergy], 55, field);
        CWavefunction other;
        ASSERT_EQ(Read(other, Join(lines)), 1) << other.m_strError;
    }
    EXPECT_EQ(prompts.Calls().size(), 2u);
}

TEST(WfnReader, TwentyOnePrimitivesSpreadOverTheirLines) {
    WfnFile f;
    f.title = "21 primitives";
    f.nuclei = {{"  Ne   1", 1, 0, 0, 0, 10}, {"  Ne   2", 2, 0, 0, 3, 10}};
    for (int p = 0; p < 21; ++p) {
        f.centres.push_back(p == 20 ? 2 : 1);
        f.types.push_back(p == 20 ? 4 : 1);
        f.exponents.push_back(p + 1.0);
    }
    for (int k = 0; k < 2; ++k) {
        Orbital mo{2.0, -1.0 - k, {}};
        for (int p = 0; p < 21; ++p)
            mo.coefficients.push_back((k + 1) * 100 + p);
        f.orbitals.push_back(mo);
    }
    const Lines lines = f.Lines();
    // Title, counts, 2 nuclei, 2 + 2 index lines, 5 exponent lines, 2 x (1 + 5), 2.
    ASSERT_EQ(lines.size(), 1u + 1 + 2 + 4 + 5 + 12 + 2);
    EXPECT_EQ(lines[5], "CENTRE ASSIGNMENTS    2"); // the 21st centre alone on its line
    EXPECT_EQ(lines[12].size(), 10u + 14);          // and the 21st exponent

    CWavefunction wf;
    ASSERT_EQ(Read(wf, Join(lines)), 1) << wf.m_strError;
    const CPrimitiveData& prims = *wf.m_pPrimitiveData;
    ASSERT_EQ(wf.m_nPrimitives, 21);
    EXPECT_EQ(prims.m_pExponents[20], 21.0);
    EXPECT_EQ(prims.m_pCentres[20], 2);
    EXPECT_EQ(prims.m_pTypes[20], 4);
    EXPECT_EQ(prims.m_pTypeEnd[0], 20);
    EXPECT_EQ(prims.m_pTypeEnd[2], 20);
    EXPECT_EQ(prims.m_pTypeEnd[3], 21);
    EXPECT_EQ(prims.m_pCoefficients[19], 119.0);
    EXPECT_EQ(prims.m_pCoefficients[20], 120.0);
    EXPECT_EQ(prims.m_pCoefficients[21 + 20], 220.0);
    EXPECT_EQ(prims.m_pMaxCoefficient, (std::vector<double>{120.0, 220.0}));
    EXPECT_EQ(wf.m_pOrbitalData->m_pEnergies, (std::vector<double>{-1.0, -2.0}));
}

TEST(WfnReader, GeneratedFilesReadWithTheirCounts) {
    const struct {
        const char* file;
        int nuclei, orbitals, primitives;
        double electrons;
        std::vector<double> charges;
    } cases[] = {
        {"water", 3, 5, 42, 10, {8, 1, 1}},
        {"methane", 5, 5, 56, 10, {6, 1, 1, 1, 1}},
        {"ammonia", 4, 5, 49, 10, {7, 1, 1, 1}},
        {"benzene", 12, 21, 210, 42, {6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1}},
        {"water_f", 3, 5, 89, 10, {8, 1, 1}},
        {"water_g", 3, 5, 166, 10, {8, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = ReadFile(std::string(ZELMORA_TEST_DATA) + "/" + c.file + ".wfn");
        ASSERT_FALSE(text.empty());
        CWavefunction wf;
        ASSERT_EQ(Read(wf, text), 1) << wf.m_strError;
        EXPECT_EQ(wf.m_strError, "");
        EXPECT_FALSE(wf.m_strTitle.empty());
        EXPECT_EQ(wf.m_nNuclei, c.nuclei);
        EXPECT_EQ(wf.m_nMOs, c.orbitals);
        EXPECT_EQ(wf.m_nPrimitives, c.primitives); // every primitive is used by some orbital
        EXPECT_EQ(wf.m_pAtomData->m_pCharges, c.charges);
        EXPECT_EQ(wf.m_pAtomData->m_labels.size(), c.charges.size());
        const std::vector<double>& occupations = wf.m_pOrbitalData->m_pOccupations;
        EXPECT_NEAR(std::accumulate(occupations.begin(), occupations.end(), 0.0), c.electrons, 1e-8);
        EXPECT_NEAR(wf.m_dVirial, 2.0, 0.01);
        ExpectSortedByType(wf);
    }
}

TEST(WfnReader, CommaDecimalLocaleChangesNothing) {
    const std::string text = Join(SmallFile().Lines()); // written in the "C" locale
    CWavefunction reference;
    ASSERT_EQ(Read(reference, text), 1) << reference.m_strError;

    struct Restore {
        ~Restore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            comma = true;
            break;
        }
    if (!comma) GTEST_SKIP() << "no comma-decimal locale installed";

    CWavefunction wf;
    ASSERT_EQ(Read(wf, text), 1) << wf.m_strError;
    EXPECT_EQ(Store(wf), Store(reference));
}
