#pragma once
// Forms: top-level windows registered under their own class names (TForm1,
// TForm2, ...) so that tools and tests can find them, with the handlers the
// rest of the program hangs its behaviour on.
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/application.h"
#include "framework/window_registry.h"

namespace vcl {

enum class TPosition { poDesigned, poDesktopCenter, poScreenCenter };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormStyle { fsNormal, fsStayOnTop };

struct TCreateParams {
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;
  std::string className;
};

class TForm : public TWindowObject {
 public:
  explicit TForm(const char* className);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Construction in the order the program relies on: components and design
  // values, then the hooks that act once components exist (the
  // single-instance guard), then FormCreate (an error there goes to the
  // error box), then showing when the form is stored as visible.
  void Construct();

  HWND Handle();  // creates the window when it does not exist yet
  bool HandleAllocated() const { return handle_ != nullptr; }
  const std::string& ClassName() const { return className_; }

  void Show();
  // Shows the form as a modal dialog (Application->RunModal): the other
  // windows are disabled, and the call returns once the form is hidden again
  // (closed) or the application is asked to terminate.
  void ShowModal();
  void Hide();
  void Close();
  bool Visible() const;
  void SetVisible(bool v);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ClientWidth();
  int ClientHeight();
  void SetClientSize(int width, int height);

  TPosition Position = TPosition::poDesigned;
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // Changing the frame after the window exists recomputes its creation
  // parameters and applies the new style bits.
  void SetBorderStyle(TBorderStyle bs);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle fs);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState ws);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  void SetClientWidth(int v);
  void SetClientHeight(int v);

  // Translucency and colour key, both through a layered window.
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool on);
  uint8_t AlphaBlendValue() const { return alphaValue_; }
  void SetAlphaBlendValue(uint8_t v);
  bool TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(bool on);
  COLORREF TransparentColorValue() const { return keyColor_; }
  void SetTransparentColorValue(COLORREF c);

  void Repaint();
  // Recomputes the creation parameters and applies them to the window.
  void UpdateStyle();

  COLORREF Color = GetSysColor(COLOR_BTNFACE);
  HICON Icon = nullptr;
  bool DoubleBuffered = false;

 protected:
  // Design values and child components; runs first in Construct.
  virtual void LoadComponents() {}
  // Runs after LoadComponents and before FormCreate.
  virtual void AfterComponentsLoaded() {}
  virtual void CreateParams(TCreateParams& params);
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormActivate() {}
  virtual void FormPaint() {}
  virtual void FormResize() {}
  virtual bool FormCloseQuery() { return true; }
  virtual void FormClose(TCloseAction& action) {}
  // Own handling of a message before the defaults; return true when done.
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }

  // Runs right after the window exists: child controls create their windows here.
  virtual void HandleCreated() {}
  bool StoredVisible = true;

 private:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) final;
  void AttachWindow(HWND hwnd) final { handle_ = hwnd; }
  void CreateHandle();
  void ApplyPosition();
  void UpdateBoundsFromWindow();
  void ApplyLayered();

  std::string className_;
  HWND handle_ = nullptr;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
  bool visible_ = false;
  bool modal_ = false;
  bool modalClosed_ = false;
  // The control that gets the keyboard when the form is next activated: the
  // one that had it when the form lost the activation, or one made the
  // active control while the form was not active.
  HWND activeControl_ = nullptr;

 public:
  // Makes `control` (a window inside this form) the active control: it gets
  // the keyboard now when the form is the active window, else when the form
  // is next activated (focusing a control never activates its form).
  void SetActiveControl(HWND control);
  bool positionApplied_ = false;
  TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TWindowState pendingState_ = TWindowState::wsNormal;
  bool alphaBlend_ = false;
  uint8_t alphaValue_ = 255;
  bool transparentColor_ = false;
  COLORREF keyColor_ = 0;
};

}  // namespace vcl
