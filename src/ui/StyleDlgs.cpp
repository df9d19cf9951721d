/*
 * Three style dialogs, for a line, for gradient and special paths, and for points, each built from
 * a static template registered once. Constructors fill the combo boxes and bind the buttons.
 * DoDataExchange moves the numeric fields, while combo selections and colours are carried in
 * members by OnInitDialog, OnOK and the colour handlers. The path dialog holds two line styles of
 * its own and edits each one by opening a line-style dialog on copies of them.
 */
#include "ui/StyleDlgs.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "platform/core/ColorFontChooser.h"
#include "platform/qt/PainterCanvas.h"
#include "platform/qt/SpinButton.h"

namespace {

using zel::ControlKind;
namespace ctl = zel::ctl;

// A line dialog shows the entry at index 0 for a stored style of zero and index 1 for any other,
// and stores back 1 only when the second entry is chosen.
const char* const kLineStyles[] = {"continious", "dots"};
// The point dialog uses stored values 0 to 4 as combo indices and stores the selected index back
// as is.
const char* const kPointStyles[] = {"circle", "cross", "cross light", "rectangle", "triangle"};

const zel::SDialogTemplate& LineStyleTemplate() {
    using D = CLineStyleDlg;
    // The function-local static builds the template once on first use and every line-style dialog
    // shares it; each row gives the control kind, its id (-1 for plain labels), its text, its
    // position and size, then any style flags.
    static const zel::SDialogTemplate dialog{
        D::IDD,
        "Line Style",
        160,
        92,
        "MS Sans Serif",
        8,
        {
            {ControlKind::Static, -1, "Line Size", 7, 9, 50, 8},
            {ControlKind::Edit, D::kWidth, "", 62, 7, 40, 12, ctl::kAutoHScroll},
            {ControlKind::Spin, D::kWidthSpin, "", 102, 7, 10, 12, ctl::kWrap},
            {ControlKind::Static, -1, "Line Style", 7, 27, 50, 8},
            {ControlKind::ComboBox, D::kStyle, "", 62, 25, 60, 40},
            {ControlKind::PushButton, D::kColor, "Color", 7, 45, 50, 14},
            {ControlKind::Static, D::kSwatch, "", 62, 45, 14, 14},
            {ControlKind::PushButton, zel::IDOK, "OK", 7, 71, 50, 14, ctl::kDefault},
            {ControlKind::PushButton, zel::IDCANCEL, "Cancel", 103, 71, 50, 14},
        },
    };
    return dialog;
}
ZEL_REGISTER_DIALOG_TEMPLATE(LineStyleTemplate);

const zel::SDialogTemplate& PathStyleTemplate() {
    using D = CPathStyleDlg;
    // Width, style and colour of the two path lines are not in this template: each Line Style
    // button edits them through a nested line-style dialog.
    static const zel::SDialogTemplate dialog{
        D::IDD,
        "Bond- and Gradientpath Style",
        240,
        166,
        "MS Sans Serif",
        8,
        {
            {ControlKind::GroupBox, -1, "Gradientpath", 7, 7, 226, 104},
            {ControlKind::CheckBox, D::kSource, "Gradient Source", 14, 20, 90, 10},
            {ControlKind::Static, -1, "Number of Lines", 14, 37, 110, 8},
            {ControlKind::Edit, D::kLines, "", 128, 35, 50, 12, ctl::kAutoHScroll},
            {ControlKind::Spin, D::kLinesSpin, "", 178, 35, 10, 12, ctl::kWrap},
            {ControlKind::Static, -1, "Distance from Point (mm)", 14, 53, 110, 8},
            {ControlKind::Edit, D::kDistancePoint, "", 128, 51, 96, 12, ctl::kAutoHScroll | ctl::kReal},
            {ControlKind::Static, -1, "Distance from Plane (au)", 14, 69, 110, 8},
            {ControlKind::Edit, D::kDistancePlane, "", 128, 67, 96, 12, ctl::kAutoHScroll | ctl::kReal},
            {ControlKind::Static, -1, "max. Pathlength (au)", 14, 85, 110, 8},
            {ControlKind::Edit, D::kMaxLength, "", 128, 83, 96, 12, ctl::kAutoHScroll | ctl::kReal},
            {ControlKind::PushButton, D::kPathLineStyle, "Line Style", 128, 20, 96, 12},
            {ControlKind::GroupBox, -1, "Special Path ", 7, 115, 226, 26},
            {ControlKind::CheckBox, D::kSpecial, "Include Special Path", 14, 126, 100, 10},
            {ControlKind::PushButton, D::kSpecialLineStyle, "Line Style", 128, 124, 96, 12},
            {ControlKind::PushButton, zel::IDOK, "OK", 7, 146, 50, 14, ctl::kDefault},
            {ControlKind::PushButton, zel::IDCANCEL, "Cancel", 183, 146, 50, 14},
        },
    };
    return dialog;
}
ZEL_REGISTER_DIALOG_TEMPLATE(PathStyleTemplate);

const zel::SDialogTemplate& PointStyleTemplate() {
    using D = CPointStyleDlg;
    static const zel::SDialogTemplate dialog{
        D::IDD,
        "Point Style",
        196,
        110,
        "MS Sans Serif",
        8,
        {
            {ControlKind::Static, -1, "In Plane Style", 7, 9, 66, 8},
            {ControlKind::ComboBox, D::kInPlane, "", 78, 7, 106, 60, ctl::kSorted},
            {ControlKind::Static, -1, "Out of Plane Style", 7, 27, 66, 8},
            {ControlKind::ComboBox, D::kOutOfPlane, "", 78, 25, 106, 60, ctl::kSorted},
            {ControlKind::Static, -1, "Point Size", 7, 45, 66, 8},
            {ControlKind::Edit, D::kSize, "", 78, 43, 96, 12, ctl::kAutoHScroll | ctl::kReal},
            {ControlKind::Spin, D::kSizeSpin, "", 174, 43, 10, 12, ctl::kWrap},
            {ControlKind::PushButton, D::kColor, "Color", 7, 63, 50, 14},
            {ControlKind::Static, D::kSwatch, "", 78, 63, 14, 14},
            {ControlKind::PushButton, zel::IDOK, "OK", 7, 89, 50, 14, ctl::kDefault},
            {ControlKind::PushButton, zel::IDCANCEL, "Cancel", 139, 89, 50, 14},
        },
    };
    return dialog;
}
ZEL_REGISTER_DIALOG_TEMPLATE(PointStyleTemplate);

// Appends the count entries of items in order, decoded as UTF-8; a null combo adds nothing.
void FillCombo(QComboBox* combo, const char* const* items, std::size_t count) {
    if (!combo) return;
    for (std::size_t i = 0; i < count; ++i)
        combo->addItem(QString::fromUtf8(items[i]));
}

// Every spin passed here, the width, line-count and point-size arrows, gets the range 0 to 100; a
// missing control is skipped.
void SetSpinRange(zel::CDialog& dialog, int id) {
    if (auto* spin = dialog.DlgItem<zel::CSpinButton>(id)) spin->SetRange(0, 100);
}

} // namespace

// Shows a colour as a 21 by 21 pixel square filled edge to edge with no outline; a null label is
// ignored.
void PaintSwatch(QLabel* swatch, zel::COLORREF color) {
    if (!swatch) return;
    QPixmap pixmap(21, 21);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(zel::ToQColor(color));
    painter.drawRect(0, 0, 21, 21);
    painter.end();
    swatch->setPixmap(pixmap);
    swatch->update();
}

// --- line style --------------------------------------------------------------------------

CLineStyleDlg::CLineStyleDlg(QWidget* parent) : CDialog(LineStyleTemplate(), parent) {
    SetHelpTopic("::plot-line_style.htm");
    // Filled in the constructor so the entries exist before OnInitDialog selects one by its text.
    FillCombo(DlgItem<QComboBox>(kStyle), kLineStyles, std::size(kLineStyles));
    OnCommand(kColor, [this] { OnColor(); });
}

// Only the width goes through data exchange; the style travels through the combo box and the
// colour through OnColor.
void CLineStyleDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kWidth, m_nWidth);
}

bool CLineStyleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Any nonzero stored style selects the second entry and zero the first, found by its text;
    // callers set m_nStyle, m_nWidth and m_Color before DoModal, as CPathStyleDlg does.
    if (auto* combo = DlgItem<QComboBox>(kStyle))
        combo->setCurrentIndex(combo->findText(QString::fromUtf8(kLineStyles[m_nStyle != 0 ? 1 : 0])));
    SetSpinRange(*this, kWidthSpin);
    PaintSwatch();
    return true;
}

void CLineStyleDlg::OnOK() {
    // A refused width keeps the dialog open with no member changed.
    if (!UpdateData(true)) return;
    const auto* combo = DlgItem<QComboBox>(kStyle);
    // Index 1 stores 1; the first entry, no selection (-1) or a missing combo all store 0.
    m_nStyle = combo && combo->currentIndex() == 1 ? 1 : 0;
    EndDialog(zel::IDOK);
}

void CLineStyleDlg::OnColor() {
    if (const std::optional<zel::COLORREF> color = zel::ChooseColor(m_Color)) m_Color = *color;
    PaintSwatch();
}

void CLineStyleDlg::PaintSwatch() {
    ::PaintSwatch(DlgItem<QLabel>(kSwatch), m_Color);
}

// --- path style ------------------------------------------------------------------------------

CPathStyleDlg::CPathStyleDlg(QWidget* parent) : CDialog(PathStyleTemplate(), parent) {
    SetHelpTopic("::plot-path_style.htm");
    OnCommand(kPathLineStyle, [this] { OnPathLineStyle(); });
    OnCommand(kSpecialLineStyle, [this] { OnSpecialLineStyle(); });
}

// The line count is bounded to 0 to kMaxLines, while its arrows step over 0 to 100; the distances
// and path length are taken as typed, with no bounds here.
void CPathStyleDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kLines, m_nLines);
    dx.MinMax(m_nLines, 0, kMaxLines);
    dx.Text(kDistancePoint, m_dDistancePoint);
    dx.Text(kDistancePlane, m_dDistancePlane);
    dx.Text(kMaxLength, m_dMaxLength);
    dx.Check(kSpecial, m_bSpecial);
    dx.Check(kSource, m_bSource);
}

bool CPathStyleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetSpinRange(*this, kLinesSpin);
    return true;
}

void CPathStyleDlg::OnPathLineStyle() {
    // The nested dialog edits copies of the path line's width, style and colour; they are copied
    // back only when it closes with OK, so Cancel leaves them untouched.
    CLineStyleDlg dialog(this);
    dialog.m_nWidth = m_nPathWidth;
    dialog.m_nStyle = m_nPathStyle;
    dialog.m_Color = m_PathColor;
    if (dialog.DoModal() != zel::IDOK) return;
    m_nPathWidth = dialog.m_nWidth;
    m_nPathStyle = dialog.m_nStyle;
    m_PathColor = dialog.m_Color;
}

void CPathStyleDlg::OnSpecialLineStyle() {
    CLineStyleDlg dialog(this);
    dialog.m_nWidth = m_nSpecialWidth;
    dialog.m_nStyle = m_nSpecialStyle;
    dialog.m_Color = m_SpecialColor;
    if (dialog.DoModal() != zel::IDOK) return;
    m_nSpecialWidth = dialog.m_nWidth;
    m_nSpecialStyle = dialog.m_nStyle;
    m_SpecialColor = dialog.m_Color;
}

// --- point style ----------------------------------------------------------------------------

CPointStyleDlg::CPointStyleDlg(QWidget* parent) : CDialog(PointStyleTemplate(), parent) {
    SetHelpTopic("::plot-point_style.htm");
    // Both combo boxes get the same five names, so one index means the same style in either.
    FillCombo(DlgItem<QComboBox>(kInPlane), kPointStyles, std::size(kPointStyles));
    FillCombo(DlgItem<QComboBox>(kOutOfPlane), kPointStyles, std::size(kPointStyles));
    OnCommand(kColor, [this] { OnColor(); });
}

// Only the size is exchanged; the two style indices pass through the combo boxes in OnInitDialog
// and OnOK.
void CPointStyleDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Text(kSize, m_dSize);
}

bool CPointStyleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // An index outside the list selects nothing.
    if (auto* combo = DlgItem<QComboBox>(kInPlane)) combo->setCurrentIndex(m_nInPlane < 5 ? m_nInPlane : -1);
    if (auto* combo = DlgItem<QComboBox>(kOutOfPlane))
        combo->setCurrentIndex(m_nOutOfPlane < 5 ? m_nOutOfPlane : -1);
    SetSpinRange(*this, kSizeSpin);
    PaintSwatch();
    return true;
}

void CPointStyleDlg::OnOK() {
    if (!UpdateData(true)) return;
    // Indices are stored as the combos report them, so no selection stores -1, which OnInitDialog
    // later shows as no selection again.
    if (const auto* combo = DlgItem<QComboBox>(kOutOfPlane)) m_nOutOfPlane = combo->currentIndex();
    if (const auto* combo = DlgItem<QComboBox>(kInPlane)) m_nInPlane = combo->currentIndex();
    EndDialog(zel::IDOK);
}

void CPointStyleDlg::OnColor() {
    if (const std::optional<zel::COLORREF> color = zel::ChooseColor(m_Color)) m_Color = *color;
    PaintSwatch();
}

void CPointStyleDlg::PaintSwatch() {
    ::PaintSwatch(DlgItem<QLabel>(kSwatch), m_Color);
}
