#pragma once
// Child controls of the forms: a windowed-control base with bounds, client
// alignment, enabling and focus; panels, push buttons and timers.
#include <windows.h>

#include <functional>
#include <string>

#include "framework/window_registry.h"

namespace vcl {

enum class TAlign { alNone, alClient };

// Fits the client-aligned controls among parent's direct children.
void RealignChildren(HWND parent);

// A child window with a registered class of its own (so tools can find it by
// class name) and the common control properties.
class TWinControl : public TWindowObject {
 public:
  explicit TWinControl(const char* className);
  virtual ~TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  // Creates the window inside `parent` (or moves it there when it exists).
  void SetParentWindow(HWND parent);
  HWND Handle() const { return handle_; }
  HWND ParentWindow() const { return parent_; }
  const std::string& ClassName() const { return className_; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);

  // alClient keeps the control filling its parent's client area.
  void SetAlign(TAlign align);
  TAlign Align() const { return align_; }
  void Realign();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool CanFocus() const;
  // Throws EInvalidOperation "Cannot focus a disabled or invisible window".
  void SetFocus();

  bool DoubleBuffered = false;

 protected:
  virtual DWORD Style() const { return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; }
  virtual DWORD ExStyle() const { return 0; }
  virtual void RegisterClassOnce();
  // Message handling; return true when handled (result set).
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
  virtual void CreateWindowHandle();
  // Runs once the control's window exists.
  virtual void HandleCreated() {}
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) final;
  void AttachWindow(HWND hwnd) final { handle_ = hwnd; }
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

  std::string className_;
  HWND handle_ = nullptr;
  HWND parent_ = nullptr;
  WNDPROC baseProc_ = nullptr;  // for controls built on a system class

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  bool enabled_ = true;
  bool visible_ = true;
};

// A plain coloured area that carries other controls and keeps alClient
// children fitted.
class TPanel : public TWinControl {
 public:
  TPanel() : TWinControl("TPanel") {}
  COLORREF Color() const { return color_; }
  void SetColor(COLORREF c);

 protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  COLORREF color_ = GetSysColor(COLOR_BTNFACE);
};

// A push button (the system's BUTTON class, subclassed).
class TButton : public TWinControl {
 public:
  TButton() : TWinControl("BUTTON") {}
  std::string Caption;
  std::function<void()> OnClick;
  // Runs the click handler as a user's click would.
  void Click();

 protected:
  DWORD Style() const override { return WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON; }
  void RegisterClassOnce() override {}
  void CreateWindowHandle() override;
};

// A window timer on the forms' thread.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  void SetInterval(UINT ms);
  UINT Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  std::function<void()> OnTimer;

 private:
  void Update();
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
  UINT_PTR id_ = 0;
  UINT interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace vcl
