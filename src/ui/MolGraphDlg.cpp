/*
 * Lists the gradient paths of a molecule's molecular graph and runs the three path searches as
 * jobs. A button goes through RunPathJob to RunJobAndShowLog with m_RecordLines. The registered
 * Compute methods then run the search on the worker, show a summary and queue a refill of the list
 * on the user-interface thread. List row k stands for entry k of MolGraphEntries, so deleting and
 * describing rebuild the entries and index them by the selected rows. OnCalcMolecularGraph runs
 * the dialog modally and marks the document modified.
 */
#include "ui/MolGraphDlg.h"
#include "ui/JobLaunch.h"

#include "analysis/CritPointSearch.h"
#include "analysis/MolecularGraph.h"
#include "analysis/Molecule.h"
#include "app/ComputeDlg.h"
#include "app/RecordDlg.h"
#include "platform/core/JobTable.h"
#include "platform/core/Prompt.h"
#include "platform/qt/UiThread.h"
#include "ui/OptionCommands.h"

#include <QFontDatabase>
#include <QListWidget>

#include <algorithm>
#include <cstdlib>

namespace {

using zel::ControlKind;
namespace ctl = zel::ctl;

// Unlike the integration dialog, this template gives an explicit size of 482 by 250.
const zel::SDialogTemplate& MolGraphTemplate() {
    using D = CMolGraphDlg;
    static const zel::SDialogTemplate dialog{
        D::IDD,
        "Calculation of paths connecting critical points",
        482,
        250,
        "MS Sans Serif",
        8,
        {
            {ControlKind::Static, -1, "Property function:", 7, 10, 62, 8},
            {ControlKind::Edit, D::kFieldName, "", 72, 7, 200, 14, ctl::kReadOnly | ctl::kCentre},
            {ControlKind::PushButton, D::kOptions, "Options", 400, 7, 75, 14},
            {ControlKind::Static, -1, "Calculate ...", 7, 28, 100, 8},
            // The three path buttons share the dialog's width by the length of their captions.
            {ControlKind::PushButton, D::kBondPaths, "Paths uphill from (3,-1) critical points", 7, 38, 136,
             14},
            {ControlKind::PushButton, D::kRingCagePaths, "Paths downhill from (3,+1) critical points", 150,
             38, 148, 14},
            {ControlKind::PushButton, D::kRingBondPaths, "Paths connecting (3,-1) and (3,+1)critical points",
             305, 38, 170, 14},
            {ControlKind::Static, -1, "List of molecular graph paths", 7, 58, 200, 8},
            {ControlKind::ListBox, D::kPathList, "", 7, 68, 468, 150, ctl::kMultiSelect | ctl::kVScroll},
            {ControlKind::PushButton, zel::IDOK, "OK", 7, 226, 60, 14, ctl::kDefault},
            {ControlKind::PushButton, D::kDescribeSelected, "Describe Selected Paths", 90, 226, 110, 14},
            {ControlKind::CheckBox, D::kLongDescription, "Long path description", 206, 229, 100, 10},
            {ControlKind::PushButton, D::kDeleteSelected, "Delete Selected Paths", 365, 226, 110, 14},
        },
    };
    return dialog;
}

ZEL_REGISTER_DIALOG_TEMPLATE(MolGraphTemplate);

} // namespace

CMolGraphDlg::CMolGraphDlg(CMolecule* molecule, QWidget* parent)
    : CDialog(MolGraphTemplate(), parent), m_pMolecule(molecule) {
    SetHelpTopic("::molecular_graph.htm");
    if (auto* list = DlgItem<QListWidget>(kPathList))
        list->setSelectionMode(QAbstractItemView::MultiSelection); // a click toggles a line
    OnCheckedCommand(kBondPaths, [this] { OnBondPaths(); });
    OnCheckedCommand(kRingCagePaths, [this] { OnRingCagePaths(); });
    OnCheckedCommand(kRingBondPaths, [this] { OnRingBondPaths(); });
    OnCheckedCommand(kDeleteSelected, [this] { OnDeleteSelectedPaths(); });
    OnCheckedCommand(kDescribeSelected, [this] { OnDescribeSelectedPaths(); });
    OnCommand(kOptions, [this] { OnOptions(); });
}

void CMolGraphDlg::DoDataExchange(zel::CDataExchange& dx) {
    dx.Check(kLongDescription, m_bLongDescription);
    dx.Text(kFieldName, m_strFieldName);
}

// m_pMolecule is dereferenced throughout, so it must not be null.
bool CMolGraphDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strFieldName = m_pMolecule->GetPropertyName(-1);
    if (auto* list = DlgItem<QListWidget>(kPathList)) {
        const CListFont* font = m_pMolecule->GetFont();
        // Same rules as elsewhere: a named face replaces the fixed-pitch default, the size is
        // |Height| pixels when Height is nonzero, and a weight of 600 or more is bold.
        QFont listFont = font->FaceName.empty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                : QFont(QString::fromStdString(font->FaceName));
        if (font->Height != 0) listFont.setPixelSize(std::abs(font->Height));
        if (font->Weight > 0) listFont.setWeight(font->Weight >= 600 ? QFont::Bold : QFont::Normal);
        listFont.setItalic(font->Italic != 0);
        list->setFont(listFont);
    }
    // The field name is set after the base initialisation, so it must be pushed to its read-only
    // field here.
    UpdateData(false);
    FillPathList();
    return true;
}

// Records the row at the top of the view, rebuilds all lines from the molecule, then scrolls that
// row back to the top. Example: if row 12 was on top and only 10 lines remain, no scrolling
// happens.
void CMolGraphDlg::FillPathList() {
    auto* list = DlgItem<QListWidget>(kPathList);
    if (!list) return;
    const QModelIndex topIndex = list->indexAt(QPoint(0, 0));
    const int top = topIndex.isValid() ? topIndex.row() : 0;
    {
        // Blocks item and selection signals while the list is cleared and filled.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const SMolGraphEntry& entry : MolGraphEntries(*m_pMolecule))
            list->addItem(QString::fromStdString(entry.Text));
    }
    if (top < list->count()) list->scrollToItem(list->item(top), QAbstractItemView::PositionAtTop);
}

// The search writes its records into m_RecordLines; the counts decide the message.
void CMolGraphDlg::ComputeBondPaths() {
    CJobStateProgress progress;
    ShowPathCounts(CalcBondPaths(*m_pMolecule, m_RecordLines, progress), "No (3,-1) critical points available");
}

void CMolGraphDlg::ComputeRingCagePaths() {
    CJobStateProgress progress;
    ShowPathCounts(CalcRingCagePaths(*m_pMolecule, m_RecordLines, progress), "No (3,+1) critical points available");
}

void CMolGraphDlg::ShowPathCounts(const SPathCounts& counts, const char* noPoints) {
    // No trial means there was no starting point: only noPoints is shown and the list is not
    // refilled.
    if (counts.Trials == 0) {
        zel::ShowMessageBox(noPoints, zel::PromptButtons::OK);
        return;
    }
    // A job that a path too long for the memory ended says so in place of
    // its summary.
    zel::ShowMessageBox(counts.Failure.empty() ? PathSummary(counts) : counts.Failure, zel::PromptButtons::OK);
    zel::RunOnUiThread([this] { FillPathList(); });
}

// Unlike ShowPathCounts, there is no zero check here: the summary or failure text is always shown,
// and the list is refilled only when a probe ran.
void CMolGraphDlg::ComputeRingBondPaths() {
    CJobStateProgress progress;
    const SRingBondCounts counts = CalcRingBondPaths(*m_pMolecule, m_RecordLines, progress);
    zel::ShowMessageBox(counts.Failure.empty() ? RingBondSummary(counts) : counts.Failure,
                        zel::PromptButtons::OK);
    if (counts.Probes > 0) zel::RunOnUiThread([this] { FillPathList(); });
}

void CMolGraphDlg::RunPathJob(const char* title, int jobType) {
    // Passes m_RecordLines so the record shown afterwards is the one the job bodies wrote into.
    RunJobAndShowLog(*m_pMolecule, title, this, jobType, m_RecordLines);
}

void CMolGraphDlg::OnBondPaths() {
    RunPathJob("Computation of bond paths", zel::kJobBondPaths);
}

void CMolGraphDlg::OnRingCagePaths() {
    RunPathJob("Computation of Ring-Cage paths", zel::kJobRingCagePaths);
}

void CMolGraphDlg::OnRingBondPaths() {
    RunPathJob("Computation of Ring-Bond paths", zel::kJobRingBondPaths);
}

std::vector<int> CMolGraphDlg::SelectedLines() const {
    std::vector<int> rows;
    if (auto* list = DlgItem<QListWidget>(kPathList)) {
        for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
            rows.push_back(index.row());
    }
    // The selection model gives no particular order, so the rows are sorted ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CMolGraphDlg::OnDeleteSelectedPaths() {
    const std::vector<int> rows = SelectedLines();
    if (rows.empty()) return;
    // Take the paths first: line k stands for the k-th path of the walk.
    const std::vector<SMolGraphEntry> entries = MolGraphEntries(*m_pMolecule);
    std::vector<CGradPath*> doomed;
    for (int row : rows)
        if (row < static_cast<int>(entries.size())) doomed.push_back(entries[row].Path);
    for (CGradPath* path : doomed)
        delete path; // leaves the lists of both its ends
    FillPathList();
}

void CMolGraphDlg::OnDescribeSelectedPaths() {
    const std::vector<int> rows = SelectedLines();
    if (rows.empty()) return;
    // The record holds only the reports of the selected paths, in row order, and
    // m_bLongDescription chooses the long form.
    m_RecordLines.Clear();
    const std::vector<SMolGraphEntry> entries = MolGraphEntries(*m_pMolecule);
    for (int row : rows)
        if (row < static_cast<int>(entries.size()))
            entries[row].Path->WriteReport(m_RecordLines, m_bLongDescription != 0);
    CRecordDlg record(&m_RecordLines);
    record.DoModal();
}

void CMolGraphDlg::OnOptions() {
    OnGradientPathOptions(*m_pMolecule);
}

void RegisterMolGraphJobs() {
    // Puts each of the three member functions into the job table under its job id.
    zel::RegisterJobMethod(zel::kJobBondPaths, &CMolGraphDlg::ComputeBondPaths);
    zel::RegisterJobMethod(zel::kJobRingCagePaths, &CMolGraphDlg::ComputeRingCagePaths);
    zel::RegisterJobMethod(zel::kJobRingBondPaths, &CMolGraphDlg::ComputeRingBondPaths);
}

void OnCalcMolecularGraph(CMolecule& molecule, QWidget* parent) {
    CMolGraphDlg dialog(&molecule, parent);
    dialog.DoModal();
    // Marked even when nothing was computed or deleted.
    if (IMoleculeDocument* document = molecule.GetDocument()) document->SetModifiedFlag(true);
}
