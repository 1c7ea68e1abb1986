#include "framework/dialogs.h"

#include <windows.h>

#include "framework/application.h"

namespace vcl {

void ShowMessage(const std::string& text) {
  MessageBoxA(Application->DialogOwner(), text.c_str(), Application->Title().c_str(), MB_OK);
}

bool MessageDlgOkCancel(const std::string& text, const std::string& caption, unsigned icon) {
  return MessageBoxA(Application->DialogOwner(), text.c_str(), caption.c_str(), MB_OKCANCEL | MB_DEFBUTTON1 | icon) == IDOK;
}

}  // namespace vcl
