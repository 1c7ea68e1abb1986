#pragma once
// The printer the program prints on and the print dialog that chooses it.
// Until the dialog picks another, the current printer is the system's
// default printer.
#include <windows.h>

#include <string>
#include <vector>

namespace vcl {

// The system's print dialog owned by `owner`, opened on the current printer.
// When the user confirms, the printer (and its settings) chosen there becomes
// the current printer. True when confirmed.
bool ExecutePrintDialog(HWND owner);

// Prints `lines` as one job named `title` on the current printer: one line
// under the other at the left edge of the page (inside a small margin), a new
// page when the next line would not fit. An empty list still runs a job with
// one blank page. Raises vcl::Exception when there is no printer or the job
// cannot be started.
void PrintTextLines(const std::vector<std::string>& lines, const std::string& title);

}  // namespace vcl
