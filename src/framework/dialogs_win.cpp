#include "framework/dialogs.h"

#include <windows.h>

#include "framework/application.h"

namespace vcl {

void ShowMessage(const std::string& text) {
  MessageBoxA(Application->DialogOwner(), text.c_str(), Application->Title().c_str(), MB_OK);
}

bool MessageDlgOkCancel(const std::string& text, const std::string& caption, unsigned icon) {
  const UINT type = MB_OKCANCEL | MB_DEFBUTTON1 | icon;
  return MessageBoxA(Application->DialogOwner(), text.c_str(), caption.c_str(), type) == IDOK;
}

}  // namespace vcl
