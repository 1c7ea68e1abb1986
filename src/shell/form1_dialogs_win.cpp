#include <windows.h>

#include "framework/dialogs.h"
#include "framework/errors.h"
#include "shell/form1_adapters.h"
#include "shell/main_form.h"

namespace {

[[noreturn]] void NotAvailable(const char* what) { throw vcl::Exception(std::string(what) + " is not available"); }

}  // namespace

std::optional<DialogButton> Form1Dialogs::MessageDlg(const std::string& text, DialogKind kind,
                                                     const std::vector<DialogButton>& buttons,
                                                     std::optional<DialogButton> defaultButton) {
  // The information question of the exit command: OK and Cancel, OK the
  // default, which the system's message box offers as it is.
  const bool okCancel = buttons == std::vector<DialogButton>{DialogButton::Ok, DialogButton::Cancel};
  if (kind != DialogKind::Information || !okCancel || defaultButton != DialogButton::Ok)
    NotAvailable("This message box");
  if (vcl::MessageDlgOkCancel(text, "Information", MB_ICONINFORMATION)) return DialogButton::Ok;
  return DialogButton::Cancel;
}

void Form1Dialogs::ShowMessage(const std::string& text) { vcl::ShowMessage(text); }

std::optional<std::string> Form1Dialogs::BrowseFile() { NotAvailable("The open dialog"); }

std::optional<std::string> Form1Dialogs::BrowseFolder() { NotAvailable("The folder chooser"); }

void Form1Dialogs::ShowPrintDialog() { NotAvailable("The print dialog"); }

void Form1Dialogs::PrintLines(const std::vector<std::string>&) { NotAvailable("Printing"); }
