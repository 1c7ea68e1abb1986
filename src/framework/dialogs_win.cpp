#include "framework/dialogs.h"

#include <windows.h>

#include "framework/application.h"

namespace vcl {

void ShowMessage(const std::string& text) {
  MessageBoxA(Application->DialogOwner(), text.c_str(), Application->Title().c_str(), MB_OK);
}


}  // namespace vcl
