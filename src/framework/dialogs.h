#pragma once
// The framework's standard message boxes. They are the system's message box:
// its modal loop is seen by the application's message filters through the
// message-filter hook (see application.h).
#include <string>

namespace vcl {

// A box with the text, an OK button and no icon, captioned with the
// application's title, owned by the active window.
void ShowMessage(const std::string& text);

// A box with OK (the default) and Cancel; Escape answers Cancel. `icon` is one
// of the system's MB_ICON* flags. True when OK was pressed.
bool MessageDlgOkCancel(const std::string& text, const std::string& caption, unsigned icon);

}  // namespace vcl
