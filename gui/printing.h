// Printing in jexw: a print job goes through the print dialog to a printer or a PDF file
// instead of the print spool. Text is painted in the fixed-width font, page by page (a form
// feed starts a new page); a metafile is read by our metafile reader and painted on the page
// as large as it fits without changing its aspect.
#pragma once

#include <functional>

class QPrinter;
class QWidget;

namespace platform {
struct PrintJob;
}

namespace gui {

// Sets the print dialog (null puts the spool back). `dialogsShown`: whether a person can
// answer the dialog; where nobody can, the dialog takes its default (the default printer, or
// the spool when there is none). While answers are queued (a scripted run) it takes none, as
// jex's print takes none: the spool keeps the job.
void installprinting(QWidget* parent, std::function<bool()> dialogsShown);

// Paints the job on a printer already set up; false when it cannot be read or painted.
bool paintjob(QPrinter& printer, const platform::PrintJob& job);
// The lines of fixed-width text a page of this printer holds.
int linesperpage(QPrinter& printer);

}  // namespace gui
