// The print spool: a print job (a title, the page rectangle, the orientation of the printer
// set-up, and its content as metafile bytes or text) is written whole to the next free
// jexprint<n>.wmf or jexprint<n>.txt of the working directory, and "[Print: <title>] <file>"
// goes out as a platform notice (never into the results).
#pragma once

#include <string>

namespace platform {

struct PrintJob {
    std::string title;
    int pageWidth = 0, pageHeight = 0;
    bool landscape = false;
    bool text = false;        // content is text (else metafile bytes)
    std::string content;
};

// Returns the file written, "" when it could not be written. With a print dialog set (the
// windowed program), the job goes to it first: the printer or PDF file it went to is returned,
// "-" when the dialog was cancelled (nothing printed, nothing to report).
std::string spoolPrintJob(const PrintJob& job);

// The print dialog of a front end with windows: 1 when the job was printed (`where` names the
// printer or file), 0 when it was cancelled, -1 when it leaves the job to the spool (no printer
// to print on, say). Null in jex.
extern int (*printDialogRenderer)(const PrintJob& job, std::string& where);

}  // namespace platform
