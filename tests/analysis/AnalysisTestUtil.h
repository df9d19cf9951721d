#pragma once
// Fixtures shared by the molecule tests.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/CritPointSearch.h"
#include "analysis/DocumentFile.h"
#include "analysis/Envelop.h"
#include "analysis/Molecule.h"
#include "analysis/PathTracer.h"
#include "platform/core/Prompt.h"

namespace analysistest {

// The bound on the points of a traced path, for one scope.
class ScopedPathPointBound {
public:
    explicit ScopedPathPointBound(std::size_t bound) : m_saved(SetMaxPathPoints(bound)) {}
    ~ScopedPathPointBound() { SetMaxPathPoints(m_saved); }
    ScopedPathPointBound(const ScopedPathPointBound&) = delete;
    ScopedPathPointBound& operator=(const ScopedPathPointBound&) = delete;

private:
    std::size_t m_saved;
};

// The document's bytes as a save writes them; a refused save fails the test.
inline std::vector<std::uint8_t> StoredBytes(CMolecule& molecule) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(StoreDocumentBytes(molecule, bytes, error)) << error;
    return bytes;
}

// The envelope map a grid holds against one derived point by point: inside
// where the density is at least `threshold`, on the surface where an inside
// point has a neighbour (of its 26) outside.
inline void ExpectDensityMap(const CEnvGrid& grid, double threshold) {
    const auto inside = [&](int i, int j, int k) {
        return grid.Contains(i, j, k) && grid.At(i, j, k).GetValue(0) >= threshold;
    };
    int insideCount = 0, surfaceCount = 0, wrong = 0;
    for (int i = 0; i < grid.GetCount(0); ++i)
        for (int j = 0; j < grid.GetCount(1); ++j)
            for (int k = 0; k < grid.GetCount(2); ++k) {
                bool surface = false;
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b)
                        for (int c = -1; c <= 1; ++c)
                            surface |= grid.Contains(i + a, j + b, k + c) && !inside(i + a, j + b, k + c);
                surface &= inside(i, j, k);
                const CEnvPoint& p = grid.At(i, j, k);
                insideCount += p.IsInside();
                surfaceCount += p.IsOnSurface();
                wrong += p.IsInside() != (inside(i, j, k) ? 1 : 0) || p.IsOnSurface() != (surface ? 1 : 0);
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(insideCount, surfaceCount);
    EXPECT_GT(surfaceCount, 0);
}

inline std::string FixturePath(const std::string& name) {
    return std::string(ZELMORA_TEST_DATA) + "/" + name;
}

// Loads a wavefunction fixture; message boxes go to a scripted service so a
// failure shows up in the test output rather than on stderr.
inline int Load(CMolecule& molecule, const std::string& name, std::vector<std::string>* messages = nullptr) {
    std::ifstream in(FixturePath(name));
    EXPECT_TRUE(in.good()) << name;
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    const int result = molecule.LoadWavefunction(in);
    if (messages) *messages = prompts.Texts();
    return result;
}

inline int LoadText(CMolecule& molecule, const std::string& text) {
    std::istringstream in(text);
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    return molecule.LoadWavefunction(in);
}

// A *.wfn text in Gaussian's layout with every nucleus moved by shift: the
// coordinates stand in three F12.8 fields after "(CENTRE nnn)", column 24 on.
inline std::string MovedWfn(const std::string& text, CVector shift) {
    std::istringstream in(text);
    std::string moved, line;
    while (std::getline(in, line)) {
        if (line.find("(CENTRE") != std::string::npos && line.size() > 60) {
            double x = 0.0, y = 0.0, z = 0.0;
            EXPECT_EQ(std::sscanf(line.c_str() + 24, "%12lf%12lf%12lf", &x, &y, &z), 3) << line;
            char fields[64];
            std::snprintf(fields, sizeof fields, "%12.8f%12.8f%12.8f", x + shift.x, y + shift.y, z + shift.z);
            line.replace(24, 36, fields);
        }
        moved += line + "\n";
    }
    return moved;
}

// One s Gaussian on a nucleus of its own, of exponent alpha and orbital
// coefficient c.
struct SGaussian {
    CVector centre;
    double alpha;
    double coefficient = 1.0;
};

// A molecule of one doubly occupied orbital, the sum of the Gaussians:
// rho = 2 (sum_i c_i exp(-alpha_i |r - A_i|^2))^2.
inline std::string SGaussianOrbitalWfn(const std::vector<SGaussian>& gaussians,
                                       const char* title = "s Gaussians") {
    const int n = static_cast<int>(gaussians.size());
    char line[200];
    std::string text = std::string(title) + "\n";
    std::snprintf(line, sizeof line, "GAUSSIAN%15d MOL ORBITALS%7d PRIMITIVES%9d NUCLEI\n", 1, n, n);
    text += line;
    for (int i = 0; i < n; ++i) {
        const CVector a = gaussians[static_cast<std::size_t>(i)].centre;
        std::snprintf(line, sizeof line, "  X%5d    (CENTRE%3d) %12.8f%12.8f%12.8f  CHARGE =%5.1f\n", i + 1,
                      i + 1, a.x, a.y, a.z, 1.0);
        text += line;
    }
    const auto format = [](const char* f, auto value) {
        char field[32];
        std::snprintf(field, sizeof field, f, value);
        return std::string(field);
    };
    // 20 centres and types, 5 exponents and coefficients to a line.
    const auto fields = [&](const char* label, int perLine, auto field) {
        for (int i = 0; i < n; ++i) {
            if (i % perLine == 0) text += i == 0 ? label : "\n" + std::string(std::strlen(label), ' ');
            text += field(i);
        }
        text += "\n";
    };
    fields("CENTRE ASSIGNMENTS  ", 20, [&](int i) { return format("%3d", i + 1); });
    fields("TYPE ASSIGNMENTS    ", 20, [](int) { return std::string("  1"); });
    fields("EXPONENTS ", 5,
           [&](int i) { return format("%14.7E", gaussians[static_cast<std::size_t>(i)].alpha); });
    std::snprintf(line, sizeof line, "MO%3d                     OCC NO = %12.8f ORB. ENERGY = %12.8f\n", 1,
                  2.0, -0.5);
    text += line;
    fields("", 5,
           [&](int i) { return format("%16.8E", gaussians[static_cast<std::size_t>(i)].coefficient); });
    text += "END DATA\n";
    std::snprintf(line, sizeof line, "RHF      ENERGY =%20.10f   VIRIAL(-V/T)  =%13.8f\n", -0.5, 2.0);
    text += line;
    return text;
}

// A molecule of one nucleus carrying one s Gaussian, doubly occupied:
// rho = 2 c^2 exp(-2 alpha r^2), a maximum on the nucleus.
inline std::string OneGaussianWfn(CVector centre, double alpha, double coefficient = 1.0) {
    return SGaussianOrbitalWfn({{centre, alpha, coefficient}}, "One s Gaussian");
}

// A search progress nobody watches.
class CQuietProgress : public ISearchProgress {
public:
    bool IsCancelled() override { return false; }
    void SetStatus(const std::string&) override {}
    void SetProgress(int) override {}
};

// The Newton searches of the current field from the nuclei, then from pairs
// and triples of maxima.
inline void SearchAll(CMolecule& molecule) {
    zel::CTextRecord log;
    CQuietProgress quiet;
    CCritPointSearch search(molecule, molecule.GetPropertyName(-1), log, quiet);
    search.SearchFromNuclei();
    search.SearchFromMaximaPairs();
    search.SearchFromMaximaTriples();
}

// The C library prints two exponent digits, the records three: widen the
// exponent and take the extra digit out of the field's leading blanks.
inline std::string Widen(std::string field) {
    const std::size_t e = field.find_first_of("eE");
    if (e == std::string::npos || field.size() - e != 4) return field;
    field.insert(e + 2, "0");
    if (!field.empty() && field.front() == ' ') field.erase(0, 1);
    return field;
}

} // namespace analysistest
