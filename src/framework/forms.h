#pragma once
// Forms: top-level windows registered under their own class names (TForm1,
// TForm2, ...) so that tools and tests can find them, with the handlers the
// rest of the program hangs its behaviour on.
#include <windows.h>

#include <string>

#include "framework/application.h"

namespace vcl {

enum class TPosition { poDesigned, poDesktopCenter, poScreenCenter };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

struct TCreateParams {
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;
  std::string className;
};

class TForm {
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
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  COLORREF Color = GetSysColor(COLOR_BTNFACE);
  HICON Icon = nullptr;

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

  void RecreateWnd();
  bool StoredVisible = true;

 private:
  static LRESULT CALLBACK FormWndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateHandle();
  void ApplyPosition();
  void UpdateBoundsFromWindow();

  std::string className_;
  HWND handle_ = nullptr;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
  bool visible_ = false;
  bool positionApplied_ = false;
  bool constructing_ = false;
};

}  // namespace vcl
