/*
 * Five option dialogs share one layout builder. OptionTemplate stacks label and edit rows and adds
 * OK, Reset to Defaults and Cancel underneath, and each template is built once as a static and
 * registered. Each dialog keeps the options it was given by value, starts its members at their
 * Current values and range-checks them in DoDataExchange. OnResetDefaults runs a save pass, copies
 * each Default into the members and writes them back to the fields.
 */
#include "ui/OptionDlgs.h"

#include <string>
#include <vector>

#include "integration/Quadrature.h"
#include "numerics/OptionRanges.h"
#include "platform/core/Format.h"

namespace {

using zel::ControlKind;
namespace ctl = zel::ctl;
namespace R = OptionRange;

// The message Positive reports when a value is not above 0.
constexpr char kEnterPositive[] = "Enter a number greater than 0.";

// One row: a label with its edit field to the right; a row without an edit id
// is a heading across the dialog. Fields hold real numbers unless their style
// says otherwise.
struct SRow {
    // Text of the label, or of the heading when id is below 0.
    const char* label;
    // Edit control id; a negative id makes the row a heading.
    int id;
    // Combined with kAutoHScroll for the edit; 0 leaves neither kReal nor kNumber.
    unsigned style = ctl::kReal;
};

// Rows top to bottom, then OK, "Reset to Defaults" and Cancel in one row.
zel::SDialogTemplate OptionTemplate(int id, const char* caption, int labelWidth,
                                    const std::vector<SRow>& rows) {
    // Fields wide enough for any number's 15 digits.
    constexpr int kMargin = 7, kRowHeight = 20, kEditWidth = 96, kButtonWidth = 70;
    zel::SDialogTemplate t{id, caption, 0, 0, "MS Sans Serif", 8, {}};
    // Example: labelWidth 230 gives editX 7 + 230 + 6 = 243 and a width of 243 + 96 = 339.
    const int editX = kMargin + labelWidth + 6;
    const int width = editX + kEditWidth;
    int y = kMargin;
    for (const SRow& row : rows) {
        // A heading is centred and spans from the margin to the right edge of the edits.
        if (row.id < 0) {
            t.controls.push_back(
                {ControlKind::Static, -1, row.label, kMargin, y + 4, width - kMargin, 8, ctl::kCentre});
        } else {
            // The label sits 2 units below the edit's top.
            t.controls.push_back({ControlKind::Static, -1, row.label, kMargin, y + 2, labelWidth, 8});
            t.controls.push_back(
                {ControlKind::Edit, row.id, "", editX, y, kEditWidth, 13, ctl::kAutoHScroll | row.style});
        }
        // Each row takes 20 units, so after n rows y is 7 + 20n; two rows put the buttons at 7 +
        // 40 + 4 = 51.
        y += kRowHeight;
    }
    y += 4;
    // Integer division drops an odd remainder. For width 339, gap = (339 - 7 - 210) / 2 = 61, so
    // the buttons sit at x 7, 138 and 269, and Cancel ends at 339, flush with the edits.
    const int gap = (width - kMargin - 3 * kButtonWidth) / 2;
    t.controls.push_back(
        {ControlKind::PushButton, zel::IDOK, "OK", kMargin, y, kButtonWidth, 14, ctl::kDefault});
    t.controls.push_back({ControlKind::PushButton, kResetToDefaults, "Reset to Defaults",
                          kMargin + kButtonWidth + gap, y, kButtonWidth, 14});
    t.controls.push_back({ControlKind::PushButton, zel::IDCANCEL, "Cancel",
                          kMargin + 2 * (kButtonWidth + gap), y, kButtonWidth, 14});
    return t;
}

// A value that must be above 0, with no upper limit.
void Positive(zel::CDataExchange& dx, double value) {
    // Checked only when saving; !(value > 0.0) also rejects NaN.
    if (dx.Saving() && !(value > 0.0)) dx.Fail(kEnterPositive);
}

const zel::SDialogTemplate& LATemplate() {
    // The QL iteration count is a whole-number field; the pivot threshold is real.
    static const zel::SDialogTemplate t = OptionTemplate(
        CLAOptionDlg::IDD, "Options for linear algebraic computations", 230,
        {{"Maximal number of QL iterations in eigensystem computation:", CLAOptionDlg::kMaxQLIterations,
          ctl::kNumber},
         {"Matrix is considered singular if pivot element is less than:", CLAOptionDlg::kPivotThreshold}});
    return t;
}

const zel::SDialogTemplate& CritTemplate() {
    // The row with id -1 is a heading above the two Newton fields.
    static const zel::SDialogTemplate t = OptionTemplate(
        CCritOptionDlg::IDD, "Options for critical point computation", 260,
        {{"Minimal distance of critical points:", CCritOptionDlg::kMinDistance},
         {"Iteration continues if distance of consecutive points is greater than:",
          CCritOptionDlg::kStepTolerance},
         {"Iteration continues if 2-norm of gradient is greater than:", CCritOptionDlg::kGradientTolerance},
         {"Options for Newton's method", -1},
         {"Maximal number of Newton iterations:", CCritOptionDlg::kMaxIterations, ctl::kNumber},
         {"Stepsize factor for Newton iteration:", CCritOptionDlg::kStepFactor}});
    return t;
}

const zel::SDialogTemplate& DETemplate() {
    // The bisection row has style 0, so its edit gets only kAutoHScroll.
    static const zel::SDialogTemplate t = OptionTemplate(
        CDEOptionsDlg::IDD, "Options for computing gradient paths", 210,
        {{"Distance of points on gradient paths (in atomic units):", CDEOptionsDlg::kPointDistance},
         {"Relative accuracy of gradient path points", CDEOptionsDlg::kRelAccuracy},
         {"Absolute accuracy of gradient path points", CDEOptionsDlg::kAbsAccuracy},
         {"Maximal pathlength to be computed:", CDEOptionsDlg::kMaxPathLength},
         {"Minimal distance to critical points", CDEOptionsDlg::kMinCritPointDistance},
         {"Maximal number of bisection iterations", CDEOptionsDlg::kMaxBisections, 0}});
    return t;
}

const zel::SDialogTemplate& IntegTemplate() {
    // Two headings split the rows into the natural-coordinate and radial-coordinate groups.
    static const zel::SDialogTemplate t =
        OptionTemplate(CIntegOptionsDlg::IDD, "Options for Integration over atomic basin", 200,
                       {{"Relative accuracy of integration steps", CIntegOptionsDlg::kRelAccuracy},
                        {"Absolute accuracy of integration steps", CIntegOptionsDlg::kAbsAccuracy},
                        {"Options for Integration in Natural Coordinates", -1},
                        {"Default radius of sphere for radial integration", CIntegOptionsDlg::kSphereRadius},
                        {"Stop integration of paths at s =", CIntegOptionsDlg::kStopS},
                        {"Options for Integration in Radial Coordinates", -1},
                        {"Maximal number of surface intersections of a ray",
                         CIntegOptionsDlg::kMaxIntersections, ctl::kNumber},
                        {"Stop integration at distance from nucleus r =", CIntegOptionsDlg::kStopR},
                        {"Initial stepsize along ray for surface search", CIntegOptionsDlg::kRayStep}});
    return t;
}

const zel::SDialogTemplate& SurfIntTemplate() {
    // Four rows with no heading.
    static const zel::SDialogTemplate t = OptionTemplate(
        CSurfIntOptionsDlg::IDD, "Options for Integration over interatomic surface", 200,
        {{"Absolute accuracy of integration steps", CSurfIntOptionsDlg::kAbsAccuracy},
         {"Default radius of circle around bond critical point", CSurfIntOptionsDlg::kCircleRadius},
         {"Relative accuracy of integration steps", CSurfIntOptionsDlg::kRelAccuracy},
         {"Stop integration of paths at s =", CSurfIntOptionsDlg::kStopS}});
    return t;
}

ZEL_REGISTER_DIALOG_TEMPLATE(LATemplate);
ZEL_REGISTER_DIALOG_TEMPLATE(CritTemplate);
ZEL_REGISTER_DIALOG_TEMPLATE(DETemplate);
ZEL_REGISTER_DIALOG_TEMPLATE(IntegTemplate);
ZEL_REGISTER_DIALOG_TEMPLATE(SurfIntTemplate);

} // namespace

// ---- linear algebra -------------------------------------------------------

CLAOptionDlg::CLAOptionDlg(CLAOptions options, QWidget* parent)
    : CDialog(LATemplate(), parent), m_Options(options), m_nMaxQLIterations(options.MaxQLIterations.Current),
      m_dPivotThreshold(options.PivotThreshold.Current) {
    // m_Options keeps the copy whose Default values OnResetDefaults reads.
    SetHelpTopic("::options-linalg.htm");
    OnCommand(kResetToDefaults, [this] { OnResetDefaults(); });
}

void CLAOptionDlg::OnResetDefaults() {
    // The save pass ignores its result, so the defaults are written even if a field failed its
    // check.
    UpdateData(true);
    m_nMaxQLIterations = m_Options.MaxQLIterations.Default;
    m_dPivotThreshold = m_Options.PivotThreshold.Default;
    UpdateData(false);
}

void CLAOptionDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kMaxQLIterations, m_nMaxQLIterations);
    // Each value is held to its own range from OptionRange.
    dx.MinMax(m_nMaxQLIterations, R::kMaxQLIterations.Low, R::kMaxQLIterations.High);
    dx.Text(kPivotThreshold, m_dPivotThreshold);
    dx.MinMax(m_dPivotThreshold, R::kPivotThreshold.Low, R::kPivotThreshold.High);
}

// ---- critical points ------------------------------------------------------

CCritOptionDlg::CCritOptionDlg(CCritOptions options, QWidget* parent)
    : CDialog(CritTemplate(), parent), m_Options(options), m_dMinDistance(options.MinDistance.Current),
      m_dStepTolerance(options.StepTolerance.Current),
      m_dGradientTolerance(options.GradientTolerance.Current),
      m_nMaxIterations(options.MaxIterations.Current), m_dStepFactor(options.StepFactor.Current) {
    SetHelpTopic("::options-critical.htm");
    // m_Options keeps the copy whose Default values the reset reads.
    OnCommand(kResetToDefaults, [this] { OnResetDefaults(); });
}

void CCritOptionDlg::OnResetDefaults() {
    UpdateData(true);
    m_dMinDistance = m_Options.MinDistance.Default;
    m_dStepTolerance = m_Options.StepTolerance.Default;
    m_dGradientTolerance = m_Options.GradientTolerance.Default;
    m_nMaxIterations = m_Options.MaxIterations.Default;
    m_dStepFactor = m_Options.StepFactor.Default;
    UpdateData(false);
}

void CCritOptionDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kStepTolerance, m_dStepTolerance);
    // Both tolerances share the kNewtonTolerance range.
    dx.MinMax(m_dStepTolerance, R::kNewtonTolerance.Low, R::kNewtonTolerance.High);
    dx.Text(kGradientTolerance, m_dGradientTolerance);
    dx.MinMax(m_dGradientTolerance, R::kNewtonTolerance.Low, R::kNewtonTolerance.High);
    dx.Text(kMinDistance, m_dMinDistance);
    dx.MinMax(m_dMinDistance, R::kMinDistance.Low, R::kMinDistance.High);
    dx.Text(kMaxIterations, m_nMaxIterations);
    dx.MinMax(m_nMaxIterations, R::kMaxIterations.Low, R::kMaxIterations.High);
    dx.Text(kStepFactor, m_dStepFactor);
    dx.MinMax(m_dStepFactor, R::kStepFactor.Low, R::kStepFactor.High);
}

// ---- gradient paths -------------------------------------------------------

CDEOptionsDlg::CDEOptionsDlg(CDEOptions options, QWidget* parent)
    : CDialog(DETemplate(), parent), m_Options(options), m_dPointDistance(options.PointDistance.Current),
      m_dAbsAccuracy(options.AbsAccuracy.Current), m_dRelAccuracy(options.RelAccuracy.Current),
      m_dMaxPathLength(options.MaxPathLength.Current),
      m_dMinCritPointDistance(options.MinCritPointDistance.Current),
      m_nMaxBisections(options.MaxBisections.Current) {
    SetHelpTopic("::options-de.htm");
    // m_Options keeps the copy whose Default values the reset reads.
    OnCommand(kResetToDefaults, [this] { OnResetDefaults(); });
}

void CDEOptionsDlg::OnResetDefaults() {
    UpdateData(true);
    m_dPointDistance = m_Options.PointDistance.Default;
    m_dAbsAccuracy = m_Options.AbsAccuracy.Default;
    m_dRelAccuracy = m_Options.RelAccuracy.Default;
    m_dMaxPathLength = m_Options.MaxPathLength.Default;
    m_dMinCritPointDistance = m_Options.MinCritPointDistance.Default;
    m_nMaxBisections = m_Options.MaxBisections.Default;
    UpdateData(false);
}

void CDEOptionsDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kAbsAccuracy, m_dAbsAccuracy);
    // Only these three fields are held above 0. The path length, the distance to critical points
    // and the bisection count are exchanged without a check.
    Positive(dx, m_dAbsAccuracy);
    dx.Text(kRelAccuracy, m_dRelAccuracy);
    Positive(dx, m_dRelAccuracy);
    dx.Text(kPointDistance, m_dPointDistance);
    Positive(dx, m_dPointDistance);
    dx.Text(kMaxPathLength, m_dMaxPathLength);
    dx.Text(kMinCritPointDistance, m_dMinCritPointDistance);
    dx.Text(kMaxBisections, m_nMaxBisections);
}

// ---- basin integration ----------------------------------------------------

CIntegOptionsDlg::CIntegOptionsDlg(CIntegOptions options, QWidget* parent)
    : CDialog(IntegTemplate(), parent), m_Options(options), m_dAbsAccuracy(options.AbsAccuracy.Current),
      m_dSphereRadius(options.SphereRadius.Current), m_dRelAccuracy(options.RelAccuracy.Current),
      m_dStopS(options.StopS.Current), m_dStopR(options.StopR.Current), m_dRayStep(options.RayStep.Current),
      m_nMaxIntersections(options.MaxIntersections.Current) {
    SetHelpTopic("::options-bio.htm");
    // m_Options keeps the copy whose Default values the reset reads.
    OnCommand(kResetToDefaults, [this] { OnResetDefaults(); });
}

void CIntegOptionsDlg::OnResetDefaults() {
    UpdateData(true);
    m_dAbsAccuracy = m_Options.AbsAccuracy.Default;
    m_dSphereRadius = m_Options.SphereRadius.Default;
    m_dRelAccuracy = m_Options.RelAccuracy.Default;
    m_dStopS = m_Options.StopS.Default;
    m_dStopR = m_Options.StopR.Default;
    m_dRayStep = m_Options.RayStep.Default;
    m_nMaxIntersections = m_Options.MaxIntersections.Default;
    UpdateData(false);
}

void CIntegOptionsDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kRelAccuracy, m_dRelAccuracy);
    dx.MinMax(m_dRelAccuracy, R::kBasinAccuracy.Low, R::kBasinAccuracy.High);
    dx.Text(kAbsAccuracy, m_dAbsAccuracy);
    dx.MinMax(m_dAbsAccuracy, R::kBasinAccuracy.Low, R::kBasinAccuracy.High);
    dx.Text(kSphereRadius, m_dSphereRadius);
    dx.MinMax(m_dSphereRadius, R::kSphereRadius.Low, R::kSphereRadius.High);
    dx.Text(kStopS, m_dStopS);
    dx.MinMax(m_dStopS, R::kBasinStopS.Low, R::kBasinStopS.High);
    dx.Text(kMaxIntersections, m_nMaxIntersections);
    dx.MinMax(m_nMaxIntersections, R::kMaxIntersections.Low, R::kMaxIntersections.High);
    dx.Text(kStopR, m_dStopR);
    dx.MinMax(m_dStopR, R::kStopR.Low, R::kStopR.High);
    // The ray step is exchanged after stop r, so the check below reads both saved values.
    dx.Text(kRayStep, m_dRayStep);
    dx.MinMax(m_dRayStep, R::kRayStep.Low, R::kRayStep.High);
    // The radial integration refuses a step that cannot carry the surface
    // search out to stop r; say so here already.
    if (dx.Saving() && m_dRayStep < MinimalRayStep(m_dStopR))
        dx.Fail(zel::Sprintf(kRayStepTooSmall, m_dRayStep, m_dStopR, MinimalRayStep(m_dStopR)));
}

// ---- surface integration --------------------------------------------------

CSurfIntOptionsDlg::CSurfIntOptionsDlg(CSurfIntOptions options, QWidget* parent)
    : CDialog(SurfIntTemplate(), parent), m_Options(options), m_dAbsAccuracy(options.AbsAccuracy.Current),
      m_dCircleRadius(options.CircleRadius.Current), m_dRelAccuracy(options.RelAccuracy.Current),
      m_dStopS(options.StopS.Current) {
    SetHelpTopic("::options-sio.htm");
    // m_Options keeps the copy whose Default values the reset reads.
    OnCommand(kResetToDefaults, [this] { OnResetDefaults(); });
}

void CSurfIntOptionsDlg::OnResetDefaults() {
    UpdateData(true);
    m_dAbsAccuracy = m_Options.AbsAccuracy.Default;
    m_dCircleRadius = m_Options.CircleRadius.Default;
    m_dRelAccuracy = m_Options.RelAccuracy.Default;
    m_dStopS = m_Options.StopS.Default;
    UpdateData(false);
}

void CSurfIntOptionsDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kAbsAccuracy, m_dAbsAccuracy);
    // Both accuracies share the kSurfaceAccuracy range.
    dx.MinMax(m_dAbsAccuracy, R::kSurfaceAccuracy.Low, R::kSurfaceAccuracy.High);
    dx.Text(kCircleRadius, m_dCircleRadius);
    dx.MinMax(m_dCircleRadius, R::kCircleRadius.Low, R::kCircleRadius.High);
    dx.Text(kRelAccuracy, m_dRelAccuracy);
    dx.MinMax(m_dRelAccuracy, R::kSurfaceAccuracy.Low, R::kSurfaceAccuracy.High);
    dx.Text(kStopS, m_dStopS);
    dx.MinMax(m_dStopS, R::kSurfaceStopS.Low, R::kSurfaceStopS.High);
}
