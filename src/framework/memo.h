#pragma once
// A read-only multi-line text box (the system's EDIT class, subclassed), one
// line of text per line of the box. Its background is drawn by its parent
// (WM_CTLCOLORSTATIC): a form that wants another colour than the default
// answers that message with BackgroundBrush().
#include <windows.h>

#include <string>
#include <vector>

#include "framework/controls.h"

namespace vcl {

class TMemo : public TWinControl {
 public:
  TMemo() : TWinControl("EDIT") {}
  ~TMemo() override;

  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(const std::vector<std::string>& lines);

  // A flat box without a border.
  bool Border = true;
  COLORREF Color = GetSysColor(COLOR_WINDOW);
  HBRUSH BackgroundBrush();

 protected:
  DWORD Style() const override {
    return WS_CHILD | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | (Border ? WS_BORDER : 0);
  }
  void RegisterClassOnce() override {}
  void CreateWindowHandle() override;

 private:
  std::string Text() const;
  std::vector<std::string> lines_;
  HBRUSH brush_ = nullptr;
  COLORREF brushColor_ = 0;
};

}  // namespace vcl
