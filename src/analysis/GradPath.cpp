/*
 * Stores a gradient path's points and arc-length parameters in two parallel deques, which AddPoint
 * always grows together, and writes them to an archive, finds where the path reaches a radius and
 * prints its record. Serialize writes a header and then four doubles per point; loading checks
 * each value before appending it through AddPoint, so a loaded path keeps the stored order. The
 * critical-point ends are links the path does not own: the destructor takes the path out of their
 * lists, and storing writes the lower end's current number so that the owners can link it again
 * after loading.
 */
#include "analysis/GradPath.h"

#include <climits>
#include <cstddef>
#include <string>

#include "analysis/Atom.h"
#include "analysis/CritPoint.h"
#include "analysis/Molecule.h"
#include "analysis/PropertyTable.h"
#include "platform/core/Format.h"
#include "wavefunction/WfnLimits.h"

ZEL_IMPLEMENT_SERIAL(CGradPath);

namespace {

using Cause = zel::CArchiveException::Cause;

// Bytes of one stored point (x, y, z and parameter as four 8-byte doubles); CheckCount weighs the
// stored count against this.
constexpr std::size_t kPointBytes = 4 * 8;
constexpr const char* kBadRecord = "Invalid gradient path record in file.";

} // namespace

CGradPath::CGradPath() = default;

CGradPath::CGradPath(CMolecule* molecule, int number, int fieldIndex)
    : m_nNumber(number), m_nField(fieldIndex), m_pMolecule(molecule) {}

CGradPath::~CGradPath() {
    // Unlinking here keeps the critical points from listing a path that no longer exists.
    if (m_pUpperPoint) m_pUpperPoint->RemoveDescendingPath(this);
    if (m_pLowerPoint) m_pLowerPoint->RemoveAscendingPath(this);
}

void CGradPath::Serialize(zel::CArchive& ar) {
    if (ar.IsStoring()) {
        // The count is written as an int, so a larger deque could not be read back.
        if (m_Points.size() > static_cast<std::size_t>(INT_MAX))
            throw zel::CArchiveException(Cause::TooLarge, "Too many points on a gradient path to store.");
        // The linked end is what the number must find again after loading.
        const int lowerNumber = m_pLowerPoint ? m_pLowerPoint->GetNumber() : m_nLowerNumber;
        ar << m_nNumber << m_nField << lowerNumber << m_bInMolGraph << m_dAccuracy << m_dLength
           << m_nEvaluations << static_cast<int>(m_Points.size());
        for (std::size_t i = 0; i < m_Points.size(); ++i) {
            const CVector& p = m_Points[i];
            // A point without a parameter is written with 0.0 so that every point record stays
            // four values wide.
            ar << p.x << p.y << p.z << (i < m_Parameters.size() ? m_Parameters[i] : 0.0);
        }
        return;
    }

    int count = 0;
    ar >> m_nNumber >> m_nField >> m_nLowerNumber >> m_bInMolGraph >> m_dAccuracy >> m_dLength >>
        m_nEvaluations >> count;
    // The field is checked before any point is read, so a bad field fails without filling the
    // lists.
    if (m_nField < 0 || m_nField > 4)
        throw zel::CArchiveException(Cause::BadIndex, "Invalid field index in file.");
    // Points, lengths along the path and the path's length where a field can
    // be found (see CWfnLimits): the records print them, the plots project them.
    const auto inside = [](double v) { return CWfnLimits::IsPoint(v, 0.0, 0.0); };
    if (!inside(m_dLength)) throw zel::CArchiveException(Cause::BadValue, kBadRecord);
    const std::size_t n = ar.CheckCount(count, kPointBytes);
    for (std::size_t i = 0; i < n; ++i) {
        CVector p;
        double t = 0.0;
        ar >> p.x >> p.y >> p.z >> t;
        if (!CWfnLimits::IsPoint(p.x, p.y, p.z) || !inside(t))
            throw zel::CArchiveException(Cause::BadValue, kBadRecord);
        // Appended at the end, so the loaded order is the stored order.
        AddPoint(p, t, true);
    }
}

void CGradPath::AddPoint(CVector point, double parameter, bool atEnd) {
    if (atEnd) {
        m_Points.push_back(point);
        m_Parameters.push_back(parameter);
    } else {
        m_Points.push_front(point);
        m_Parameters.push_front(parameter);
    }
}

void CGradPath::SetTraceInfo(double accuracy, int evaluations, double length) {
    m_dAccuracy = accuracy;
    m_nEvaluations = evaluations;
    m_dLength = length;
}

void CGradPath::ReverseParameter() {
    // Turns arc length measured from one end into arc length from the other: with length 2.5,
    // parameters 0, 1 and 2.5 become 2.5, 1.5 and 0. The order of the elements stays the same.
    for (double& t : m_Parameters)
        t = m_dLength - t;
}

CVector CGradPath::PointAtRadius(const CAtom& atom, double r) const {
    // Without an upper end there is no position to start the walk from.
    if (m_pUpperPoint == nullptr || m_Points.empty()) return CVector(0.0, 0.0, r);
    // The upper end is not among the stored points, so the first segment runs from it to the first
    // stored point.
    CVector previous = m_pUpperPoint->GetPosition();
    double previousDistance = atom.RelativeToNucleus(previous).Length();
    for (const CVector& p : m_Points) {
        const double distance = atom.RelativeToNucleus(p).Length();
        if (r <= distance) {
            // Both points at one distance: the earlier one is already at r or
            // beyond, and there is nothing to interpolate.
            if (distance == previousDistance) return previous;
            // The point is interpolated linearly in distance: with the previous point at 1.0, p at
            // 2.0 and r = 1.25, it is previous + 0.25 * (p - previous).
            return previous + ((r - previousDistance) / (distance - previousDistance)) * (p - previous);
        }
        previous = p;
        previousDistance = distance;
    }
    return m_Points.back();
}

int CGradPath::WriteReport(zel::CTextRecord& lines, bool withPoints) const {
    const std::size_t before = lines.Size();
    lines.Add("Gradient path of " +
              (m_pMolecule ? m_pMolecule->GetPropertyName(m_nField) : std::string(PropertyName(m_nField))));
    if (m_pUpperPoint) {
        const CVector p = m_pUpperPoint->GetPosition();
        lines.Add(zel::Sprintf("   Gradient path starts at (3,%2d)-critical point (%8.4lf,%8.4lf,%8.4lf)",
                               m_pUpperPoint->GetType(), p.x, p.y, p.z));
        // Only a maximum carries an atom; a point of any other type, or a maximum without an atom,
        // adds no nucleus line.
        const auto* maximum = dynamic_cast<const CMaxPoint*>(m_pUpperPoint);
        if (maximum && maximum->GetAtom())
            lines.Add("   Associated Nucleus: " + maximum->GetAtom()->GetLabel());
    }
    if (m_pLowerPoint) {
        const CVector p = m_pLowerPoint->GetPosition();
        lines.Add(zel::Sprintf("   Gradient path ends at (3,%2d)-critical point   (%8.4lf,%8.4lf,%8.4lf)",
                               m_pLowerPoint->GetType(), p.x, p.y, p.z));
    }
    lines.Add(" ");
    if (m_bInMolGraph) lines.Add("   Gradient path belongs to molecular graph");
    lines.Add(zel::Sprintf("   Length of gradient path:             %9.4lf", m_dLength));
    lines.Add(zel::Sprintf("   Accuracy of path calculation:        %9.2le", m_dAccuracy));
    lines.Add(zel::Sprintf("   Number of wavefunction evaluations:  %-9d", m_nEvaluations));
    lines.Add(
        zel::Sprintf("   Number of stored points on the path: %-9d", static_cast<int>(m_Points.size())));
    lines.Add(" ");
    if (withPoints && !m_Points.empty()) {
        lines.Add("   Points on the gradient path and length along the path:");
        for (std::size_t i = 0; i < m_Points.size(); ++i) {
            const CVector& p = m_Points[i];
            // Same zero fill as storing, for points past the end of the parameter list.
            lines.Add(zel::Sprintf("      %18.9lf %18.9lf %18.9lf %24.9lf", p.x, p.y, p.z,
                                   i < m_Parameters.size() ? m_Parameters[i] : 0.0));
        }
        lines.Add(" ");
    }
    lines.Add(" ");
    // Counts every appended line, blanks included, so callers can add up the lines of several
    // paths.
    return static_cast<int>(lines.Size() - before);
}
