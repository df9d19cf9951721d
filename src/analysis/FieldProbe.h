#pragma once
// The molecule's current field at points, evaluated on an evaluator of one
// thread: what CMolecule::Evaluate gives, with the same results, but with
// scratch state of its own, so that several probes evaluate one molecule at
// once while nothing changes it (the lists, the selections, the field index).
// Read the results right after your own Evaluate.

#include <memory>
#include <vector>

#include "numerics/Tensor.h"
#include "numerics/Vector.h"
#include "wavefunction/EvalRequest.h"

class CAtom;
class CBondPoint;
class CEvaluator;
class CMolecule;

class CFieldProbe {
public:
    // On the evaluator of the calling thread, which must outlive the probe.
    CFieldProbe(CMolecule& molecule, CEvaluator& evaluator);
    // On an evaluator of its own (none when the wavefunction cannot be
    // evaluated: every Evaluate then fails).
    explicit CFieldProbe(CMolecule& molecule);
    ~CFieldProbe();
    CFieldProbe(const CFieldProbe&) = delete;
    CFieldProbe& operator=(const CFieldProbe&) = delete;

    // As CMolecule::Evaluate: |level| > 1 adds the gradient, |level| > 2
    // the Hessian (diagonalised), level > 0 the property array (the surface
    // layout when surface is given). 1, or 0 when the wavefunction fails.
    int Evaluate(CVector point, int level, const CAtom* atomA = nullptr, const CAtom* atomB = nullptr,
                 const CBondPoint* surface = nullptr, CVector* normal = nullptr,
                 const CVector* direction = nullptr);
    // Value, gradient and diagonalised Hessian, as CMolecule::EvaluateHessian.
    int EvaluateHessian(CVector point);
    // The density, with its gradient when asked, and L = -lap(rho)/4
    // (GetLaplacianTerm), whatever the molecule's field: what a gradient
    // path's volume element and a ray's steps need, without the property
    // array. 1, or 0 when the wavefunction fails.
    int EvaluateDensity(CVector point, bool gradient);
    double GetLaplacianTerm() const { return m_dLaplacianTerm; }

    CVector GetLastPoint() const { return m_point; }
    double GetLastValue() const { return m_dValue; }
    CVector GetGradient() const { return m_gradient; }
    const CTensor& GetHessianEigen() const { return m_hessian; }
    // The density alone (the MO values), whatever the molecule's field:
    // GetLastValue. 1, or 0 when the wavefunction fails.
    int EvaluateDensityValue(CVector point);
    // The density's stress tensor at the point (GetIntegrandStress), not
    // diagonalised. 1, or 0 when the wavefunction fails.
    int EvaluateStress(CVector point);
    // The stress tensor of the last EvaluateStress, or of the last
    // evaluation of the basin property array of an atom A at level 1 (not
    // diagonalised).
    const CTensor& GetIntegrandStress() const { return m_integrandStress; }
    // The property array of the last evaluation with a positive level.
    const double* GetValues() const { return m_values.data(); }
    // Its selected entries, packed as CMolecule::GetSelectedValues.
    const double* GetSelectedValues(bool basin = true);

private:
    // A request for the density at point, its value into GetLastValue;
    // the point is the probe's last.
    CEvalRequest DensityRequest(CVector point);

    CMolecule& m_molecule;
    std::unique_ptr<CEvaluator> m_own;
    CEvaluator* m_pEvaluator = nullptr;
    CVector m_point;
    double m_dValue = 0.0;
    double m_dLaplacianTerm = 0.0;
    CVector m_gradient;
    CTensor m_hessian, m_stress, m_integrandStress;
    CVector m_stressDivergence;
    std::vector<double> m_values;
    std::vector<double> m_selected;
};
