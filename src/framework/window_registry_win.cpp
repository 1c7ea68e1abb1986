#include "framework/window_registry.h"

#include <unordered_map>

namespace vcl {

namespace {

struct Entry {
  TWindowObject* object = nullptr;
  WNDPROC classProc = nullptr;  // a subclassed system window's own procedure
};

std::unordered_map<HWND, Entry>& Table() {
  static std::unordered_map<HWND, Entry> table;
  return table;
}

}  // namespace

LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* object = static_cast<TWindowObject*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (object) {
      Table()[hwnd] = Entry{object, nullptr};
      object->AttachWindow(hwnd);
    }
  }
  auto it = Table().find(hwnd);
  if (it == Table().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const Entry entry = it->second;
  const LRESULT result = entry.object->WindowProc(hwnd, msg, wParam, lParam);
  // The last message a window gets: it leaves the table with it.
  if (msg == WM_NCDESTROY) Table().erase(hwnd);
  return result;
}

HWND CreateObjectWindow(TWindowObject* object, DWORD exStyle, const char* className, const char* title,
                        DWORD style, int x, int y, int width, int height, HWND parent) {
  return CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                         GetModuleHandleA(nullptr), object);
}

WNDPROC SubclassWindow(HWND hwnd, TWindowObject* object) {
  const auto classProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  Table()[hwnd] = Entry{object, classProc};
  object->AttachWindow(hwnd);
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectWindowProc));
  return classProc;
}

TWindowObject* FindWindowObject(HWND hwnd) {
  auto it = Table().find(hwnd);
  return it == Table().end() ? nullptr : it->second.object;
}

void ForgetWindow(HWND hwnd) {
  auto it = Table().find(hwnd);
  if (it == Table().end()) return;
  // A subclassed window gets its class's procedure back, so that its
  // destruction runs as the class expects.
  if (it->second.classProc) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.classProc));
  Table().erase(it);
}

}  // namespace vcl
