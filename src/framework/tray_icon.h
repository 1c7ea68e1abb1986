#pragma once
// The notification-area icon with its popup menu.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/window_registry.h"

namespace vcl {

class TMenuItem {
 public:
  std::string Caption;
  std::function<void()> OnClick;
};

class TPopupMenu {
 public:
  std::vector<TMenuItem*> Items;
  // Shows the menu at a screen point and runs the chosen item's handler.
  void Popup(HWND owner, int x, int y);
};

// The icon's notifications arrive at a hidden message window of its own.
class TCoolTrayIcon : public TWindowObject {
 public:
  TCoolTrayIcon();
  ~TCoolTrayIcon();
  TCoolTrayIcon(const TCoolTrayIcon&) = delete;
  TCoolTrayIcon& operator=(const TCoolTrayIcon&) = delete;

  void SetIcon(HICON icon);
  void SetHint(const std::string& hint);
  bool IconVisible() const { return visible_; }
  void SetIconVisible(bool visible);
  // A disabled icon ignores clicks.
  bool Enabled = true;
  TPopupMenu* PopupMenu = nullptr;

 private:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Update(DWORD action);
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  std::string hint_;
  bool visible_ = false;
  bool added_ = false;
};

}  // namespace vcl
