/*
 * Evaluates the molecule's current field at single points by filling a CEvalRequest whose output
 * pointers lead into the probe's own members, so each result is read back through the getters
 * after the call. Both constructors size the property array and the selection buffer to the
 * molecule's property count. The one-argument constructor builds and owns an evaluator only when
 * the wavefunction is loaded and prepares for evaluation; otherwise every evaluation returns 0.
 * Evaluate picks what to request from its level, while the density helpers share DensityRequest,
 * which fixes field 0 and records the point.
 */
#include "analysis/FieldProbe.h"

#include <cstdlib>

#include "analysis/Molecule.h"
#include "wavefunction/Evaluator.h"

// The evaluator is borrowed here: m_own stays empty, so destroying the probe leaves the evaluator
// alone.
CFieldProbe::CFieldProbe(CMolecule& molecule, CEvaluator& evaluator)
    : m_molecule(molecule), m_pEvaluator(&evaluator) {
    m_values.assign(static_cast<std::size_t>(molecule.GetPropertyCount()), 0.0);
    // Same size as m_values so that GetSelectedValues can pack into it; both are empty when the
    // molecule has no properties.
    m_selected = m_values;
}

CFieldProbe::CFieldProbe(CMolecule& molecule) : m_molecule(molecule) {
    m_values.assign(static_cast<std::size_t>(molecule.GetPropertyCount()), 0.0);
    m_selected = m_values;
    CWavefunction& w = *molecule.GetWavefunction();
    if (w.IsLoaded() && w.PrepareEvaluation()) {
        m_own = std::make_unique<CEvaluator>(w);
        m_pEvaluator = m_own.get();
    }
}

CFieldProbe::~CFieldProbe() = default;

int CFieldProbe::Evaluate(CVector point, int level, const CAtom* atomA, const CAtom* atomB,
                          const CBondPoint* surface, CVector* normal, const CVector* direction) {
    m_point = point;
    // m_point is set before the early return, so GetLastPoint gives this point even after a
    // failure. An empty property array makes this method return 0, while the other evaluations do
    // not check it.
    if (!m_pEvaluator || m_values.empty()) return 0;
    // A negative level requests by magnitude but never the property array: level -3 gives value,
    // gradient, Hessian and stress without integrands.
    const int magnitude = std::abs(level);
    CEvalRequest request;
    request.fieldIndex = m_molecule.GetFieldIndex();
    request.point = point;
    request.value = &m_dValue;
    if (magnitude > 1) request.gradient = &m_gradient;
    if (magnitude > 2) {
        request.hessian = &m_hessian;
        request.stress = &m_stress;
        request.stressDivergence = &m_stressDivergence;
    }
    if (level > 0) request.integrands = m_values.data();
    // Only at level 1 or 2 with atom A and no surface does the stress go to m_integrandStress,
    // left undiagonalised for GetIntegrandStress; at |level| > 2 it goes to m_stress instead.
    if (level > 0 && magnitude <= 2 && atomA && !surface) request.stress = &m_integrandStress;
    request.atomA = atomA;
    request.atomB = atomB;
    request.surface = surface;
    request.normal = normal;
    request.direction = direction;
    const int result = m_pEvaluator->Evaluate(request);
    // On failure the Hessian and stress are not diagonalised.
    if (result && magnitude > 2) {
        m_hessian.Diagonalize();
        m_stress.Diagonalize();
    }
    return result;
}

int CFieldProbe::EvaluateHessian(CVector point) {
    m_point = point;
    if (!m_pEvaluator) return 0;
    CEvalRequest request;
    request.fieldIndex = m_molecule.GetFieldIndex();
    request.point = point;
    request.value = &m_dValue;
    request.gradient = &m_gradient;
    request.hessian = &m_hessian;
    const int result = m_pEvaluator->Evaluate(request);
    if (result) m_hessian.Diagonalize();
    return result;
}

CEvalRequest CFieldProbe::DensityRequest(CVector point) {
    m_point = point;
    CEvalRequest request;
    request.fieldIndex = 0;
    request.point = point;
    request.value = &m_dValue;
    return request;
}

int CFieldProbe::EvaluateDensity(CVector point, bool gradient) {
    CEvalRequest request = DensityRequest(point);
    if (!m_pEvaluator) return 0;
    request.laplacianTerm = &m_dLaplacianTerm;
    if (gradient) request.gradient = &m_gradient;
    return m_pEvaluator->Evaluate(request);
}

int CFieldProbe::EvaluateDensityValue(CVector point) {
    CEvalRequest request = DensityRequest(point);
    return m_pEvaluator ? m_pEvaluator->Evaluate(request) : 0;
}

int CFieldProbe::EvaluateStress(CVector point) {
    CEvalRequest request = DensityRequest(point);
    if (!m_pEvaluator) return 0;
    // Gradient and Hessian are local, requested along with the stress, so m_gradient and m_hessian
    // keep the results of earlier calls.
    CVector gradient;
    CTensor hessian;
    request.gradient = &gradient;
    request.hessian = &hessian;
    request.stress = &m_integrandStress;
    return m_pEvaluator->Evaluate(request);
}

const double* CFieldProbe::GetSelectedValues(bool basin) {
    // With no properties nothing is packed, and the pointer returned is that of an empty vector.
    if (!m_values.empty()) m_molecule.PackSelectedValues(m_values.data(), m_selected.data(), basin);
    return m_selected.data();
}
