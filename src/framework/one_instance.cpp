#include "framework/one_instance.h"

#include <windows.h>

#include "framework/application.h"

namespace vcl {

namespace {
// The lock stays held for the life of the process: it is never closed.
HANDLE g_lock = nullptr;

struct FindArgs {
  const std::string* title;
  HWND self;
  HWND found;
};

BOOL CALLBACK FindOtherApp(HWND hwnd, LPARAM lParam) {
  auto* args = reinterpret_cast<FindArgs*>(lParam);
  if (hwnd == args->self) return TRUE;
  char cls[32] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpA(cls, "TApplication") != 0) return TRUE;
  int len = GetWindowTextLengthA(hwnd);
  std::string text(len + 1, '\0');
  text.resize(GetWindowTextA(hwnd, text.data(), len + 1));
  if (text != *args->title) return TRUE;
  args->found = hwnd;
  return FALSE;
}
}  // namespace

std::string TOneInstance::LockName(const std::string& title) {
  std::string name = "velmora.OneInstance.";
  for (char c : title) name += c == '\\' ? '/' : c;
  return name;
}

bool TOneInstance::Check() {
  if (g_lock) return first_;
  const std::string& title = Application->Title();
  g_lock = CreateMutexA(nullptr, FALSE, LockName(title).c_str());
  first_ = !(g_lock && GetLastError() == ERROR_ALREADY_EXISTS);
  if (first_) return true;

  Application->ShowMainForm = false;
  FindArgs args{&title, Application->Handle(), nullptr};
  EnumWindows(&FindOtherApp, reinterpret_cast<LPARAM>(&args));
  if (args.found) {
    if (IsIconic(args.found)) ShowWindow(args.found, SW_RESTORE);
    else SetForegroundWindow(args.found);
  }
  Application->Terminate();
  return false;
}

}  // namespace vcl
