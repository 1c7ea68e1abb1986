#include "framework/printer.h"

#include <commdlg.h>

#include <algorithm>

#include "framework/errors.h"

namespace vcl {

namespace {

// The current printer as the print dialog describes one: its DEVNAMES
// (driver, device, port) and DEVMODE (settings). Empty until the first use,
// which takes the system's default printer. Owned here for the life of the
// program.
HGLOBAL CurrentDevNames = nullptr;
HGLOBAL CurrentDevMode = nullptr;

void Replace(HGLOBAL& held, HGLOBAL fresh) {
  if (held && held != fresh) GlobalFree(held);
  held = fresh;
}

// Fills the current printer with the system's default one when none is held.
bool EnsurePrinter() {
  if (CurrentDevNames) return true;
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT;
  if (!PrintDlgA(&pd)) return false;
  Replace(CurrentDevNames, pd.hDevNames);
  Replace(CurrentDevMode, pd.hDevMode);
  return CurrentDevNames != nullptr;
}

// A device context for the current printer, or nullptr.
HDC CreatePrinterDC() {
  if (!EnsurePrinter()) return nullptr;
  auto* names = static_cast<DEVNAMES*>(GlobalLock(CurrentDevNames));
  if (!names) return nullptr;
  const char* base = reinterpret_cast<const char*>(names);
  auto* mode = CurrentDevMode ? static_cast<DEVMODEA*>(GlobalLock(CurrentDevMode)) : nullptr;
  HDC dc = CreateDCA(base + names->wDriverOffset, base + names->wDeviceOffset, nullptr, mode);
  if (mode) GlobalUnlock(CurrentDevMode);
  GlobalUnlock(CurrentDevNames);
  return dc;
}

class PrinterDC {
 public:
  explicit PrinterDC(HDC dc) : dc_(dc) {}
  ~PrinterDC() {
    if (dc_) DeleteDC(dc_);
  }
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

bool ExecutePrintDialog(HWND owner) {
  EnsurePrinter();
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.hDevNames = CurrentDevNames;
  pd.hDevMode = CurrentDevMode;
  pd.nCopies = 1;
  pd.Flags = PD_NOPAGENUMS | PD_NOSELECTION;
  const bool confirmed = PrintDlgA(&pd) != FALSE;
  // The dialog may hand back new blocks in place of the ones it was given,
  // on confirmation only; a cancelled dialog leaves the current printer.
  if (confirmed) {
    Replace(CurrentDevNames, pd.hDevNames);
    Replace(CurrentDevMode, pd.hDevMode);
  }
  return confirmed;
}

void PrintTextLines(const std::vector<std::string>& lines, const std::string& title) {
  PrinterDC printer(CreatePrinterDC());
  HDC dc = printer.get();
  if (!dc) throw Exception("There is no default printer currently selected");

  const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  const int pageHeight = GetDeviceCaps(dc, VERTRES);
  // Half an inch from the paper's edge where the printable area allows it.
  const int left = std::max(0, dpiX / 2 - GetDeviceCaps(dc, PHYSICALOFFSETX));
  const int top = std::max(0, dpiY / 2 - GetDeviceCaps(dc, PHYSICALOFFSETY));
  const int bottom = std::max(top + 1, pageHeight - top);

  HFONT font = CreateFontA(-MulDiv(10, dpiY, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                           "Courier New");
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int lineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);

  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title.c_str();
  const bool started = StartDocA(dc, &doc) > 0;
  bool ok = started && StartPage(dc) > 0;
  int y = top;
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    // A line that would cross the bottom margin starts a new page, unless it
    // is the first line of its page (a page always takes at least one).
    if (y > top && y + lineHeight > bottom) {
      ok = EndPage(dc) > 0 && StartPage(dc) > 0;
      y = top;
      if (!ok) break;
    }
    const std::string& line = lines[i];
    TextOutA(dc, left, y, line.data(), static_cast<int>(line.size()));
    y += lineHeight;
  }
  if (ok) ok = EndPage(dc) > 0 && EndDoc(dc) > 0;
  else if (started) AbortDoc(dc);

  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
  if (!ok) throw Exception("Printing failed");
}

}  // namespace vcl
