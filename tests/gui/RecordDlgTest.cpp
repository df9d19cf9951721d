/*
 * Tests the record dialog: it lists a text record's lines, saves them to a chosen file, reports a
 * file it cannot write, and opens a very large record without stalling the event loop. The fixture
 * installs a scripted prompt service and a scripted file chooser, so saving asks no real user and
 * records every request and message. Tests that show the dialog do their checks in a WhenVisible
 * action, which runs inside DoModal's own loop; that action must close the dialog, or DoModal does
 * not return.
 */
#include "GuiTestSupport.h"

#include "app/RecordDlg.h"
#include "platform/core/Format.h"
#include "platform/core/FileChooser.h"
#include "platform/core/Prompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QIdentityProxyModel>
#include <QPushButton>
#include <QTimer>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

class RecordDlgTest : public ::testing::Test {
protected:
    // The application must exist before any widget is made. The four lines include one of a single
    // space and several with leading blanks, so the saved bytes show that each line is written as
    // it stands.
    void SetUp() override {
        zel::test::App();
        m_lines.Add("Found 2 new critical points, 0 unsuccessful tries.");
        m_lines.Add(" ");
        m_lines.Add("      Singular Hessian Matrix in Newton iteration.");
        m_lines.Add("   1  (3,-3)   0.00000000e+000  -1.43000000e-001   1.10000000e-001");
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        // A file that cannot be read gives a non-empty marker, so the byte comparison then fails
        // with a readable value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    zel::CTextRecord m_lines;
    zel::CScriptedPrompts m_prompts;
    // Each guard is declared after the scripted object it takes, so it is destroyed before that
    // object, since members are destroyed in reverse order.
    zel::ScopedPromptService m_promptGuard{m_prompts};
    zel::CScriptedFileChooser m_chooser;
    zel::ScopedFileChooserService m_chooserGuard{m_chooser};
    QTemporaryDir m_folder;
};

TEST_F(RecordDlgTest, ShowsTheLinesAndSavesThemByteForByte) {
    const QString path = QDir(m_folder.path()).filePath(QStringLiteral("log.txt"));
    // The chooser's one queued answer, used up by the click on the save button.
    m_chooser.PushAnswer(path.toStdString());
    CRecordDlg dlg(&m_lines);
    std::vector<std::string> shown;
    bool openAfterSave = false;
    zel::test::WhenVisible<CRecordDlg>([&](CRecordDlg*) {
        shown = zel::test::ListLines(dlg.DlgItem<QAbstractItemView>(CRecordDlg::kLineList));
        dlg.DlgItem<QPushButton>(CRecordDlg::kSaveToFile)->click();
        // The save click runs to its end before the next line, so this shows whether saving leaves
        // the dialog open.
        openAfterSave = dlg.isVisible();
        dlg.DlgItem<QPushButton>(zel::IDOK)->click();
        // If OK left the dialog open, end it with another code, so DoModal returns and the check
        // below fails instead of hanging.
        if (dlg.isVisible()) dlg.done(zel::IDABORT);
    });
    EXPECT_EQ(dlg.DoModal(), zel::IDOK);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Record of calculation"));

    EXPECT_EQ(shown, m_lines.Lines());
    EXPECT_TRUE(openAfterSave);
    // Every line, the last one too, ends in CR LF, and the line of one space keeps its space.
    EXPECT_EQ(ReadFile(path),
              QByteArray("Found 2 new critical points, 0 unsuccessful tries.\r\n"
                         " \r\n"
                         "      Singular Hessian Matrix in Newton iteration.\r\n"
                         "   1  (3,-3)   0.00000000e+000  -1.43000000e-001   1.10000000e-001\r\n"));
    ASSERT_EQ(m_chooser.Requests().size(), 1u);
    const zel::SFileRequest request = m_chooser.Requests().front();
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.filter, "Text Files (*.txt)|*.txt||");
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_TRUE(m_prompts.Texts().empty());
    EXPECT_EQ(m_lines.Size(), 4u); // read, not changed
}

TEST_F(RecordDlgTest, AFileThatCannotBeWrittenIsSaid) {
    struct Case {
        std::optional<std::string> path;
        std::vector<std::string> messages;
    };
    // The first path lies in a folder that does not exist, so the file cannot be opened.
    const Case cases[] = {
        {QDir(m_folder.path()).filePath(QStringLiteral("missing/log.txt")).toStdString(),
         {"Could not open file"}},
        {std::string("/dev/full"), {"Could not write file /dev/full: the record was not saved completely."}}, // opens, but every write fails
        {std::nullopt, {}},                                   // the user cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("cancelled"));
        // Fresh prompts for each case, so each case's messages start empty. This guard is made
        // after the fixture's, for this pass only.
        zel::CScriptedPrompts prompts;
        zel::ScopedPromptService guard(prompts);
        m_chooser.PushAnswer(c.path);
        CRecordDlg dlg(&m_lines);
        // SaveToFile is called on a dialog that is never shown.
        dlg.SaveToFile();
        EXPECT_EQ(prompts.Texts(), c.messages);
    }
}

} // namespace

namespace {

// Notes which rows a view asks to show.
class CRowsAsked : public QIdentityProxyModel {
public:
    QVariant data(const QModelIndex& index, int role) const override {
        // Notes each row a view asks text for; the set is mutable because data() is const.
        if (role == Qt::DisplayRole) rows.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
    mutable std::set<int> rows;
};

} // namespace

// The log of a 64,000-try grid search (seven lines a try) opens in one step,
// without holding up the window: the list takes the record whole (the old list
// box took it line by line, for seconds), asks only for the lines in sight,
// and a timer of the main window keeps firing while the dialog shows the
// lines and scrolls to the last of them.
TEST_F(RecordDlgTest, ALogOfAnyLengthOpensWithoutBlockingTheWindow) {
    zel::CTextRecord log;
    log.Add("Newton's method, starting at points of a grid");
    log.Add("");
    // 2 header lines plus 64,000 tries of 7 lines each: 448,002 rows, the count checked below.
    for (int i = 0; i < 64000; ++i) {
        log.Add("Newton iteration for RHO, electron density:");
        log.Add(zel::Sprintf("      Starting point: x =%11.6lf,  y =%11.6lf,   z =%11.6lf", 0.1 * i, -0.2, 0.3));
        log.Add("");
        log.Add("      Iteration no 7:");
        log.Add("      Found point: x =   1.000000,  y =   2.000000,   z =   3.000000");
        log.Add("      Result is already in the list of critical points.");
        log.Add("");
    }
    QWidget window;
    window.show();
    QTimer ticker(&window);
    int ticks = 0;
    // The ticker counts timer events of the main window. If showing the dialog held up the event
    // loop, ticks would stop growing.
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] { ++ticks; });
    ticker.start(10);

    CRecordDlg dlg(&log, &window);
    auto* list = dlg.DlgItem<QAbstractItemView>(CRecordDlg::kLineList);
    ASSERT_NE(list, nullptr);
    CRowsAsked asked;
    asked.setSourceModel(list->model());
    list->setModel(&asked);
    int resets = 0, inserts = 0;
    // Connected after setSourceModel, so the reset that setSourceModel itself emits is not
    // counted. The one reset expected below comes later.
    QObject::connect(&asked, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&asked, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });

    std::vector<std::string> firstAndLast;
    int rows = 0;
    std::size_t rowsShown = 0;
    bool ticking = false;
    zel::test::WhenVisible<CRecordDlg>([&](CRecordDlg*) {
        list->scrollToBottom();
        const int before = ticks;
        // Waits for ten more ticks of the 10 ms timer while scrolled to the bottom. WaitUntil
        // gives false if the guard time runs out first.
        ticking = zel::test::WaitUntil([&] { return ticks >= before + 10; });
        rowsShown = asked.rows.size();
        const QAbstractItemModel* model = list->model();
        rows = model->rowCount();
        // The last row holds the empty line of the last try, so rows - 2 is that try's "Result is
        // already…" line.
        firstAndLast = {model->index(0, 0).data().toString().toStdString(),
                        model->index(rows - 2, 0).data().toString().toStdString()};
        dlg.EndDialog(zel::IDOK);
    });
    dlg.DoModal();
    ticker.stop();

    EXPECT_EQ(rows, 2 + 7 * 64000);
    EXPECT_EQ(firstAndLast, (std::vector<std::string>{"Newton's method, starting at points of a grid",
                                                      "      Result is already in the list of critical points."}));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);
    // The lines in sight at the top and at the bottom, a few dozen of them.
    EXPECT_GT(rowsShown, 0u);
    // Fewer than 1,000 of the 448,002 rows asked for shows that the view asks only for the lines
    // in sight.
    EXPECT_LT(rowsShown, 1000u) << rowsShown;
    EXPECT_TRUE(ticking);
}
