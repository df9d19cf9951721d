// Text records of the critical points, of a bond point's interatomic surface
// and of all critical points of the current field.

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/GradPath.h"
#include "analysis/Molecule.h"
#include "platform/core/Format.h"
#include "platform/core/TextRecord.h"

namespace {

// Six spaces, put in front of the settings lines of the surface record and of each result item in
// the dialog list.
constexpr const char* kIndent = "      ";
constexpr const char* kNoSurfaceResults = "Surface integration results not yet available!";
// The record size as an int, so that loops over the surface property indices 0 to 24 use int
// counters.
constexpr int kSurfaceResults = static_cast<int>(CSurfaceRecord::kResults);
// Offset added to a surface property index to get its name from GetPropertyName: property 3 is
// named by index 103.
constexpr int kSurfacePropertyBase = 100;

// Three numbers in exponent form, 16 wide each, after a ten-space indent; used for eigenvalues,
// eigenvector rows and divergence components.
std::string Triple(double a, double b, double c) {
    return zel::Sprintf("          %16.8le %16.8le %16.8le", a, b, c);
}

// Line k holds component k of the three eigenvectors: each column is one.
void AddEigenvectors(zel::CTextRecord& lines, const CMatrix& v) {
    const CVector& e1 = v.Column(0);
    const CVector& e2 = v.Column(1);
    const CVector& e3 = v.Column(2);
    lines.Add(Triple(e1.x, e2.x, e3.x));
    lines.Add(Triple(e1.y, e2.y, e3.y));
    lines.Add(Triple(e1.z, e2.z, e3.z));
}

// lambda1 / lambda2 - 1 as the record prints it. A zero second eigenvalue
// has no finite ratio (0/0 included): it is always reported as infinite
// rather than as whatever sign or nan the division happens to give; a ratio
// that overflows (a subnormal second eigenvalue far out in the tails) is
// reported as infinite with its sign. Both are written as words, as the
// number format writes infinity, so that a non-finite number printed by
// accident (NaN eigenvalues) stays the only one the record checks see.
std::string Ellipticity(double lambda1, double lambda2) {
    // Example: lambda1 = -0.3 and lambda2 = -0.2 give 0.5, printed as a number; lambda2 = 0 gives
    // "inf" whatever lambda1 is, 0 included.
    const double ratio = lambda2 == 0.0 ? std::numeric_limits<double>::infinity() : lambda1 / lambda2 - 1.0;
    if (std::isinf(ratio)) return zel::Sprintf("%16s", ratio > 0.0 ? "inf" : "-inf");
    return zel::Sprintf("%16.8le", ratio);
}

// Heading with the kind and the field name, the atom line for a maximum, the shared body, then one
// blank closing line. It returns all lines added, the body's included. Without a molecule the
// field name is empty and the body adds nothing, so only the heading and the blank line appear.
int WritePoint(const CCritPoint& point, const char* kind, zel::CTextRecord& lines, const CAtom* atom) {
    const std::size_t before = lines.Size();
    const CMolecule* molecule = point.GetMolecule();
    const std::string field = molecule ? molecule->GetPropertyName(point.GetFieldIndex()) : std::string();
    lines.Add(std::string(kind) + " critical point of " + field + ": ");
    if (atom) lines.Add(std::string(kIndent) + "Corresponding atom: " + atom->GetLabel());
    // The qualified call writes the base body directly; a virtual call here would come back to the
    // caller's override and recurse without end.
    point.CCritPoint::WriteReport(lines);
    lines.Add(" ");
    return static_cast<int>(lines.Size() - before);
}

// The surface results by property index: the selected properties take the
// packed results in order, the others 0.
std::vector<double> UnpackSurfaceResults(const CMolecule& molecule, const CSurfaceRecord& record) {
    // Example: with only properties 0, 4 and 24 selected, Results[0], [1] and [2] go to v[0], v[4]
    // and v[24]. A Results array shorter than the selection, such as the empty one of a bond point
    // that was default-constructed and not loaded, leaves the rest at 0.
    std::vector<double> v(kSurfaceResults, 0.0);
    std::size_t next = 0;
    for (int i = 0; i < kSurfaceResults; ++i) {
        if (!molecule.IsSurfacePropertySelected(i)) continue;
        v[static_cast<std::size_t>(i)] = next < record.Results.size() ? record.Results[next] : 0.0;
        ++next;
    }
    return v;
}

// The settings lines of the surface record, without their indent.
std::vector<std::string> SurfaceSettings(const CSurfaceRecord& s) {
    // Shared by the text record and the dialog list, in this order; the dialog adds the CPU time
    // line after the last entry.
    return {
        "Properties integrated over interatomic surface",
        "Circle radius around bond critical point: " + zel::Sprintf("%lf", s.CircleRadius),
        "Natural coordinate integration along gradient paths till s = " + zel::Sprintf("%1.0lf", s.StopS),
        "Used absolute tolerance per integration step: " + zel::Sprintf("%le", s.AbsAccuracy),
        "Used relative tolerance per integration step: " + zel::Sprintf("%le", s.RelAccuracy),
        "Integration borders in Phi-coordinate: " + zel::Sprintf("%lf  to  %lf", s.PhiFrom, s.PhiTo),
        "Used symmetry factor: " + zel::Sprintf("%lf", s.SymmetryFactor),
        "Number of wavefunction evaluations needed: " + zel::Sprintf("%d", s.Evaluations),
    };
}

} // namespace

int CCritPoint::WriteReport(zel::CTextRecord& lines) const {
    if (!m_pMolecule) return 0;
    CMolecule& molecule = *m_pMolecule;
    const std::size_t before = lines.Size();
    // The name the molecule gives for index -1 heads the Hessian and stress sections and labels
    // the gradient when the current field is not 0.
    const std::string name = molecule.GetPropertyName(-1);
    const CVector& p = m_Position;

    lines.Add(" ");
    lines.Add(zel::Sprintf("      Coordinates:(%12.8lf, %12.8lf, %12.8lf)", p.x, p.y, p.z));
    lines.Add(" ");
    lines.Add("      Vectors and Distances from Nuclei to Critical Point");
    lines.Add("      Nucleus       X             Y             Z            Dist");
    lines.Add(" ");
    // One line per nucleus of the wavefunction's atom data, as the vector from nucleus to point
    // and its length. A nucleus without a label prints an empty one. With no atom data, only the
    // table heading is written.
    if (const CAtomData* nuclei = molecule.GetWavefunction()->m_pAtomData.get()) {
        for (std::size_t i = 0; i < nuclei->m_pPositions.size(); ++i) {
            const CVector d = p - nuclei->m_pPositions[i];
            const std::string label = i < nuclei->m_labels.size() ? nuclei->m_labels[i] : std::string();
            lines.Add(zel::Sprintf("      %s  %12.8lf  %12.8lf  %12.8lf  %12.8lf", label.c_str(), d.x, d.y, d.z,
                                   std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)));
        }
    }
    lines.Add(" ");

    // Without the eigen-systems the rest has nothing to show: it ends here as
    // for a failed evaluation.
    const bool field0 = molecule.GetFieldIndex() == 0;
    // The level-3 evaluation at the point replaces the molecule's last one. When it fails, the
    // record ends after the distance table, and those lines still count.
    if (!molecule.Evaluate(p, 3)) return static_cast<int>(lines.Size() - before);
    const CTensor hessian = molecule.GetHessianEigen();
    const CTensor stress = molecule.GetStressEigen();
    // The stress eigen-system is required only when its section will be printed, that is, for
    // field 0.
    if (!hessian.HasEigenData() || (field0 && !stress.HasEigenData()))
        return static_cast<int>(lines.Size() - before);

    const CVector& l = *hessian.GetEigenvalues();
    lines.Add("      Eigenvalues of the Hessian of " + name + ":");
    lines.Add(Triple(l.x, l.y, l.z));
    lines.Add(" ");
    lines.Add("      Ellipticity:   " + Ellipticity(l.x, l.y));
    lines.Add(" ");
    lines.Add("      Eigenvectors of Hessian matrix:");
    AddEigenvectors(lines, *hessian.GetEigenvectors());
    lines.Add(" ");

    if (field0) {
        const CVector& s = *stress.GetEigenvalues();
        const CVector div = molecule.GetStressDivergence();
        lines.Add("      Eigenvalues of the Stress Tensor of " + name + ":");
        lines.Add(Triple(s.x, s.y, s.z));
        lines.Add(" ");
        lines.Add(zel::Sprintf("      Trace of the Stress Tensor:   %16.8le", s.x + s.y + s.z));
        lines.Add(" ");
        lines.Add("      Eigenvectors of Stress Tensor:");
        AddEigenvectors(lines, *stress.GetEigenvectors());
        lines.Add(" ");
        lines.Add("      Components of the Divergence of the Stress Tensor:");
        lines.Add(Triple(div.x, div.y, div.z));
        lines.Add(" ");
        lines.Add(zel::Sprintf("      Magnitude of the Divergence of the Stress Tensor:   %16.8le",
                               std::sqrt(div.x * div.x + div.y * div.y + div.z * div.z)));
        lines.Add(" ");
    }

    const double* values = molecule.GetValues();
    const int count = molecule.GetPropertyCount();
    // Reads the evaluated values and gives 0 when there are no values or the index is beyond the
    // property count.
    auto value = [values, count](int i) { return values && i < count ? values[i] : 0.0; };
    const CVector g = molecule.GetGradient();
    // The gradient lines name the density for field 0 and the current property otherwise.
    const std::string f = field0 ? std::string("Rho(r)") : name;

    lines.Add("      VALUES");
    lines.Add(" ");
    lines.Add(zel::Sprintf("      Rho(r)                %16.8le", value(0)));
    lines.Add("      |GRAD(" + f + ")|        " +
              zel::Sprintf("%16.8le", std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z)));
    lines.Add("      GRAD(" + f + ") x        " + zel::Sprintf("%16.8le", g.x));
    lines.Add("      GRAD(" + f + ") y        " + zel::Sprintf("%16.8le", g.y));
    lines.Add("      GRAD(" + f + ") z        " + zel::Sprintf("%16.8le", g.z));
    lines.Add(zel::Sprintf("      (-1/4)Del**2(Rho(r))  %16.8le", value(1)));
    lines.Add(zel::Sprintf("      G(r)                  %16.8le", value(2)));
    lines.Add(zel::Sprintf("      K(r)                  %16.8le", value(3)));
    // Derived, not read: with K = 0.5 and G = 0.3 the record shows L = 0.2.
    lines.Add(zel::Sprintf("      L(r)                  %16.8le", value(3) - value(2)));
    lines.Add(zel::Sprintf("      V(r)                  %16.8le", value(4)));
    return static_cast<int>(lines.Size() - before);
}

int CMaxPoint::WriteReport(zel::CTextRecord& lines) const {
    return WritePoint(*this, "(3, -3)", lines, m_pAtom);
}

int CBondPoint::WriteReport(zel::CTextRecord& lines) const {
    return WritePoint(*this, "(3, -1)", lines, nullptr);
}

int CRingPoint::WriteReport(zel::CTextRecord& lines) const {
    return WritePoint(*this, "(3, +1)", lines, nullptr);
}

int CCagePoint::WriteReport(zel::CTextRecord& lines) const {
    return WritePoint(*this, "(3, +3)", lines, nullptr);
}

int CBondPoint::WriteSurfaceReport(zel::CTextRecord& lines) const {
    if (!m_pMolecule) return 0;
    const CMolecule& molecule = *m_pMolecule;

    // The atoms at the upper ends of the first two field-0 bond paths, in the
    // order a reopened document has them: the surface results of atom A
    // stay those of the same atom.
    const CAtom* atoms[2] = {nullptr, nullptr};
    int found = 0;
    // Walks the ascending paths in document order. Paths of other fields and paths with no upper
    // end are skipped. A path ending at anything but a maximum still takes a slot, as null.
    for (const CGradPath* path : molecule.OrderedPathList(*this, true)) {
        if (found == 2) break;
        if (!path || path->GetFieldIndex() != 0 || !path->GetEndPoint()) continue;
        const CCritPoint* end = path->GetEndPoint();
        atoms[found++] = end->GetType() == -3 ? static_cast<const CMaxPoint*>(end)->GetAtom() : nullptr;
    }
    // One unknown atom is enough for nothing to be added, not even the heading.
    if (!atoms[0] || !atoms[1]) return 0;
    const std::string a = atoms[0]->GetLabel();
    const std::string b = atoms[1]->GetLabel();

    const std::size_t before = lines.Size();
    lines.Add("Results for interatomic surface between " + a + " and " + b);
    lines.Add(" ");
    // Written as a negated comparison so that a NaN radius also counts as absent.
    if (!(m_Surface.CircleRadius > 0.0)) {
        lines.Add(kNoSurfaceResults);
        lines.Add(" ");
        return static_cast<int>(lines.Size() - before);
    }

    // The settings; unlike the dialog list, the record leaves out the CPU time.
    for (const std::string& setting : SurfaceSettings(m_Surface))
        lines.Add(kIndent + setting);
    lines.Add(" ");
    lines.Add("      Integration results and integrated functions:");

    const std::vector<double> v = UnpackSurfaceResults(molecule, m_Surface);
    auto on = [&molecule](int i) { return molecule.IsSurfacePropertySelected(i) != 0; };
    auto at = [&v](int i) { return v[static_cast<std::size_t>(i)]; };
    // Prints a property only when it is selected; the unpacked vector holds its value by property
    // index.
    auto line = [&](int i, const char* format) {
        if (on(i)) lines.Add(zel::Sprintf(format, at(i)));
    };

    // The surface area, property 24, is printed first, ahead of properties 0 to 4.
    line(24, "      Total surface area integrated (0.001 au)              %10.6lf");
    line(0, "      RHO, Electron density                                 %10.6lf");
    line(1, "      KEG, Lagrangian kinetic energy                        %10.6lf");
    line(2, "      KEK, Hamiltonian kinetic energy                       %10.6lf");
    line(3, "      L,   Laplacian                                        %10.6lf");
    line(4, "      GRN, Gradient of Rho * surface normal                 %10.6lf");
    lines.Add("      ");

    // Four consecutive properties form one block, whose heading appears only if any of them is
    // selected: 5 to 8 for atom A, 9 to 12 for atom B, 13 to 16 for the total.
    auto block = [&](const std::string& heading, int first) {
        if (!on(first) && !on(first + 1) && !on(first + 2) && !on(first + 3)) return;
        lines.Add(heading);
        line(first, "      n = -1        %18.6lf");
        line(first + 1, "      n =  0        %18.6lf");
        line(first + 2, "      n =  1        %18.6lf");
        line(first + 3, "      n =  2        %18.6lf");
        lines.Add("      ");
    };
    block("      Hypervirial Gradient Function, Atom: " + a, 5);
    block("      Hypervirial Gradient Function, Atom: " + b, 9);
    block("      Hypervirial Gradient Function, Total", 13);

    // Properties 17 and 18 are written directly rather than through line, because their format
    // also takes the atom label.
    if (on(17))
        lines.Add(zel::Sprintf("      Virial of force exerted on surface of %s          %10.6lf", a.c_str(), at(17)));
    if (on(18))
        lines.Add(zel::Sprintf("      Virial of force exerted on surface of %s          %10.6lf", b.c_str(), at(18)));
    line(19, "      Total virial of force exerted on surface              %10.6lf");
    lines.Add("      ");

    // Components 20 to 22 are printed together when any one is selected; an unselected one shows
    // the 0 left by unpacking.
    if (on(20) || on(21) || on(22)) {
        lines.Add(zel::Sprintf("      Total force exerted on electrons of atom %s", a.c_str()));
        lines.Add(zel::Sprintf("            (%8.6lf, %8.6lf, %8.6lf)", at(20), at(21), at(22)));
        lines.Add("      ");
    }
    if (on(23))
        lines.Add(zel::Sprintf("      Gradient of force exerted on electrons of atom %s %10.6lf", a.c_str(), at(23)));
    lines.Add(" ");
    return static_cast<int>(lines.Size() - before);
}

void CBondPoint::ShowSurfaceResults(std::vector<std::string>& items) const {
    // Emptied first, so that nothing from an earlier result list survives either branch.
    items.clear();
    if (!(m_Surface.CircleRadius > 0.0)) {
        items.emplace_back(kNoSurfaceResults);
        return;
    }
    items = SurfaceSettings(m_Surface);
    items.push_back("CPU time needed for integration (machine dependent): " +
                    zel::Sprintf("%0.1lf seconds", m_Surface.CPUTime));
    items.emplace_back(" ");
    items.emplace_back("Integration results and integrated functions:");
    // Without a molecule the selection is unknown, so only the settings and headings are listed.
    if (m_pMolecule) {
        std::size_t next = 0;
        // Runs the same packing walk as UnpackSurfaceResults, but labels each selected value with
        // its property name instead of placing it by index.
        for (int i = 0; i < kSurfaceResults; ++i) {
            if (!m_pMolecule->IsSurfacePropertySelected(i)) continue;
            const double r = next < m_Surface.Results.size() ? m_Surface.Results[next] : 0.0;
            ++next;
            items.push_back(kIndent + zel::Sprintf("%18.6lf", r) + "   (" +
                            m_pMolecule->GetPropertyName(kSurfacePropertyBase + i) + ")");
        }
    }
    items.emplace_back(" ");
}

int CMolecule::WriteCritPointRecord(zel::CTextRecord* lines) {
    // A null record receives nothing and counts 0 lines.
    if (!lines) return 0;
    int count = 0;
    // Maxima, bonds, rings, then cages, each list in its own order. Only points of the molecule's
    // current field are written, and the result sums the lines each record added.
    for (int signature : {-3, -1, 1, 3}) {
        for (const std::unique_ptr<CCritPoint>& point : *GetList(signature)) {
            if (point && point->GetFieldIndex() == m_nField) count += point->WriteReport(*lines);
        }
    }
    return count;
}
