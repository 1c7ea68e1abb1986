#pragma once
// A window-procedure hook: a handler that sees each message of one window
// before the window does, and may keep it from the window by setting
// `handled`. Works on any window of this thread, ours or a system class, by
// replacing its window procedure while attached. One hook per window.
#include <windows.h>

#include <functional>

namespace vcl {

struct THookMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

class TWindowHook {
 public:
  TWindowHook() = default;
  ~TWindowHook();
  TWindowHook(const TWindowHook&) = delete;
  TWindowHook& operator=(const TWindowHook&) = delete;

  // Hooks `window` (detaching from any earlier one); null detaches.
  void SetControl(HWND window);
  HWND Control() const { return window_; }

  // Called before the window receives a message. Setting handled keeps the
  // message from the window; Result is then what the window procedure returns.
  std::function<void(THookMessage& msg, bool& handled)> BeforeMessage;

 private:
  static LRESULT CALLBACK HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Detach();
  HWND window_ = nullptr;
  WNDPROC previous_ = nullptr;
};

}  // namespace vcl
