#include "framework/dialogs.h"

#include <windows.h>

#include "framework/application.h"

namespace vcl {

void ShowMessage(const std::string& text) {
  // It stands for one of our own dialogs: the filters see its messages.
  TApplication::FilteredDialogScope filtered;
  MessageBoxA(Application->DialogOwner(), text.c_str(), Application->Title().c_str(), MB_OK);
}


}  // namespace vcl
