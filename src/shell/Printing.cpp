#include "shell/Printing.h"

#include <QEvent>
#include <QGraphicsView>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QtGlobal>

#include <cmath>

namespace {
QPrinter* g_pSharedPrinter = nullptr; // owned by the application
}

QPrinter* GetSharedPrinter() {
    return g_pSharedPrinter;
}

void SetSharedPrinter(QPrinter* printer) {
    g_pSharedPrinter = printer;
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

void DropNonNativeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message == QLatin1String("QPageSetupDialog: Cannot be used on non-native printers"))
        return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

} // namespace

std::unique_ptr<QPageSetupDialog> MakePageSetupDialog(QPrinter* printer, QWidget* parent) {
    g_previousHandler = qInstallMessageHandler(DropNonNativeWarning);
    auto dialog = std::make_unique<QPageSetupDialog>(printer, parent);
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    return dialog;
}

namespace {

// Paints the preview's pages again when the preview shows them at another
// scale than the one they were painted for: the preview scales what it has
// and would thin the lines out with the page.
class CPreviewScaleWatch : public QObject {
public:
    CPreviewScaleWatch(QPrintPreviewWidget* preview, QGraphicsView* view)
        : QObject(preview), m_preview(preview), m_view(view) {
        view->viewport()->installEventFilter(this);
    }

    // Printer pixels to one pixel as shown, at the zoom shown now; taken as
    // the scale the pages are painted for.
    double Painting() {
        m_painted = Shown();
        return m_painted > 0.0 ? 1.0 / m_painted : 1.0;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_queued &&
            std::abs(Shown() - m_painted) > 1e-9 * std::abs(Shown())) {
            // Not while the view paints: the pages are the view's items.
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                m_preview->updatePreview();
            });
        }
        return false;
    }

private:
    double Shown() const { return m_view->transform().m11(); }

    QPrintPreviewWidget* m_preview;
    QGraphicsView* m_view;
    double m_painted = 0.0;
    bool m_queued = false;
};

} // namespace

void RunPrintPreview(QPrinter* printer, QWidget* parent,
                     const std::function<void(QPrinter* target, double thinnestPen)>& draw) {
    QPrintPreviewDialog dialog(printer, parent);
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    auto* view = preview ? preview->findChild<QGraphicsView*>() : nullptr;
    CPreviewScaleWatch* watch = view ? new CPreviewScaleWatch(preview, view) : nullptr;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // The preview records the pages as pictures; a print from the
        // dialog paints on the printer itself.
        const QPaintEngine* engine = target->paintEngine();
        const bool previewing = engine && engine->type() == QPaintEngine::Picture;
        draw(target, previewing && watch ? watch->Painting() : 1.0);
    });
    dialog.exec();
}
