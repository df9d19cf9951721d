// Reader of the fixed-column *.wfn wavefunction file.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <ios>
#include <system_error>
#include <new>
#include <string>
#include <vector>

#include "platform/core/FieldReader.h"
#include "platform/core/Prompt.h"
#include "wavefunction/Wavefunction.h"
#include "wavefunction/WfnLimits.h"

namespace {

// The format's line buffer holds 119 characters. A longer line keeps its
// first 119 and fails the stream; every later read yields an empty line, so the
// next field that cannot be read names the failure.
class CLineReader {
public:
    static constexpr std::size_t kMaxLine = 119;

    explicit CLineReader(std::istream& in) : m_in(in) {}

    const std::string& Next() {
        m_line.clear();
        if (m_failed) return m_line;
        const std::istream::sentry ok(m_in, true);
        if (!ok) return m_line;
        std::streambuf* buffer = m_in.rdbuf();
        try {
            for (;;) {
                const int c = buffer->sbumpc();
                if (c == std::char_traits<char>::eof()) {
                    m_in.setstate(std::ios::eofbit);
                    break;
                }
                if (c == '\n') break;
                // Room for a CR beyond the limit: CR LF files read like LF files.
                if (m_line.size() > kMaxLine || (m_line.size() == kMaxLine && c != '\r')) {
                    m_line.resize(kMaxLine);
                    m_failed = true;
                    m_in.setstate(std::ios::failbit);
                    return m_line;
                }
                m_line.push_back(static_cast<char>(c));
            }
        } catch (const std::exception& e) {
            // A file buffer throws when the system cannot read the file (EIO,
            // EISDIR). Nothing of the line counts, and nothing after it.
            const auto* failure = dynamic_cast<const std::ios_base::failure*>(&e);
            m_nError = failure && failure->code().category() == std::system_category() && failure->code().value()
                           ? failure->code().value()
                           : (errno ? errno : EIO);
            m_line.clear();
            m_failed = true;
            try {
                m_in.setstate(std::ios::badbit);
            } catch (const std::exception&) {
                // A stream that throws on badbit: the error is kept here.
            }
            return m_line;
        }
        if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        return m_line;
    }

    // The system's error number of a failed read, 0 while none failed.
    int ReadError() const { return m_nError; }

private:
    std::istream& m_in;
    std::string m_line;
    bool m_failed = false;
    int m_nError = 0;
};

std::size_t Lines(int count, int perLine) {
    return static_cast<std::size_t>((count + perLine - 1) / perLine);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a number runs into the field at `column` from a label's side: a
// digit there or a point, and a digit just before. Its leading digits would
// be lost: a count with more digits than its field, a line shifted left.
// Where the field before holds a number, the two may touch, and this tells
// nothing.
bool CutBefore(const std::string& line, std::size_t column) {
    return column > 0 && column < line.size() && IsDigit(line[column - 1]) &&
           (IsDigit(line[column]) || line[column] == '.');
}

// The counts, the nucleus lines, the orbital headers and the energy line name
// their numbers: a label may follow a number there. The lines of centres,
// types, exponents and coefficients hold numbers only, and so do the
// coordinates x and y, which the next coordinate may touch.
constexpr zel::FieldRest kLabel = zel::FieldRest::kLabel;

// A field beside labels on both sides.
bool ReadLabelled(const std::string& line, std::size_t column, std::size_t width, double& value) {
    return !CutBefore(line, column) && zel::ReadRealField(line, column, width, value, kLabel);
}

constexpr const char* kBadPrimitiveCount = "Error in wfn file, line2, number of primitives";

// How the lines of a section of primitives were read.
enum SectionRead { kFieldsRead, kBadField, kMorePrimitives };

} // namespace

int CWavefunction::ReadWfn(std::istream& in) {
    CLineReader reader(in);
    // A read error names itself: the field that then finds no text would not.
    const auto fail = [this, &reader](const char* message) {
        m_strError = reader.ReadError() ? std::string("Could not read file: ") + std::strerror(reader.ReadError())
                                        : std::string(message);
        return 0;
    };

    m_strTitle = zel::CArchive::DecodeUtf8OrCp1252(zel::Trim(reader.Next()));

    // Counts below 1 are refused here: nothing later could be built from them.
    // So is a count with more digits than its field, whose leading digits
    // stand before or after it: the field alone would be a smaller count.
    {
        const std::string& line = reader.Next();
        const auto count = [&line](std::size_t column, std::size_t width, int& value) {
            return !CutBefore(line, column) && zel::ReadIntField(line, column, width, value, kLabel) &&
                   value >= 1;
        };
        if (!count(20, 3, m_nMOs)) return fail("Error in wfn file, line2, number of MOs");
        if (!count(39, 4, m_nPrimitives)) return fail(kBadPrimitiveCount);
        if (!count(60, 3, m_nNuclei)) return fail("Error in wfn file, line2, number of centers");
    }
    const int nNuclei = m_nNuclei;
    const int nMOs = m_nMOs;
    const int nPrims = m_nPrimitives;
    const std::size_t nuclei = static_cast<std::size_t>(nNuclei);
    const std::size_t mos = static_cast<std::size_t>(nMOs);
    const std::size_t prims = static_cast<std::size_t>(nPrims);

    std::vector<double> x, y, z, charges, exponents, occupations, energies, coefficients;
    std::vector<int> centres, types;
    std::vector<char> labels;
    std::vector<bool> seen;
    try {
        x.resize(nuclei);
        y.resize(nuclei);
        z.resize(nuclei);
        charges.resize(nuclei);
        labels.resize(8 * nuclei, ' ');
        seen.resize(nuclei);
        exponents.resize(prims);
        centres.resize(prims);
        types.resize(prims);
        occupations.resize(mos);
        energies.resize(mos);
        coefficients.resize(mos * prims);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory available");
    }

    // Every nucleus must occur exactly once, in any order; a repeated number
    // means another one is missing and would leave its slot unset.
    for (int i = 0; i < nNuclei; ++i) {
        const std::string& line = reader.Next();
        int n = 0;
        if (CutBefore(line, 19) || !zel::ReadIntField(line, 19, 3, n, kLabel) || n < 1 || n > nNuclei ||
            seen[static_cast<std::size_t>(n - 1)])
            return fail("Illegal atom number");
        const std::size_t slot = static_cast<std::size_t>(n - 1);
        seen[slot] = true;
        for (std::size_t c = 0; c < 8 && c < line.size(); ++c)
            labels[8 * slot + c] = line[c];
        // A number outside the wavefunction's bounds is as wrong as one that
        // cannot be read: the fields would not be finite. The coordinates
        // may touch each other ("0.00000000100.15548504"), not the labels.
        using L = CWfnLimits;
        if (CutBefore(line, 24) || !zel::ReadRealField(line, 24, 12, x[slot]) || !L::IsCoordinate(x[slot]))
            return fail(L::kBadX);
        if (!zel::ReadRealField(line, 36, 12, y[slot]) || !L::IsCoordinate(y[slot])) return fail(L::kBadY);
        if (!zel::ReadRealField(line, 48, 12, z[slot], kLabel) || !L::IsCoordinate(z[slot])) return fail(L::kBadZ);
        if (!ReadLabelled(line, 70, 12, charges[slot]) || !L::IsCharge(charges[slot])) return fail(L::kBadCharge);
    }

    // A section's line holds nothing after its fields. More whole fields on
    // the last line of a section (a line holding 42 primitives where 41 were
    // declared) tell that the declared primitive count is wrong; a scrap of
    // one is a number that ran past its field.
    const auto restOfLine = [](const std::string& line, std::size_t end, bool last, bool moreFields) {
        if (zel::Trim(end < line.size() ? std::string_view(line).substr(end) : std::string_view()).empty())
            return kFieldsRead;
        return last && moreFields ? kMorePrimitives : kBadField;
    };

    // Centres and types: 20 three-column fields per line from column 20,
    // each an index without a sign, right-aligned.
    const auto readIndices = [&](std::vector<int>& target, int highest) {
        const std::size_t rows = Lines(nPrims, 20);
        for (std::size_t row = 0, p = 0; row < rows; ++row) {
            const std::string& line = reader.Next();
            std::size_t k = 0;
            for (; k < 20 && p < prims; ++k, ++p) {
                const std::size_t column = 20 + 3 * k;
                if (!zel::ReadIntField(line, column, 3, target[p], zel::FieldRest::kNothing) ||
                    line.find('+', column) < column + 3 || target[p] < 1 || target[p] > highest)
                    return kBadField;
            }
            int next = 0;
            const SectionRead rest =
                restOfLine(line, 20 + 3 * k, row + 1 == rows,
                           zel::ReadIntField(line, 20 + 3 * k, 3, next, zel::FieldRest::kNothing));
            if (rest != kFieldsRead) return rest;
        }
        return kFieldsRead;
    };
    const auto failSection = [&](SectionRead read, const char* message) {
        return fail(read == kMorePrimitives ? kBadPrimitiveCount : message);
    };
    if (const SectionRead read = readIndices(centres, nNuclei); read != kFieldsRead)
        return failSection(read, "Illegal primitive center");
    if (const SectionRead read = readIndices(types, m_nTypes); read != kFieldsRead)
        return failSection(read, "Illegal primitive type");

    // Five reals per line, at `column + step * k`, each within the bounds.
    // An E format that fills a field writes at most one digit before the
    // point: an unsigned number with more that touches the number before has
    // taken the place of the blank before it ("0.2853320D+0150.4211750D+02").
    const auto readReals = [&](double* target, std::size_t column, std::size_t width,
                               bool (*inside)(double)) {
        const std::size_t rows = Lines(nPrims, 5);
        for (std::size_t row = 0, p = 0; row < rows; ++row) {
            const std::string& line = reader.Next();
            std::size_t k = 0;
            for (; k < 5 && p < prims; ++k, ++p) {
                const std::size_t at = column + width * k;
                const bool touches = at > 0 && at < line.size() && line[at - 1] != ' ' && IsDigit(line[at]) &&
                                     at + 1 < line.size() && IsDigit(line[at + 1]);
                if (touches || !zel::ReadRealField(line, at, width, target[p]) || !inside(target[p]))
                    return kBadField;
            }
            double next = 0.0;
            const SectionRead rest =
                restOfLine(line, column + width * k, row + 1 == rows,
                           zel::ReadRealField(line, column + width * k, width, next, zel::FieldRest::kNothing));
            if (rest != kFieldsRead) return rest;
        }
        return kFieldsRead;
    };
    // Every exponent counts, also of a primitive no orbital uses.
    if (const SectionRead read = readReals(exponents.data(), 10, 14, CWfnLimits::IsExponent);
        read != kFieldsRead)
        return failSection(read, CWfnLimits::kBadExponent);

    for (std::size_t k = 0; k < mos; ++k) {
        using L = CWfnLimits;
        const std::string& line = reader.Next();
        if (!ReadLabelled(line, 35, 12, occupations[k]) || !L::IsOccupation(occupations[k]))
            return fail(L::kBadOccupation);
        if (!ReadLabelled(line, 62, 12, energies[k]) || !L::IsOrbitalEnergy(energies[k])) return fail(L::kBadEnergy);
        if (const SectionRead read = readReals(coefficients.data() + k * prims, 0, 16, L::IsCoefficient);
            read != kFieldsRead)
            return failSection(read, L::kBadCoefficient);
    }

    reader.Next();
    {
        const std::string& line = reader.Next();
        double energy = 0.0;
        if (!ReadLabelled(line, 17, 20, energy)) return fail("Error in Hartree-Fock energy");
        double virial = 0.0;
        if (!ReadLabelled(line, 55, 13, virial)) return fail(CWfnLimits::kBadVirial);
        if (virial == 0.0) {
            zel::ShowMessageBox("Value of Virial in Wavefunction File is Zero! Virial is assumed to be 2.",
                                zel::PromptButtons::OK);
            virial = 2.0;
        }
        // The integrands divide by it.
        if (!CWfnLimits::IsVirial(virial)) return fail(CWfnLimits::kBadVirial);
        m_dVirial = virial;
    }
    if (reader.ReadError()) return fail("");

    try {
        m_pAtomData =
            std::make_unique<CAtomData>(nNuclei, labels.data(), x.data(), y.data(), z.data(), charges.data());
    } catch (const std::bad_alloc&) {
        return fail("AtomData: Not enough memory");
    }
    try {
        m_pOrbitalData = std::make_unique<COrbitalData>(nMOs, energies.data(), occupations.data());
    } catch (const std::bad_alloc&) {
        return fail("OrbitalData: Not enough memory");
    }
    try {
        m_pPrimitiveData = std::make_unique<CPrimitiveData>(
            nMOs, nPrims, m_nTypes, exponents.data(), coefficients.data(), centres.data(), types.data());
    } catch (const std::bad_alloc&) {
        return fail("PrimitiveData: Not enough memory");
    }
    m_nPrimitives = m_pPrimitiveData->m_nPrimitives;
    // Without a primitive there is nothing to evaluate, and the document could
    // not be loaded again.
    if (m_nPrimitives == 0) return fail("No primitive with a non-zero coefficient in wfn file");

    // Release the read buffers before the working memory takes its share.
    for (auto* buffer : {&x, &y, &z, &charges, &exponents, &occupations, &energies, &coefficients})
        std::vector<double>().swap(*buffer);
    std::vector<int>().swap(centres);
    std::vector<int>().swap(types);
    std::vector<char>().swap(labels);

    return AllocWorkingMemory(nNuclei, nMOs, m_nPrimitives);
}
