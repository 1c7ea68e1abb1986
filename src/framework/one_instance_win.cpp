#include "framework/one_instance.h"

#include <windows.h>

#include "framework/application.h"

namespace vcl {

namespace {
// The lock stays held for the life of the process: it is never closed. Beside
// it the first instance publishes its application window, so that a later
// instance finds it even after the title has changed from the default one
// (the project's title replaces it at start-up).
HANDLE g_lock = nullptr;
HANDLE g_published = nullptr;

void PublishWindow(const std::string& name, HWND hwnd) {
  g_published = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), name.c_str());
  if (!g_published) return;
  if (void* view = MapViewOfFile(g_published, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
    *static_cast<DWORD*>(view) = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hwnd));
    UnmapViewOfFile(view);
  }
}

HWND PublishedWindow(const std::string& name) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (!mapping) return nullptr;
  HWND hwnd = nullptr;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
    hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(*static_cast<DWORD*>(view)));
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  char cls[32] = {};
  if (!hwnd || !IsWindow(hwnd) || !GetClassNameA(hwnd, cls, sizeof cls) || lstrcmpA(cls, "TApplication") != 0)
    return nullptr;
  return hwnd;
}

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
  if (first_) {
    PublishWindow(LockName(title) + ".window", Application->Handle());
    return true;
  }

  Application->ShowMainForm = false;
  HWND other = PublishedWindow(LockName(title) + ".window");
  if (!other) {
    FindArgs args{&title, Application->Handle(), nullptr};
    EnumWindows(&FindOtherApp, reinterpret_cast<LPARAM>(&args));
    other = args.found;
  }
  if (other && other != Application->Handle()) {
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    else SetForegroundWindow(other);
  }
  Application->Terminate();
  return false;
}

}  // namespace vcl
