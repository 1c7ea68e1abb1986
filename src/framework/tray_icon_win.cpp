#include "framework/tray_icon.h"

#include <shellapi.h>

#include <cstring>

#include "framework/application.h"

namespace vcl {

namespace {
constexpr UINT kCallback = WM_APP + 0x200;
constexpr char kClass[] = "TCoolTrayIconWindow";
}  // namespace

void TPopupMenu::Popup(HWND owner, int x, int y) {
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < Items.size(); ++i)
    AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), Items[i]->Caption.c_str());
  // The owner must be foreground or the menu does not close when the user
  // clicks elsewhere.
  SetForegroundWindow(owner);
  const int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
  PostMessageA(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (cmd > 0 && static_cast<size_t>(cmd) <= Items.size() && Items[cmd - 1]->OnClick)
    GuardHandler(Items[cmd - 1]->OnClick);
}

TCoolTrayIcon::TCoolTrayIcon() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ObjectWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  window_ = CreateObjectWindow(this, 0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr);
}

TCoolTrayIcon::~TCoolTrayIcon() {
  if (added_) Update(NIM_DELETE);
  if (window_) {
    ForgetWindow(window_);
    DestroyWindow(window_);
  }
}

LRESULT TCoolTrayIcon::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCallback && Enabled) {
    if (lParam == WM_RBUTTONUP && PopupMenu) {
      POINT pt;
      GetCursorPos(&pt);
      PopupMenu->Popup(hwnd, pt.x, pt.y);
    } else if (lParam == WM_LBUTTONDBLCLK && Application) {
      Application->Restore();
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void TCoolTrayIcon::Update(DWORD action) {
  NOTIFYICONDATAA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = window_;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  nid.hIcon = icon_;
  std::strncpy(nid.szTip, hint_.c_str(), sizeof nid.szTip - 1);
  Shell_NotifyIconA(action, &nid);
}

void TCoolTrayIcon::SetIcon(HICON icon) {
  icon_ = icon;
  if (added_) Update(NIM_MODIFY);
}

void TCoolTrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  if (added_) Update(NIM_MODIFY);
}

void TCoolTrayIcon::SetIconVisible(bool visible) {
  visible_ = visible;
  if (visible && !added_) {
    Update(NIM_ADD);
    added_ = true;
  } else if (!visible && added_) {
    Update(NIM_DELETE);
    added_ = false;
  }
}

}  // namespace vcl
