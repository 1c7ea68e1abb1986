#pragma once
// The framework's standard message boxes. They are the system's message box:
// its modal loop is seen by the application's message filters through the
// message-filter hook (see application.h).
#include <string>

namespace vcl {

// A box with the text, an OK button and no icon, captioned with the
// application's title, owned by the active window.
void ShowMessage(const std::string& text);


}  // namespace vcl
