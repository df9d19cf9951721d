/*
 * Implements the molecule model's lifetime, loading and property selection. The first constructor
 * records the global option pointers, and each molecule then installs its own option records and
 * itself. The destructor restores those recorded pointers, but only where its own records are
 * still installed. Clear empties the lists with critical points deleted before atoms, resets
 * options and selections, and notifies the document and views only when asked. Loading creates the
 * atoms through CreateAtoms and sizes both property arrays from the wavefunction. The selection
 * flags drive PackSelectedValues and GetSelectedValueCount, which must agree on how many values
 * get packed.
 */
#include "analysis/Molecule.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "platform/core/Prompt.h"
#include "platform/core/TitleService.h"

CMolecule* g_pMolecule = nullptr;

namespace {

// The records the global option pointers held before any molecule installed its
// own: a destroyed molecule hands them back instead of leaving the pointers
// dangling. Captured by the first constructor, before it changes them.
struct BuiltinOptions {
    CLAOptions* la;
    CCritOptions* crit;
    CDEOptions* de;
};

const BuiltinOptions& Builtins() {
    // A function-local static is initialised once, at the first call, so it keeps the pointers as
    // they were before any molecule replaced them.
    static const BuiltinOptions builtins{g_pLAOptions, g_pCritOptions, g_pDEOptions};
    return builtins;
}

// Deletes from the head, each element out of the list before its destructor
// runs, so that destructors looking through the lists never meet a dying object.
template <class List> void DeleteAll(List& list) {
    // The element is moved out and popped before reset, so its destructor runs only after it has
    // left the list.
    while (!list.empty()) {
        auto element = std::move(list.front());
        list.pop_front();
        element.reset();
    }
}

} // namespace

CMolecule::CMolecule() {
    // Called only for its side effect: it must run before the assignments below, or the first
    // capture would record this molecule's own records.
    Builtins();
    std::fill(std::begin(m_bBasinSel), std::end(m_bBasinSel), 1);
    std::fill(std::begin(m_bSurfSel), std::end(m_bSurfSel), 1);
    g_pLAOptions = &m_LAOptions;
    g_pCritOptions = &m_CritOptions;
    g_pDEOptions = &m_DEOptions;
    g_pMolecule = this;
}

CMolecule::~CMolecule() {
    Clear(false);
    const BuiltinOptions& builtins = Builtins();
    // Only pointers still aimed at this molecule's records are handed back; a molecule constructed
    // later keeps the ones it installed.
    if (g_pLAOptions == &m_LAOptions) g_pLAOptions = builtins.la;
    if (g_pCritOptions == &m_CritOptions) g_pCritOptions = builtins.crit;
    if (g_pDEOptions == &m_DEOptions) g_pDEOptions = builtins.de;
    if (g_pMolecule == this) g_pMolecule = nullptr;
}

void CMolecule::Reset() {
    Clear(true);
}

void CMolecule::Clear(bool notify) {
    m_strJobTitle = kNoMolecule;
    if (notify && m_pDocument) m_pDocument->SetTitle(m_strJobTitle);

    // Swapping with an empty vector releases the storage as well as the values, unlike clear().
    std::vector<double>().swap(m_pValues);
    std::vector<double>().swap(m_pSelValues);
    m_Wavefunction.Clear();

    // Points before atoms: a point may refer to its atom while it is deleted.
    DeleteAll(m_CagePointList);
    DeleteAll(m_RingPointList);
    DeleteAll(m_BondPointList);
    DeleteAll(m_MaxPointList);
    DeleteAll(m_AtomList);
    DeleteAll(m_PlotList);

    m_pCurAtom = nullptr;
    m_pCurSurface = nullptr;
    m_pCurPlot = nullptr;
    m_pPointSnapshot.reset();
    // The control pane's entry would otherwise point into the emptied plot list.
    m_nPlotIndex = 0;
    CPlot::ResetPlotCounter();
    DeleteEnvelope();

    // NextObjectNumber pre-increments, so numbering restarts at 1.
    m_nLastNumber = 0;
    m_nField = 0;

    // The destructor passes false, because the document and views may already be gone.
    if (notify) {
        if (m_pRecordView) m_pRecordView->RefreshRecord(true);
        if (m_pControlView) m_pControlView->SetFieldIndex(0);
    }

    m_LAOptions.Reset();
    m_CritOptions.Reset();
    m_DEOptions.Reset();
    m_IntegOptions.Reset();
    m_SurfIntOptions.Reset();
    m_EnvMapOptions.Reset();

    std::fill(std::begin(m_bBasinSel), std::end(m_bBasinSel), 1);
    std::fill(std::begin(m_bSurfSel), std::end(m_bSurfSel), 1);
}

void CMolecule::SetCurrentAtom(CAtom* atom) {
    // An unchanged atom returns early, which skips recomputing its frame and repainting every
    // view.
    if (atom == m_pCurAtom) return;
    m_pCurAtom = atom;
    if (atom) atom->ComputeLocalFrame();
    if (m_pDocument) m_pDocument->UpdateAllViews();
}

CMolecule::CCritPointList* CMolecule::GetList(int type) {
    switch (type) {
    case -3:
        return &m_MaxPointList;
    case -1:
        return &m_BondPointList;
    case 1:
        return &m_RingPointList;
    case 3:
        return &m_CagePointList;
    default:
        return nullptr;
    }
}

const CMolecule::CCritPointList* CMolecule::GetList(int type) const {
    // Shares the switch of the non-const overload; the list is handed out only as const.
    return const_cast<CMolecule*>(this)->GetList(type);
}

CCritPoint* CMolecule::FindCritPointById(int number) const {
    // Object numbers start at 1, so 0 can never match and stands for no point.
    if (number == 0) return nullptr;
    for (int type : {3, 1, -1, -3}) {
        // These four signatures all have lists, so GetList never returns null in this loop.
        for (const auto& point : *GetList(type)) {
            if (point->GetNumber() == number) return point.get();
        }
    }
    return nullptr;
}

CAtom* CMolecule::FindNearestAtom(CVector point) const {
    // A best of -1 marks that no atom has been seen yet; the strict < keeps the first of equally
    // near atoms. Squared distances order atoms the same way distances do, so no sqrt is needed.
    double best = -1.0;
    CAtom* nearest = nullptr;
    for (const auto& atom : m_AtomList) {
        const CVector d = atom->GetPosition() - point;
        const double d2 = d * d;
        if (best < 0.0 || d2 < best) {
            best = d2;
            nearest = atom.get();
        }
    }
    return nearest;
}

// ---------------------------------------------------------------------------
// Loading

int CreateAtoms(CWavefunction& wavefunction, CMolecule& molecule, CMolecule::CAtomList& atoms) {
    // Every atom sizes its result arrays from the orbital count; a count the
    // orbital records do not back would size them (and the evaluation's writes)
    // wrongly.
    if (BasinPropertyCount(wavefunction) < 0) {
        wavefunction.m_strError = "Invalid number of MOs in wavefunction";
        return 0;
    }
    const int n = wavefunction.m_nNuclei;
    const CAtomData& nuclei = *wavefunction.m_pAtomData;
    // A negative nucleus count is treated as zero: no atoms are created and the call returns 1.
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (nuclei.m_labels.size() < count || nuclei.m_pPositions.size() < count ||
        nuclei.m_pCharges.size() < count) {
        wavefunction.m_strError = "Invalid number of centers in wavefunction";
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A bad_alloc from make_unique or push_back stops the loop; the atoms already appended
        // stay in the list.
        try {
            atoms.push_back(std::make_unique<CAtom>(molecule.NextObjectNumber(), nuclei.m_labels[i],
                                                    nuclei.m_pPositions[i], nuclei.m_pCharges[i], &molecule));
        } catch (const std::bad_alloc&) {
            wavefunction.m_strError = "Not enough memory for atom objects";
            return 0;
        }
    }
    return 1;
}

int CMolecule::LoadWavefunction(std::istream& in, const std::string& fileName) {
    // Short-circuit: atoms are created only after ReadWfn succeeds.
    if (!m_Wavefunction.ReadWfn(in) || !CreateAtoms(m_Wavefunction, *this, m_AtomList)) {
        std::string text = m_Wavefunction.m_strError;
        // For example, "Invalid number of centers in wavefunction (file water.wfn)".
        if (!fileName.empty()) text += " (file " + fileName + ")";
        zel::ShowMessageBox(text, zel::PromptButtons::OK);
        return 0;
    }
    m_strJobTitle = zel::AskJobTitle(m_Wavefunction.m_strTitle);
    if (m_pDocument) m_pDocument->SetModifiedFlag(true);

    // The count is non-negative here, because CreateAtoms returns 1 only after checking it.
    const std::size_t count = static_cast<std::size_t>(BasinPropertyCount(m_Wavefunction));
    m_pValues.assign(count, 0.0);
    m_pSelValues.assign(count, 0.0);
    return 1;
}

// ---------------------------------------------------------------------------
// Properties

std::string CMolecule::GetPropertyName(int index) const {
    return PropertyName(index < 0 ? m_nField : index);
}

int CMolecule::IsBasinPropertySelected(int i) const {
    return i >= 0 && i < kBasinProperties ? m_bBasinSel[i] : 0;
}

void CMolecule::SetBasinPropertySelected(int i, int value) {
    if (i >= 0 && i < kBasinProperties) m_bBasinSel[i] = value;
}

int CMolecule::IsSurfacePropertySelected(int i) const {
    return i >= 0 && i < kSurfaceProperties ? m_bSurfSel[i] : 0;
}

void CMolecule::SetSurfacePropertySelected(int i, int value) {
    if (i >= 0 && i < kSurfaceProperties) m_bSurfSel[i] = value;
}

double* CMolecule::GetSelectedValues(bool basin) {
    if (m_pValues.empty()) return nullptr;
    PackSelectedValues(m_pValues.data(), m_pSelValues.data(), basin);
    return m_pSelValues.data();
}

void CMolecule::PackSelectedValues(const double* values, double* packed, bool basin) const {
    // j is the next free slot in packed.
    std::size_t j = 0;
    if (basin) {
        // Runs of selected entries are copied whole: on every node of every
        // gradient path of a basin job, where all of them usually are.
        int i = 0;
        while (i < kBasinIntegrands) {
            if (!m_bBasinSel[i]) {
                ++i;
                continue;
            }
            // Extends the run over the following set flags. For example, with flags 1,1,0,1,1 on
            // the first five entries, [0,2) goes to packed[0..1] and [3,5) goes to packed[2..3].
            int end = i + 1;
            while (end < kBasinIntegrands && m_bBasinSel[end]) ++end;
            std::copy(values + i, values + end, packed + j);
            j += static_cast<std::size_t>(end - i);
            i = end;
        }
        // A single flag covers the whole orbital-pair block, which runs from kBasinIntegrands to
        // the end of the property array.
        if (m_bBasinSel[kBasinIntegrands] && m_pValues.size() > static_cast<std::size_t>(kBasinIntegrands))
            std::copy(values + kBasinIntegrands, values + m_pValues.size(), packed + j);
    } else {
        for (int i = 0; i < kSurfaceProperties; ++i) {
            if (m_bSurfSel[i]) packed[j++] = values[i];
        }
    }
}

int CMolecule::GetSelectedValueCount(bool basin) const {
    int count = 0;
    if (basin) {
        for (int i = 0; i < kBasinIntegrands; ++i)
            count += m_bBasinSel[i] ? 1 : 0;
        // This must count what PackSelectedValues copies. For example, with 2 orbitals there are
        // 47 + 3 = 50 entries, so the block flag adds 3.
        if (m_bBasinSel[kBasinIntegrands] && GetPropertyCount() > 0)
            count += GetPropertyCount() - kBasinIntegrands;
    } else {
        for (int i = 0; i < kSurfaceProperties; ++i)
            count += m_bSurfSel[i] ? 1 : 0;
    }
    return count;
}
