#include <windows.h>

#include "framework/application.h"
#include "framework/choosers.h"
#include "framework/dialogs.h"
#include "framework/errors.h"
#include "framework/message_dialog.h"
#include "framework/printer.h"
#include "shell/form1_adapters.h"
#include "shell/main_form.h"

namespace {

// The system's dialogs give the activation back to their owner when they
// close but not the keyboard focus to the control that had it (the player),
// so the movie would stop receiving keys. This puts it back.
class KeepFocus {
 public:
  KeepFocus() : previous_(GetFocus()) {}
  ~KeepFocus() {
    if (previous_ && IsWindow(previous_) && IsWindowEnabled(previous_) && GetFocus() != previous_)
      SetFocus(previous_);
  }
  KeepFocus(const KeepFocus&) = delete;
  KeepFocus& operator=(const KeepFocus&) = delete;

 private:
  HWND previous_;
};

}  // namespace

std::optional<DialogButton> Form1Dialogs::MessageDlg(const std::string& text, DialogKind kind,
                                                     const std::vector<DialogButton>& buttons,
                                                     std::optional<DialogButton> defaultButton) {
  auto result = [](DialogButton b) {
    switch (b) {
      case DialogButton::Ok:
        return vcl::mrOk;
      case DialogButton::Cancel:
        return vcl::mrCancel;
      case DialogButton::Abort:
        return vcl::mrAbort;
      case DialogButton::Ignore:
        return vcl::mrIgnore;
    }
    return vcl::mrNone;
  };
  std::vector<vcl::TModalResult> shown;
  for (DialogButton b : buttons) shown.push_back(result(b));
  const vcl::TModalResult answer =
      vcl::MessageDlg(text, kind == DialogKind::Error ? vcl::TMsgDlgType::mtError : vcl::TMsgDlgType::mtInformation,
                      shown, defaultButton ? result(*defaultButton) : vcl::mrNone);
  for (DialogButton b : buttons)
    if (result(b) == answer) return b;
  return std::nullopt;
}

void Form1Dialogs::ShowMessage(const std::string& text) {
  KeepFocus focus;
  vcl::ShowMessage(text);
}

// The choosers and the print dialog are owned by the movie window, so they
// stay above it and it is disabled while they are open.
std::optional<std::string> Form1Dialogs::BrowseFile() {
  KeepFocus focus;
  return vcl::ExecuteOpenDialog(form_.Handle());
}

std::optional<std::string> Form1Dialogs::BrowseFolder() {
  KeepFocus focus;
  return vcl::ExecuteBrowseFolder(form_.Handle());
}

void Form1Dialogs::ShowPrintDialog() {
  KeepFocus focus;
  vcl::ExecutePrintDialog(form_.Handle());
}

void Form1Dialogs::PrintLines(const std::vector<std::string>& lines) {
  vcl::PrintTextLines(lines, vcl::Application->Title());
}
