#pragma once

#include <functional>
#include <memory>
// The printer the application prints on, kept between print jobs so Print
// Setup's choices (printer, paper, orientation) last for the session. Null
// while no application has set one; callers then print on a printer of their
// own.

class QPrinter;

QPrinter* GetSharedPrinter();
void SetSharedPrinter(QPrinter* printer);

class QPageSetupDialog;
class QWidget;

// File > Print Setup's dialog on the printer. Without a native printer the
// printer writes PDF files; Qt's page setup serves those as well but says on
// stderr that it is meant for native printers only, which is not so here:
// that one message is kept off stderr.
std::unique_ptr<QPageSetupDialog> MakePageSetupDialog(QPrinter* printer, QWidget* parent);

// File > Print Preview: runs Qt's preview dialog on the printer, modally.
// draw paints the pages on the printer it is given, with the narrowest width
// a line may have there, in printer pixels: in the preview, which shows the
// page scaled down, one pixel as shown at the preview's zoom, and the pages
// are painted again whenever the zoom changes; on paper (the dialog's print
// button) one printer pixel.
void RunPrintPreview(QPrinter* printer, QWidget* parent,
                     const std::function<void(QPrinter* target, double thinnestPen)>& draw);
