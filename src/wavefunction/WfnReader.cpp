// Reader of the fixed-column *.wfn wavefunction file.

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <ios>
#include <system_error>
#include <new>
#include <stdexcept>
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

// Whether a number runs into the field at `column` from the left: a digit
// there or a point, and a digit just before. Its leading digits would be
// lost. Where the field before holds a number, the two may touch, and this
// tells nothing.
bool CutBefore(const std::string& line, std::size_t column) {
    return column > 0 && column < line.size() && IsDigit(line[column - 1]) &&
           (IsDigit(line[column]) || line[column] == '.');
}

// A coordinate of a nucleus line. It begins in its field, which the number
// before may touch ("0.00000000100.15548504", F12.8 full); where its digits
// run on past the field's end up to a blank, a sign or the line's end, a C
// format has widened it (PySCF's %11.8f below -10 bohr), and the columns
// after it move as far: `shift` grows by that. Such a format (%.8f) widens
// a number's integer part, never its eight decimals; touching F-format
// fields never look widened, as the number after the field's end has its
// point within it.
bool ReadCoordinate(const std::string& line, std::size_t column, double& value, std::size_t& shift) {
    constexpr std::size_t kWidth = 12;
    const std::size_t at = column + shift;
    std::size_t end = at + kWidth;
    std::size_t run = end;
    while (run < line.size() && IsDigit(line[run]))
        ++run;
    const std::size_t point = line.rfind('.', run);
    const bool widened = run > end && IsDigit(line[end - 1]) && point != std::string::npos && point >= at &&
                         run - point - 1 == 8 &&
                         (run == line.size() || line[run] == ' ' || line[run] == '\t' || line[run] == '+' ||
                          line[run] == '-');
    if (widened) end = run;
    if (!zel::ReadRealField(line, at, end - at, value)) return false;
    shift += end - at - kWidth;
    return true;
}

// The centre columns of the primitives (20I3) name nuclei up to 999.
constexpr int kMaxNuclei = 999;

constexpr const char* kBadPrimitiveCount = "Error in wfn file, line2, number of primitives";

// Makes room for `size` values; false where the memory is not there.
template <class T> bool Grow(std::vector<T>& values, std::size_t size) {
    try {
        if (values.size() < size) values.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// How the lines of a section of primitives were read.
enum SectionRead { kFieldsRead, kBadField, kMorePrimitives, kNoMemory };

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
    // Each is read whole where it stands: a count of 1,000 orbitals or 10,000
    // primitives fills its wide field leftwards, up to the label before it
    // ("ORBITALS9999999"), and one that a C format widens (PySCF's %3d) moves
    // the rest of the line to the right. The centre columns of the
    // primitives cannot name a nucleus above 999.
    {
        const std::string& line = reader.Next();
        std::size_t shift = 0;
        const auto count = [&line, &shift](std::size_t column, std::size_t width, std::size_t next, int& value) {
            std::size_t end = 0;
            const std::size_t at = column + shift;
            const std::size_t nextAt = next == std::string::npos ? next : next + shift;
            if (!zel::ReadNamedInt(line, at, width, value, {nextAt, "NS", &end}) || value < 1) return false;
            shift += end - (at + width);
            return true;
        };
        if (!count(20, 3, 39, m_nMOs)) return fail("Error in wfn file, line2, number of MOs");
        if (!count(39, 4, 60, m_nPrimitives)) return fail(kBadPrimitiveCount);
        if (!count(60, 3, std::string::npos, m_nNuclei) || m_nNuclei > kMaxNuclei)
            return fail("Error in wfn file, line2, number of centers");
    }
    const int nNuclei = m_nNuclei;
    const int nMOs = m_nMOs;
    const int nPrims = m_nPrimitives;
    const std::size_t nuclei = static_cast<std::size_t>(nNuclei);
    const std::size_t mos = static_cast<std::size_t>(nMOs);
    const std::size_t prims = static_cast<std::size_t>(nPrims);
    // The kernel indexes the coefficients with an int.
    if (mos * prims > static_cast<std::size_t>(INT_MAX)) return fail("Not enough memory available");

    // The sections grow as their lines are read, so that a count far beyond
    // what the file holds takes no memory for what is not there.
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
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory available");
    }

    // Every nucleus must occur exactly once, in any order; a repeated number
    // means another one is missing and would leave its slot unset. The
    // number ends in column 22 ("(CENTRE100)"); where a wider format ends it
    // later ("(CENTRE 100)"), the rest of the line has moved as far.
    for (int i = 0; i < nNuclei; ++i) {
        const std::string& line = reader.Next();
        int n = 0;
        std::size_t end = 0;
        if (!zel::ReadNamedInt(line, 19, 3, n, {24, "E)", &end}) || n < 1 || n > nNuclei ||
            seen[static_cast<std::size_t>(n - 1)])
            return fail("Illegal atom number");
        const std::size_t slot = static_cast<std::size_t>(n - 1);
        seen[slot] = true;
        for (std::size_t c = 0; c < 8 && c < line.size(); ++c)
            labels[8 * slot + c] = line[c];
        // A number outside the wavefunction's bounds is as wrong as one that
        // cannot be read: the fields would not be finite. The coordinates
        // may touch each other, not the labels; after z comes the charge.
        using L = CWfnLimits;
        std::size_t shift = end - 22;
        if (CutBefore(line, 24 + shift) || !ReadCoordinate(line, 24, x[slot], shift) || !L::IsCoordinate(x[slot]))
            return fail(L::kBadX);
        if (!ReadCoordinate(line, 36, y[slot], shift) || !L::IsCoordinate(y[slot])) return fail(L::kBadY);
        if (!ReadCoordinate(line, 48, z[slot], shift) || !L::IsCoordinate(z[slot])) return fail(L::kBadZ);
        // Nothing goes on from z, and no number but the charge's follows it.
        const std::size_t zEnd = 60 + shift;
        if ((zEnd < line.size() && line[zEnd] != ' ' && line[zEnd] != '\t') ||
            zel::StrayNumberAfter(line, zEnd, 70 + shift))
            return fail(L::kBadZ);
        if (!zel::ReadNamedReal(line, 70 + shift, 12, charges[slot]) || !L::IsCharge(charges[slot]))
            return fail(L::kBadCharge);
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
            if (!Grow(target, std::min(prims, p + 20))) return kNoMemory;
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
        return fail(read == kMorePrimitives ? kBadPrimitiveCount
                    : read == kNoMemory     ? "Not enough memory available"
                                            : message);
    };
    if (const SectionRead read = readIndices(centres, nNuclei); read != kFieldsRead)
        return failSection(read, "Illegal primitive center");
    if (const SectionRead read = readIndices(types, m_nTypes); read != kFieldsRead)
        return failSection(read, "Illegal primitive type");

    // Five reals per line, at `column + step * k`, each within the bounds.
    // An E format that fills a field writes at most one digit before the
    // point: an unsigned number with more that touches the number before has
    // taken the place of the blank before it ("0.2853320D+0150.4211750D+02").
    const auto readReals = [&](std::vector<double>& values, std::size_t offset, std::size_t column,
                               std::size_t width, bool (*inside)(double)) {
        const std::size_t rows = Lines(nPrims, 5);
        for (std::size_t row = 0, p = 0; row < rows; ++row) {
            const std::string& line = reader.Next();
            if (!Grow(values, offset + std::min(prims, p + 5))) return kNoMemory;
            double* const target = values.data() + offset;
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
    if (const SectionRead read = readReals(exponents, 0, 10, 14, CWfnLimits::IsExponent);
        read != kFieldsRead)
        return failSection(read, CWfnLimits::kBadExponent);

    for (std::size_t k = 0; k < mos; ++k) {
        using L = CWfnLimits;
        const std::string& line = reader.Next();
        double occupation = 0.0, energy = 0.0;
        if (!zel::ReadNamedReal(line, 35, 12, occupation, {62}) || !L::IsOccupation(occupation))
            return fail(L::kBadOccupation);
        if (!zel::ReadNamedReal(line, 62, 12, energy) || !L::IsOrbitalEnergy(energy)) return fail(L::kBadEnergy);
        if (!Grow(occupations, k + 1) || !Grow(energies, k + 1)) return fail("Not enough memory available");
        occupations[k] = occupation;
        energies[k] = energy;
        if (const SectionRead read = readReals(coefficients, k * prims, 0, 16, L::IsCoefficient);
            read != kFieldsRead)
            return failSection(read, L::kBadCoefficient);
    }

    reader.Next();
    {
        const std::string& line = reader.Next();
        double energy = 0.0;
        if (!zel::ReadNamedReal(line, 17, 20, energy, {55})) return fail("Error in Hartree-Fock energy");
        double virial = 0.0;
        if (!zel::ReadNamedReal(line, 55, 13, virial)) return fail(CWfnLimits::kBadVirial);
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
