#include "framework/window_hook.h"

#include <unordered_map>

#include "framework/application.h"

namespace vcl {

namespace {
std::unordered_map<HWND, TWindowHook*>& Hooks() {
  static std::unordered_map<HWND, TWindowHook*> hooks;
  return hooks;
}
}  // namespace

TWindowHook::~TWindowHook() { Detach(); }

void TWindowHook::SetControl(HWND window) {
  Detach();
  if (!window || !IsWindow(window)) return;
  window_ = window;
  Hooks()[window] = this;
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWindowHook::HookProc)));
}

void TWindowHook::Detach() {
  if (!window_) return;
  // Put the previous procedure back only when nobody has replaced ours since.
  if (IsWindow(window_) &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window_, GWLP_WNDPROC)) == &TWindowHook::HookProc)
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  Hooks().erase(window_);
  window_ = nullptr;
  previous_ = nullptr;
}

LRESULT CALLBACK TWindowHook::HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Hooks().find(hwnd);
  if (it == Hooks().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TWindowHook* hook = it->second;
  const WNDPROC previous = hook->previous_;
  THookMessage message{msg, wParam, lParam, 0};
  bool handled = false;
  if (hook->BeforeMessage) GuardHandler([&] { hook->BeforeMessage(message, handled); });
  // The window's last message: the hook lets go of it.
  if (msg == WM_NCDESTROY) {
    auto again = Hooks().find(hwnd);
    if (again != Hooks().end()) {
      again->second->window_ = nullptr;
      again->second->previous_ = nullptr;
      Hooks().erase(again);
    }
  }
  if (handled) return message.Result;
  return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}

}  // namespace vcl
