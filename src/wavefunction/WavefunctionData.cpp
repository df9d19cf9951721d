// The wavefunction's records, their construction from a *.wfn file and the
// wavefunction's part of the document stream.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "platform/core/FieldReader.h"
#include "wavefunction/Wavefunction.h"
#include "wavefunction/WfnLimits.h"

// Builds the wavefunction's three records (nuclei, orbitals, primitives), either from arrays a
// reader has filled or by loading them from an archive, and writes and reads them as the
// wavefunction's part of the document stream. Each record's Serialize takes its counts from the
// caller, because only the CWavefunction header holds them; the header goes first, then the atom,
// orbital and primitive records, and loading reads them in that order. Loading checks the counts
// against the bytes left before allocating anything, then checks indices, value bounds and that
// the stored derived arrays equal what derivation gives. Any load failure clears the wavefunction,
// sets m_strError and throws. The shared Derive helpers compute the derived arrays both at
// construction and in the load check, so the two agree.
ZEL_IMPLEMENT_SERIAL(CAtomData);
ZEL_IMPLEMENT_SERIAL(COrbitalData);
ZEL_IMPLEMENT_SERIAL(CPrimitiveData);
ZEL_IMPLEMENT_SERIAL(CWavefunction);

namespace {

using Cause = zel::CArchiveException::Cause;

// Messages for the CArchiveException thrown on load failures; kNoMemoryToLoad also becomes
// m_strError when an allocation fails.
constexpr const char* kNoMemoryToLoad = "Not enough memory to load file";
constexpr const char* kBadCounts = "Invalid wavefunction counts in file.";
constexpr const char* kBadLabels = "Wrong number of atom labels in file.";
constexpr const char* kBadCentre = "Invalid primitive center in file.";
constexpr const char* kBadType = "Invalid primitive type in file.";
constexpr const char* kBadTypeTable = "Invalid primitive type table in file.";

// Clamps a signed count to size_t so that zero or a negative count allocates nothing, e.g.
// Count(-3) is 0.
std::size_t Count(int n) {
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Storing more elements than an array holds would read past it; that is a
// programming error, not a property of any file.
template <class T> void Store(zel::CArchive& ar, const std::vector<T>& array, std::size_t count) {
    if (array.size() < count) throw std::logic_error("wavefunction record shorter than its count");
    // Only the first count elements go out; anything after them in a longer array is not written.
    for (std::size_t i = 0; i < count; ++i)
        ar << array[i];
}

template <class T> void Load(zel::CArchive& ar, std::vector<T>& array, std::size_t count) {
    // assign discards earlier contents, so a loaded array holds exactly count zero-initialised
    // elements before reading.
    array.assign(count, T{});
    for (std::size_t i = 0; i < count; ++i)
        ar >> array[i];
}

template <class T> void Transfer(zel::CArchive& ar, std::vector<T>& array, std::size_t count) {
    // One call serves both directions, so each record lists its arrays once, in the order the
    // stream holds them.
    if (ar.IsStoring())
        Store(ar, array, count);
    else
        Load(ar, array, count);
}

// The square roots of the occupations.
void DeriveSquareRoots(COrbitalData& data) {
    // Sized by the occupations, not by a count; fabs keeps the root real for a negative
    // occupation, e.g. -0.25 gives 0.5.
    data.m_pSqrtOccupations.resize(data.m_pOccupations.size());
    for (std::size_t k = 0; k < data.m_pOccupations.size(); ++k)
        data.m_pSqrtOccupations[k] = std::sqrt(std::fabs(data.m_pOccupations[k]));
}

// -2 alpha and its reciprocal from the exponents, the largest coefficient of
// each MO from the coefficients.
void DeriveFromExponents(CPrimitiveData& data, int nMOs) {
    const std::size_t mos = Count(nMOs);
    const std::size_t n = data.m_pExponents.size();
    data.m_pMinus2Alpha.resize(n);
    data.m_pInvMinus2Alpha.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        // An exponent of 2.5 gives -5.0 and -0.2; on load the exponents' bounds are checked before
        // this runs, so the reciprocal stays finite.
        data.m_pMinus2Alpha[p] = -2.0 * data.m_pExponents[p];
        data.m_pInvMinus2Alpha[p] = 1.0 / data.m_pMinus2Alpha[p];
    }
    // Coefficients are orbital-major: orbital k's n values start at k * n, which this size check
    // covers.
    if (data.m_pCoefficients.size() < mos * n) throw std::logic_error("coefficient record shorter than its count");
    data.m_pMaxCoefficient.assign(mos, 0.0);
    for (std::size_t k = 0; k < mos; ++k) {
        double largest = 0.0;
        for (std::size_t p = 0; p < n; ++p)
            largest = std::fmax(largest, std::fabs(data.m_pCoefficients[k * n + p]));
        data.m_pMaxCoefficient[k] = largest;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CAtomData

CAtomData::CAtomData(int n, const char* labelBlock, const double* x, const double* y, const double* z,
                     const double* charges) {
    const std::size_t count = Count(n);
    m_pPositions.resize(count);
    m_pCharges.resize(count);
    // Without labels the positions and charges stay default and m_labels empty, for loading to
    // fill; with labels, x, y, z and charges must each hold count values.
    if (labelBlock == nullptr || count == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        m_labels.push_back(
            zel::CArchive::DecodeUtf8OrCp1252(zel::Trim(std::string_view(labelBlock + 8 * i, 8))));
        m_pPositions[i] = CVector(x[i], y[i], z[i]);
        m_pCharges[i] = charges[i];
    }
}

void CAtomData::Serialize(zel::CArchive& ar, int nNuclei) {
    const std::size_t count = Count(nNuclei);
    if (ar.IsStoring()) {
        // Writes the labels' own count rather than nNuclei, so loading can compare it with the
        // header's.
        ar.WriteCount(m_labels.size());
        for (const std::string& label : m_labels)
            ar << label;
        if (m_pPositions.size() < count) throw std::logic_error("wavefunction record shorter than its count");
        for (std::size_t i = 0; i < count; ++i)
            ar << m_pPositions[i].x << m_pPositions[i].y << m_pPositions[i].z;
    } else {
        // A label count that differs from the header is refused before any label is read.
        if (ar.ReadCount() != count) throw zel::CArchiveException(Cause::BadCount, kBadLabels);
        m_labels.assign(count, std::string());
        for (std::string& label : m_labels)
            ar >> label;
        m_pPositions.assign(count, CVector());
        for (CVector& position : m_pPositions)
            ar >> position.x >> position.y >> position.z;
    }
    // Charges follow labels and positions in both directions.
    Transfer(ar, m_pCharges, count);
}

// ---------------------------------------------------------------------------
// COrbitalData

COrbitalData::COrbitalData(int nMOs, const double* energies, const double* occupations) {
    const std::size_t count = Count(nMOs);
    m_pEnergies.resize(count);
    m_pOccupations.resize(count);
    m_pSqrtOccupations.resize(count);
    // The arrays are already sized, so the loader's empty record has the lengths Serialize fills.
    if (energies == nullptr || occupations == nullptr) return;
    for (std::size_t k = 0; k < count; ++k) {
        m_pEnergies[k] = energies[k];
        m_pOccupations[k] = occupations[k];
    }
    // Roots come from the copied occupations, the same derivation CheckDerived repeats on load.
    DeriveSquareRoots(*this);
}

void COrbitalData::Serialize(zel::CArchive& ar, int nMOs) {
    const std::size_t count = Count(nMOs);
    Transfer(ar, m_pEnergies, count);
    Transfer(ar, m_pOccupations, count);
    // The roots are stored and loaded rather than rederived; CheckDerived compares them with fresh
    // ones.
    Transfer(ar, m_pSqrtOccupations, count);
}

// ---------------------------------------------------------------------------
// CPrimitiveData

// The factory's empty record keeps the historical table size.
CPrimitiveData::CPrimitiveData() : m_pTypeEnd(20, 0) {}

// The reader's arrays are rewritten in place during compaction, so they are non-const and hold
// scrambled contents afterwards.
CPrimitiveData::CPrimitiveData(int nMOs, int nPrimitives, int nTypes, double* exponents, double* coefficients,
                               int* centres, int* types)
    : m_nPrimitives(nPrimitives) {
    const std::size_t mos = Count(nMOs);
    const std::size_t prims = Count(nPrimitives);
    m_pMaxCoefficient.resize(mos);
    m_pMinus2Alpha.resize(prims);
    m_pInvMinus2Alpha.resize(prims);
    m_pCoefficients.resize(mos * prims);
    m_pExponents.resize(prims);
    m_pCentres.resize(prims);
    m_pTypeEnd.resize(Count(nTypes));
    m_pTypes.resize(prims);
    // With any array null the record keeps the declared sizes, zero-filled, for loading.
    if (exponents == nullptr || coefficients == nullptr || centres == nullptr || types == nullptr) return;

    // Compaction in place: a primitive that no orbital uses only costs time.
    // -0.0 compares equal to 0 and is dropped too.
    std::size_t kept = 0;
    // Primitive j is kept when any orbital has a non-zero coefficient for it; kept never exceeds
    // j, so copying forward only overwrites columns already read. Rows keep stride prims here.
    for (std::size_t j = 0; j < prims; ++j) {
        bool used = false;
        for (std::size_t k = 0; k < mos && !used; ++k)
            used = coefficients[k * prims + j] != 0.0;
        if (!used) continue;
        types[kept] = types[j];
        centres[kept] = centres[j];
        exponents[kept] = exponents[j];
        for (std::size_t k = 0; k < mos; ++k)
            coefficients[k * prims + kept] = coefficients[k * prims + j];
        ++kept;
    }
    const std::size_t n = kept;
    // The compacted count replaces the declared one; the reader copies it into the wavefunction.
    m_nPrimitives = static_cast<int>(n);
    // Arrays shrink to the kept count; the regrouping below overwrites their contents.
    if (n < prims) {
        m_pMinus2Alpha.assign(n, 0.0);
        m_pInvMinus2Alpha.assign(n, 0.0);
        m_pCoefficients.assign(mos * n, 0.0);
        m_pExponents.assign(n, 0.0);
        m_pCentres.assign(n, 0);
        m_pTypes.assign(n, 0);
        m_pMinus2Alpha.shrink_to_fit();
        m_pInvMinus2Alpha.shrink_to_fit();
        m_pCoefficients.shrink_to_fit();
        m_pExponents.shrink_to_fit();
        m_pCentres.shrink_to_fit();
        m_pTypes.shrink_to_fit();
    }

    // Stable regrouping by type lets the kernel evaluate each angular type in one run.
    std::size_t j = 0;
    // Types 2,1,2 with nTypes 3 give the order 1,2,2 (source positions 1,0,2) and m_pTypeEnd
    // 1,3,3, each entry the exclusive end of its type's run; a type outside 1..nTypes is never
    // copied.
    for (int t = 1; t <= nTypes; ++t) {
        for (std::size_t l = 0; l < n; ++l) {
            if (types[l] != t) continue;
            m_pExponents[j] = exponents[l];
            m_pCentres[j] = centres[l];
            m_pTypes[j] = types[l];
            for (std::size_t k = 0; k < mos; ++k)
                m_pCoefficients[k * n + j] = coefficients[k * prims + l];
            ++j;
        }
        m_pTypeEnd[static_cast<std::size_t>(t - 1)] = static_cast<int>(j);
    }
    // Derived after regrouping, so the derived arrays follow the new order.
    DeriveFromExponents(*this, nMOs);
}

void CPrimitiveData::Serialize(zel::CArchive& ar, int nMOs, int nPrimitives, int nTypes) {
    const std::size_t mos = Count(nMOs);
    const std::size_t prims = Count(nPrimitives);
    // Only loading adopts the caller's count; storing relies on it matching the record.
    if (ar.IsLoading()) m_nPrimitives = nPrimitives;
    Transfer(ar, m_pMaxCoefficient, mos);
    Transfer(ar, m_pMinus2Alpha, prims);
    Transfer(ar, m_pInvMinus2Alpha, prims);
    Transfer(ar, m_pCoefficients, mos * prims);
    Transfer(ar, m_pExponents, prims);
    Transfer(ar, m_pCentres, prims);
    Transfer(ar, m_pTypeEnd, Count(nTypes));
    Transfer(ar, m_pTypes, prims);
}

// ---------------------------------------------------------------------------
// CWavefunction

CWavefunction::CWavefunction() = default;

CWavefunction::~CWavefunction() {
    // The working memory is released along with the object.
    FreeWorkingMemory();
}

void CWavefunction::Clear() {
    m_strError.clear();
    m_strTitle.clear();
    m_nNuclei = 0;
    m_nMOs = 0;
    m_nPrimitives = 0;
    // The type count returns to kTypes, the only value CheckCounts accepts.
    m_nTypes = kTypes;
    m_nLastField = 0;
    m_bLastGradient = 0;
    m_bLastHessian = 0;
    m_bLastIntegrands = 0;
    m_bLastSurface = 0;
    m_bLastAtomA = 0;
    m_bCacheValid = false;
    FreeWorkingMemory();
    m_pOrbitalData.reset();
    m_pPrimitiveData.reset();
    m_pAtomData.reset();
}

namespace {

// Refuses counts that the rest of the stream cannot hold before anything is
// allocated for them, so a damaged file cannot ask for gigabytes.
void CheckCounts(const zel::CArchive& ar, int nNuclei, int nMOs, int nPrimitives, int nTypes) {
    // All-zero counts mean an empty wavefunction with no records after the header.
    if (nTypes != CWavefunction::kTypes) throw zel::CArchiveException(Cause::BadCount, kBadCounts);
    if (nNuclei == 0 && nMOs == 0 && nPrimitives == 0) return;
    // Otherwise all three must be positive; a mix with zeros is refused.
    if (nNuclei <= 0 || nMOs <= 0 || nPrimitives <= 0)
        throw zel::CArchiveException(Cause::BadCount, kBadCounts);
    // Widened to 64 bits so that products such as m * p cannot overflow.
    const std::uint64_t n = static_cast<std::uint64_t>(nNuclei);
    const std::uint64_t m = static_cast<std::uint64_t>(nMOs);
    const std::uint64_t p = static_cast<std::uint64_t>(nPrimitives);
    // The kernel indexes coefficients with int.
    if (m * p > static_cast<std::uint64_t>(INT_MAX))
        throw zel::CArchiveException(Cause::BadCount, kBadCounts);
    // Smallest possible size of the records' part: a label takes at least its
    // length byte, the label list its 2-byte count.
    const std::uint64_t minimum = 2 + n * (1 + 3 * 8 + 8) + m * 4 * 8 + p * (3 * 8 + 4 + 4) + 8 * m * p +
                                  4 * static_cast<std::uint64_t>(nTypes);
    // Per nucleus a label byte, three coordinates and a charge; per orbital four doubles; per
    // primitive three doubles and two ints; then the coefficients and the type table. With n = m =
    // p = 1 that is 107 bytes plus 4 per type.
    if (minimum > ar.Remaining()) throw zel::CArchiveException(Cause::BadCount, kBadCounts);
}

// The kernel trusts centres, types and the type-end table as indices.
void CheckPrimitives(const CPrimitiveData& data, int nNuclei, int nPrimitives, int nTypes) {
    const std::size_t prims = Count(nPrimitives);
    for (std::size_t p = 0; p < prims; ++p) {
        // Centres are 1-based nucleus numbers and types 1-based type numbers.
        if (data.m_pCentres[p] < 1 || data.m_pCentres[p] > nNuclei)
            throw zel::CArchiveException(Cause::BadIndex, kBadCentre);
        if (data.m_pTypes[p] < 1 || data.m_pTypes[p] > nTypes)
            throw zel::CArchiveException(Cause::BadIndex, kBadType);
    }
    // The table must never decrease and must stay within nPrimitives, and each run may hold only
    // its own type; types 1,2,2 need the table 1,3,3 and so on.
    int begin = 0;
    for (int t = 1; t <= nTypes; ++t) {
        const int end = data.m_pTypeEnd[static_cast<std::size_t>(t - 1)];
        if (end < begin || end > nPrimitives) throw zel::CArchiveException(Cause::BadIndex, kBadTypeTable);
        for (int p = begin; p < end; ++p)
            if (data.m_pTypes[static_cast<std::size_t>(p)] != t)
                throw zel::CArchiveException(Cause::BadIndex, kBadTypeTable);
        begin = end;
    }
    // The last end must reach the count, so no primitive lies beyond the final run.
    if (begin != nPrimitives) throw zel::CArchiveException(Cause::BadIndex, kBadTypeTable);
}

} // namespace

const char* CheckWavefunctionValues(const CWavefunction& w) {
    using L = CWfnLimits;
    // Without records there is nothing to check.
    if (!w.IsLoaded()) return nullptr;
    const CAtomData& nuclei = *w.m_pAtomData;
    for (std::size_t i = 0; i < nuclei.m_pPositions.size(); ++i) {
        const CVector& r = nuclei.m_pPositions[i];
        if (!L::IsCoordinate(r.x)) return L::kBadX;
        if (!L::IsCoordinate(r.y)) return L::kBadY;
        if (!L::IsCoordinate(r.z)) return L::kBadZ;
        // A charge is checked only where the charge array reaches index i.
        if (i < nuclei.m_pCharges.size() && !L::IsCharge(nuclei.m_pCharges[i])) return L::kBadCharge;
    }
    const CPrimitiveData& primitives = *w.m_pPrimitiveData;
    if (!std::all_of(primitives.m_pExponents.begin(), primitives.m_pExponents.end(), L::IsExponent))
        return L::kBadExponent;
    const COrbitalData& orbitals = *w.m_pOrbitalData;
    const std::size_t prims = primitives.m_pExponents.size();
    for (std::size_t k = 0; k < orbitals.m_pOccupations.size(); ++k) {
        if (!L::IsOccupation(orbitals.m_pOccupations[k])) return L::kBadOccupation;
        if (k < orbitals.m_pEnergies.size() && !L::IsOrbitalEnergy(orbitals.m_pEnergies[k])) return L::kBadEnergy;
        // Both bounds are clamped to the coefficient array, so orbital k's row is checked only as
        // far as it exists.
        const std::size_t begin = std::min(k * prims, primitives.m_pCoefficients.size());
        const std::size_t end = std::min(begin + prims, primitives.m_pCoefficients.size());
        if (!std::all_of(primitives.m_pCoefficients.begin() + static_cast<std::ptrdiff_t>(begin),
                         primitives.m_pCoefficients.begin() + static_cast<std::ptrdiff_t>(end), L::IsCoefficient))
            return L::kBadCoefficient;
    }
    // The virial is checked even without orbitals; zero is refused by IsVirial.
    if (!L::IsVirial(w.m_dVirial)) return L::kBadVirial;
    return nullptr;
}

namespace {

// The numbers stored beside what they derive from must be what it gives, as
// the records derive them: a root of an occupation that is not, say, means
// that one of the two was damaged. The reader's message for the field they
// derive from.
const char* CheckDerived(const CWavefunction& w) {
    using L = CWfnLimits;
    // Recomputes into fresh records, leaving the loaded arrays untouched.
    COrbitalData orbitals;
    orbitals.m_pOccupations = w.m_pOrbitalData->m_pOccupations;
    DeriveSquareRoots(orbitals);
    // Exact vector equality: the same helper on the same inputs gives identical doubles, so any
    // difference means damaged data.
    if (orbitals.m_pSqrtOccupations != w.m_pOrbitalData->m_pSqrtOccupations) return L::kBadOccupation;
    const CPrimitiveData& stored = *w.m_pPrimitiveData;
    CPrimitiveData derived;
    derived.m_pExponents = stored.m_pExponents;
    derived.m_pCoefficients = stored.m_pCoefficients;
    DeriveFromExponents(derived, w.m_nMOs);
    if (derived.m_pMinus2Alpha != stored.m_pMinus2Alpha || derived.m_pInvMinus2Alpha != stored.m_pInvMinus2Alpha)
        return L::kBadExponent;
    if (derived.m_pMaxCoefficient != stored.m_pMaxCoefficient) return L::kBadCoefficient;
    return nullptr;
}

} // namespace

void CWavefunction::Serialize(zel::CArchive& ar) {
    // Cleared in both directions, so a stale message never outlives a call.
    m_strError.clear();
    if (ar.IsStoring()) {
        // Records go out only as a complete set with positive counts, the only
        // form loading reads back; anything else is stored as empty.
        const bool complete = IsLoaded() && m_nNuclei > 0 && m_nMOs > 0 && m_nPrimitives > 0;
        // An incomplete wavefunction still writes its title, type count and virial with zero
        // counts, which CheckCounts reads back as empty.
        ar << m_strTitle << (complete ? m_nNuclei : 0) << (complete ? m_nMOs : 0)
           << (complete ? m_nPrimitives : 0) << m_nTypes << m_dVirial;
        if (!complete) return;
        m_pAtomData->Serialize(ar, m_nNuclei);
        m_pOrbitalData->Serialize(ar, m_nMOs);
        m_pPrimitiveData->Serialize(ar, m_nMOs, m_nPrimitives, m_nTypes);
        return;
    }

    // Clearing first means nothing from an earlier load survives a failure.
    Clear();
    try {
        ar >> m_strTitle >> m_nNuclei >> m_nMOs >> m_nPrimitives >> m_nTypes >> m_dVirial;
        // Counts are checked before any record is allocated from them.
        CheckCounts(ar, m_nNuclei, m_nMOs, m_nPrimitives, m_nTypes);
        // CheckCounts passed, so all three counts are zero here; only the title and virial remain.
        if (m_nNuclei == 0) return;

        // Null arrays give empty records of the right sizes for the Serialize calls below.
        m_pAtomData = std::make_unique<CAtomData>(m_nNuclei, nullptr, nullptr, nullptr, nullptr, nullptr);
        m_pOrbitalData = std::make_unique<COrbitalData>(m_nMOs, nullptr, nullptr);
        m_pPrimitiveData = std::make_unique<CPrimitiveData>(m_nMOs, m_nPrimitives, m_nTypes, nullptr, nullptr,
                                                            nullptr, nullptr);
        // Working memory is allocated before the records are read, so a shortage fails before the
        // reading starts.
        if (!AllocWorkingMemory(m_nNuclei, m_nMOs, m_nPrimitives))
            throw zel::CArchiveException(Cause::BadCount, kNoMemoryToLoad);

        m_pAtomData->Serialize(ar, m_nNuclei);
        m_pOrbitalData->Serialize(ar, m_nMOs);
        m_pPrimitiveData->Serialize(ar, m_nMOs, m_nPrimitives, m_nTypes);
        // Indices first, then bounds, then derived values: CheckDerived divides by exponents that
        // CheckWavefunctionValues has already bounded.
        CheckPrimitives(*m_pPrimitiveData, m_nNuclei, m_nPrimitives, m_nTypes);
        // The numbers a *.wfn file may hold, with the reader's messages.
        if (const char* bad = CheckWavefunctionValues(*this)) throw zel::CArchiveException(Cause::BadValue, bad);
        if (const char* bad = CheckDerived(*this)) throw zel::CArchiveException(Cause::BadValue, bad);
    } catch (const zel::CArchiveException& e) {
        Clear();
        // Set after Clear, which empties m_strError.
        m_strError = e.what();
        throw;
    } catch (const std::bad_alloc&) {
        Clear();
        m_strError = kNoMemoryToLoad;
        // An allocation failure reaches callers as the same archive exception type, with the same
        // message.
        throw zel::CArchiveException(Cause::BadCount, kNoMemoryToLoad);
    }
}
