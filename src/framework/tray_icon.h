#pragma once
// The notification-area icon with its popup menu.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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

class TCoolTrayIcon {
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
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  void Update(DWORD action);
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  std::string hint_;
  bool visible_ = false;
  bool added_ = false;
};

}  // namespace vcl
