#pragma once
// The framework's own message dialog: a modal box centred on the screen with
// an icon, the text and a row of buttons, captioned after its kind. Unlike
// the system's message box it offers any set of buttons (Abort and Ignore
// alone, for instance) with or without a default, and it runs in the
// application's own modal loop, so the message filters see its messages.
#include <string>
#include <vector>

namespace vcl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// What a dialog answers: the button pressed, or mrNone when it was closed
// otherwise (its close box, or Escape without a Cancel button).
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// Buttons are given by the answer they stand for, in the order shown.
// defaultButton is answered by Return (mrNone: no default button); a Cancel
// button answers to Escape. The window's class is "TMessageForm".
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TModalResult>& buttons,
                        TModalResult defaultButton);

}  // namespace vcl
