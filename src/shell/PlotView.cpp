/*
 * Draws the molecule's current plot on a scrollable page and turns keys and mouse drags into
 * changes of that plot's view, texts and settings. Nearly every handler goes through
 * GetCurrentPlot, which is null while a job runs, so input and drawing stay off the model then.
 * Held mode keys set flags in m_Modes, and left-button moves apply each held mode to the pixel
 * difference from m_LastPoint. A press on a free text starts a text drag instead, and
 * m_pDraggedText is checked against the plot's text list before use. Page sizes are kept in 0.01
 * mm and turned into scroll-bar pixels through Dpi().
 */
#include "shell/PlotView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/Molecule.h"
#include "platform/qt/Help.h"
#include "platform/qt/PainterCanvas.h"
#include "platform/qt/ScrollKeys.h"
#include "plots/PlotPage.h"
#include "shell/CommandIds.h"
#include "shell/Printing.h"
#include "shell/ZelmoraDoc.h"
#include "ui/PlotCompute.h"

namespace {

// Each move in zoom mode changes the zoom by this amount, whatever its size: a move with dy = 1
// and one with dy = 40 both add 0.02.
constexpr double kZoomStep = 0.02;

// ((a mod 360) + 360) mod 360, without overflow for any int a.
int ReduceAngle(long long angle) {
    // C++ % keeps the sign of the dividend, hence the added 360: for -30, -30 % 360 = -30, +360 =
    // 330, % 360 = 330; for 370 the result is 10.
    return static_cast<int>(((angle % 360) + 360) % 360);
}

double Radians(int degrees) {
    // For example, 90 degrees gives pi/2.
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

CPlotView::CPlotView(CZelmoraDoc* document, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDocument(document) {
    setObjectName(QStringLiteral("PlotView"));
    // The held mode keys only act while the view has the keyboard focus.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(QPalette(Qt::white));
    // Moves without a button held reach the view too.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CPlotView::~CPlotView() {
    // The registration is cleared only if it still names this view.
    if (m_pMolecule && m_pMolecule->GetPlotView() == this) m_pMolecule->SetPlotView(nullptr);
}

void CPlotView::OnInitialUpdate() {
    // 20000 × 30000 units is a 200 × 300 mm page; these sizes apply until a plot gives its own.
    SetScrollSizes({20000, 30000}, {10000, 15000}, {400, 600});
    // No mode stays held from before.
    std::fill(std::begin(m_Modes), std::end(m_Modes), false);
    m_bViewDrag = false;
    m_pDraggedText = nullptr;
    // The document must have a molecule here: it is dereferenced without a check.
    m_pMolecule = m_pDocument->GetMolecule();
    m_pMolecule->SetPlotView(this);
    OnUpdate();
}

void CPlotView::OnUpdate() {
    // The plot or its texts may have gone.
    m_pDraggedText = DraggedText();
    if (const CPlot* plot = GetCurrentPlot()) {
        const int w = plot->PageWidth();
        const int h = plot->PageHeight();
        // Page step half the page, line step 1/50 of it: a 21000 × 29700 page gives 10500 × 14850
        // and 420 × 594.
        SetScrollSizes({w, h}, {w / 2, h / 2}, {w / 50, h / 50});
    }
    viewport()->update();
}

CPlot* CPlotView::GetCurrentPlot() const {
    // Returning null during a job keeps every caller off the model the worker owns.
    if (!m_pMolecule || m_pMolecule->IsJobRunning()) return nullptr;
    return m_pMolecule->GetCurrentPlot();
}

CPlotText* CPlotView::DraggedText() const {
    CPlot* plot = GetCurrentPlot();
    if (!plot || !m_pDraggedText) return nullptr;
    // Compares pointers only; the stored pointer is never dereferenced unless it is found in the
    // list.
    for (const auto& text : *plot->GetTextList())
        if (text.get() == m_pDraggedText) return m_pDraggedText;
    return nullptr;
}

bool CPlotView::IsModeHeld(int key) const {
    const int mode = ModeOfKey(key);
    // Keys without a mode give -1 and never count as held.
    return mode >= 0 && m_Modes[mode];
}

int CPlotView::ModeOfKey(int key) {
    switch (key) {
    case Qt::Key_M:
        return Zoom;
    case Qt::Key_O:
        return Eye;
    case Qt::Key_P:
        return Pan;
    case Qt::Key_U:
        return LightX;
    case Qt::Key_V:
        return LightY;
    case Qt::Key_W:
        return LightZ;
    case Qt::Key_X:
        return RotateX;
    case Qt::Key_Y:
        return RotateY;
    case Qt::Key_Z:
        return RotateZ;
    default:
        return -1;
    }
}

// --- scrolling -------------------------------------------------------------------

double CPlotView::Dpi() const {
    // Falls back to 96 when the widget reports no positive resolution.
    return logicalDpiX() > 0 ? logicalDpiX() : 96.0;
}

void CPlotView::SetScrollSizes(zel::CSize total, zel::CSize page, zel::CSize line) {
    m_TotalSize = total;
    m_PageStep = page;
    m_LineStep = line;
    UpdateScrollBars();
}

void CPlotView::UpdateScrollBars() {
    // 2540 units of 0.01 mm make an inch: at 96 dpi, 20000 units give 20000 × 96 / 2540 = 755.9,
    // rounded to 756 pixels.
    const double k = Dpi() / 2540.0;
    // At least one pixel, so no step size is ever zero.
    auto pixels = [k](int units) { return std::max(1, zel::TruncToInt(std::lround(units * k))); };
    const QSize area = viewport()->size();
    // The range is the page minus the visible area, clamped at 0, so a viewport larger than the
    // page does not scroll.
    horizontalScrollBar()->setRange(0, std::max(0, pixels(m_TotalSize.cx) - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, pixels(m_TotalSize.cy) - area.height()));
    horizontalScrollBar()->setPageStep(pixels(m_PageStep.cx));
    verticalScrollBar()->setPageStep(pixels(m_PageStep.cy));
    horizontalScrollBar()->setSingleStep(pixels(m_LineStep.cx));
    verticalScrollBar()->setSingleStep(pixels(m_LineStep.cy));
}

void CPlotView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges depend on the viewport's size, so they are set again.
    UpdateScrollBars();
}

zel::CPoint CPlotView::ToPage(QPoint client) const {
    zel::CQtMeasureCanvas dc(Dpi());
    // The origin is shifted by the scroll position exactly as in paintEvent, so mouse points map
    // onto the page as drawn.
    dc.SetViewportOrg(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    return dc.DPtoLP({client.x(), client.y()});
}

// --- drawing -----------------------------------------------------------------------

void CPlotView::Redraw() {
    viewport()->update();
}

void CPlotView::SetModified() {
    m_pDocument->SetModifiedFlag(true);
}

void CPlotView::ScheduleCompute() {
    // Several paints before the timer fires queue only one computation.
    if (m_bComputeQueued) return;
    m_bComputeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bComputeQueued = false;
        // The plot may have changed or been computed meanwhile, so the need is checked again when
        // the timer fires.
        if (CPlot* plot = GetCurrentPlot(); plot && !plot->NeedsAutoCompute()) return;
        if (PreparePlot()) Redraw();
    });
}

bool CPlotView::PreparePlot() {
    CPlot* plot = GetCurrentPlot();
    if (!plot) return false;
    // True whenever a plot exists, whatever the computation did.
    ComputePlotIfNeeded(*m_pMolecule, *plot);
    return true;
}

void CPlotView::OnDraw(zel::CCanvas& dc) {
    DrawPlotPage(dc, GetCurrentPlot());
}

void CPlotView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // Filled here, so the early returns below still leave a white view.
    painter.fillRect(viewport()->rect(), Qt::white);
    zel::CPainterCanvas dc(painter, Dpi());
    dc.SetViewportOrg(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // The model belongs to a running job: only the current plot's texts,
    // which no job touches, meanwhile.
    if (m_pMolecule && m_pMolecule->IsJobRunning()) {
        // Takes the molecule's plot directly, since GetCurrentPlot is null during a job.
        DrawPlotTextsOnly(dc, m_pMolecule->GetCurrentPlot());
        return;
    }
    // A computation the user cancelled is not started again by a repaint:
    // the plot shows what it has until a command asks for it.
    if (CPlot* plot = GetCurrentPlot(); plot && plot->NeedsAutoCompute()) {
        // Nothing is drawn now; the queued computation redraws when it has finished.
        ScheduleCompute();
        return;
    }
    OnDraw(dc);
}

// --- keys ----------------------------------------------------------------------------

void CPlotView::keyPressEvent(QKeyEvent* event) {
    // Without a plot not even the scrolling keys act; keys with Ctrl or Alt
    // are the menus' and accelerators'.
    CPlot* plot = GetCurrentPlot();
    // Ignored keys go on to the parent widgets.
    if (!plot || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    const int key = event->key();
    // Accepted first; the default branch ignores the key again if nothing uses it.
    event->accept();
    switch (key) {
    case Qt::Key_Space:
        plot->ResetView();
        SetModified();
        Redraw();
        return;
    case Qt::Key_A:
        plot->Toggle(CPlot::kAxesCode);
        SetModified();
        Redraw();
        return;
    case Qt::Key_B:
        plot->Toggle(CPlot::kBorderCode);
        SetModified();
        Redraw();
        return;
    case Qt::Key_T:
        plot->Toggle(CPlot::kTitleCode);
        SetModified();
        Redraw();
        return;
    case Qt::Key_L:
        // Unlike A, B and T, labels do not mark the document modified.
        plot->ToggleLabels();
        Redraw();
        return;
    case Qt::Key_N:
        plot->SetRecompute(1);
        SetModified();
        Redraw();
        return;
    case Qt::Key_H:
        zel::ShowHelpPage(QStringLiteral("zelmorahlp/zelmora.chm"), "");
        return;
    default:
        if (const int mode = ModeOfKey(key); mode >= 0) {
            // Set on press and cleared on release; several modes may be held at once.
            m_Modes[mode] = true;
            return;
        }
        if (!zel::ScrollByKey(*this, key)) event->ignore();
    }
}

void CPlotView::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats as releases and presses: the mode stays.
    if (!event->isAutoRepeat()) {
        if (const int mode = ModeOfKey(event->key()); mode >= 0) {
            m_Modes[mode] = false;
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

// --- mouse -------------------------------------------------------------------------------

void CPlotView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    CPlot* plot = GetCurrentPlot();
    if (event->button() == Qt::LeftButton) {
        if (plot) {
            // The hit test works in page units, so the scroll position is included.
            if (CPlotText* text = FindPlotText(*plot, ToPage(position))) {
                m_pDraggedText = text;
                m_bViewDrag = false;
                // The plot's text-drag flag is cleared again on release or when the view loses
                // focus.
                if (!plot->IsTextDrag()) plot->ToggleTextDrag();
                event->accept();
                return;
            }
        }
        // Taken, so that the moves of the drag come here.
        m_bViewDrag = true;
        m_LastPoint = position;
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (plot) {
            zel::CQtMeasureCanvas dc(Dpi());
            const zel::CPoint at = ToPage(position);
            // The text is edited at the page point, with a screen-resolution canvas for measuring.
            plot->EditText(dc, at.x, at.y);
        }
        // The document counts a right-click as an edit, with or without a plot.
        m_LastPoint = position;
        SetModified();
        Redraw();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CPlotView::mouseMoveEvent(QMouseEvent* event) {
    CPlot* plot = GetCurrentPlot();
    if (!plot) return;
    const QPoint position = event->position().toPoint();
    if (m_bViewDrag) {
        // m_LastPoint is updated at the end, so each move applies only its own difference.
        const int dx = position.x() - m_LastPoint.x();
        const int dy = position.y() - m_LastPoint.y();
        auto step = [&] { Redraw(); };
        if (m_Modes[Zoom]) {
            // Only the sign of dy counts: dragging down zooms in.
            plot->SetZoom(plot->GetZoom() + (dy > 0 ? kZoomStep : -kZoomStep));
            step();
        }
        if (m_Modes[Eye]) {
            // 50 pixels down change the eye distance by 1.
            plot->SetEyeDistance(plot->GetEyeDistance() + dy / 50.0);
            step();
        }
        if (m_Modes[Pan]) {
            // 100 units (1 mm) per pixel: dx = 3 moves the pan X by -300, dy = 3 moves the pan Y
            // by +300.
            plot->SetPanX(zel::TruncToInt(double(plot->GetPanX()) - 100.0 * dx));
            plot->SetPanY(zel::TruncToInt(double(plot->GetPanY()) + 100.0 * dy));
            step();
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (!m_Modes[LightX + axis]) continue;
            CVector light = plot->GetLightVector();
            (axis == 0 ? light.x : axis == 1 ? light.y : light.z) += dy / 20.0;
            plot->SetLightVector(light);
            step();
        }
        int* angles = plot->GetAngles();
        if (m_Modes[RotateX]) {
            // Widened to long long before adding dy, so the sum cannot overflow an int.
            plot->SetAngles(ReduceAngle(static_cast<long long>(angles[0]) + dy), angles[1], angles[2]);
            plot->RotateX(Radians(dy));
            step();
        }
        if (m_Modes[RotateY]) {
            plot->SetAngles(angles[0], ReduceAngle(static_cast<long long>(angles[1]) + dx), angles[2]);
            plot->RotateY(Radians(dx));
            step();
        }
        if (m_Modes[RotateZ]) {
            plot->RotateZ(Radians(dy));
            plot->SetAngles(angles[0], angles[1], ReduceAngle(static_cast<long long>(angles[2]) + dy));
            step();
        }
        m_LastPoint = position;
    } else if (CPlotText* text = DraggedText()) {
        viewport()->setCursor(Qt::CrossCursor);
        text->SetPosition(ToPage(position));
        m_LastPoint = position;
        Redraw();
    }
    // Any move over a plot counts as an edit of the document, as the view has
    // always done, even with no button or key held.
    SetModified();
}

void CPlotView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends a drag.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    CPlot* plot = GetCurrentPlot();
    if (plot && !m_bViewDrag) {
        if (CPlotText* text = DraggedText()) {
            // The text's final place is the release point, and the plot leaves text-drag mode.
            text->SetPosition(ToPage(event->position().toPoint()));
            if (plot->IsTextDrag()) plot->ToggleTextDrag();
        }
    }
    // Both drag states end here, whichever of them was on.
    m_pDraggedText = nullptr;
    m_bViewDrag = false;
    viewport()->unsetCursor();
    Redraw();
}

void CPlotView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Ends the plot's text-drag mode, so it does not stay on once the view has no focus.
    if (CPlot* plot = GetCurrentPlot(); plot && plot->IsTextDrag()) plot->ToggleTextDrag();
}

// --- commands ------------------------------------------------------------------------------

bool CPlotView::OnCommand(int id) {
    switch (id) {
    case cmd::PlotExport:
        OnPlotExport();
        return true;
    case cmd::PlotCopy:
    case cmd::EditCopy:
        CopyToClipboard();
        return true;
    case cmd::FilePrint:
    case cmd::FilePrintDirect:
    case cmd::FilePrintPreview:
        PrintCommand(id);
        return true;
    case cmd::ContextHelp:
        OnHelp();
        return true;
    default:
        return false;
    }
}

bool CPlotView::OnUpdateCommand(CCmdUI& ui) {
    switch (ui.id) {
    case cmd::PlotExport:
        // Export needs a chosen plot; the other commands are always enabled here.
        ui.Enable(m_pDocument->IsPlotChosen());
        return true;
    case cmd::PlotCopy:
    case cmd::EditCopy:
    case cmd::FilePrint:
    case cmd::FilePrintDirect:
    case cmd::FilePrintPreview:
    case cmd::ContextHelp:
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}

void CPlotView::OnHelp() {
    zel::ShowHelpTopic("::2dview.htm");
}

void CPlotView::CopyToClipboard() {
    // The plot is computed first if needed; the grab takes the viewport as it is painted.
    PreparePlot();
    const QImage image = viewport()->grab().toImage();
    QGuiApplication::clipboard()->setImage(image);
}

void CPlotView::OnPlotExport() {
    CPlot* plot = GetCurrentPlot();
    if (!plot) return;
    PreparePlot();
    zel::CQtMeasureCanvas reference(Dpi());
    // A screen-resolution canvas serves as the reference for the export.
    plot->ExportEMF(reference);
    // All views are updated, since the export may have changed what they show.
    m_pDocument->UpdateAllViews();
}

void CPlotView::PrintPlot(QPrinter* printer, double thinnestPen) {
    if (!printer) return;
    // The paper's corner is the page's corner, in the page's orientation.
    printer->setFullPage(true);
    if (const CPlot* plot = GetCurrentPlot())
        printer->setPageOrientation(plot->GetPageSetup().m_bPortrait ? QPageLayout::Portrait
                                                                     : QPageLayout::Landscape);
    QPainter painter;
    // Nothing is drawn when the painter cannot start on the printer.
    if (!painter.begin(printer)) return;
    // The canvas works at the printer's resolution, so page units map to printer pixels.
    zel::CPainterCanvas dc(painter, printer->resolution(), thinnestPen);
    OnDraw(dc);
    painter.end();
}

void CPlotView::PrintCommand(int id) {
    QPrinter local(QPrinter::HighResolution);
    // The shared printer keeps the session's settings; otherwise a high-resolution printer exists
    // only for this call.
    QPrinter* printer = GetSharedPrinter() ? GetSharedPrinter() : &local;
    PreparePlot();
    // This print only: the printer's own settings come back afterwards.
    const QPageLayout layout = printer->pageLayout();
    const bool fullPage = printer->fullPage();
    if (const CPlot* plot = GetCurrentPlot())
        printer->setPageOrientation(plot->GetPageSetup().m_bPortrait ? QPageLayout::Portrait
                                                                     : QPageLayout::Landscape);
    if (id == cmd::FilePrintPreview) {
        RunPrintPreview(printer, this,
                        [this](QPrinter* target, double thinnestPen) { PrintPlot(target, thinnestPen); });
    } else if (id != cmd::FilePrint || QPrintDialog(printer, this).exec() == QDialog::Accepted) {
        PrintPlot(printer);
    }
    // Both the full-page setting and the page layout are restored, whichever branch ran.
    printer->setFullPage(fullPage);
    printer->setPageLayout(layout);
}
