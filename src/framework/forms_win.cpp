/*
 * Implements TForm's window life on Win32. The window is made lazily: Handle() calls CreateHandle,
 * which builds its styles and bounds through CreateParams from the fields. Setters always store
 * into fields and push the value to the window only once it exists, so values set earlier apply at
 * creation. WindowProc gives each message to HandleMessage first, then paints the background with
 * Color, keeps the bounds fields in step with the window, brings the keyboard back to the active
 * control on activation and turns WM_CLOSE into Close. Close asks FormCloseQuery and FormClose,
 * then ends the application (main form), ends ShowModal's loop through modalClosed_, minimizes or
 * hides.
 */
#include "framework/forms.h"

#include "framework/controls.h"
#include "framework/errors.h"

namespace vcl {

namespace {
// Registers a class only once per name: when a class of that name exists, it is kept as is, icon
// included. Every form class has ObjectWindowProc as its procedure, and CS_DBLCLKS lets
// double-clicks arrive as messages.
void RegisterFormClass(const std::string& name, HICON icon) {
  WNDCLASSA existing{};
  if (GetClassInfoA(GetModuleHandleA(nullptr), name.c_str(), &existing)) return;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &ObjectWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = icon;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name.c_str();
  RegisterClassA(&wc);
}

// Maps the frame kind to window style bits; bsNone gives a bare popup with no caption or frame,
// and a value outside the enum gives 0.
DWORD BorderStyleBits(TBorderStyle bs) {
  switch (bs) {
    case TBorderStyle::bsNone: return WS_POPUP;
    case TBorderStyle::bsSingle: return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER;
    case TBorderStyle::bsSizeable:
      return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    case TBorderStyle::bsDialog: return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    case TBorderStyle::bsToolWindow: return WS_CAPTION | WS_SYSMENU | WS_BORDER;
    case TBorderStyle::bsSizeToolWin: return WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  }
  return 0;
}
}  // namespace

TForm::TForm(const char* className) : className_(className) {}

TForm::~TForm() {
  if (handle_) {
    ForgetWindow(handle_);
    DestroyWindow(handle_);
  }
}

void TForm::Construct() {
  LoadComponents();
  // An empty caption defaults to the class name without its first character, e.g. "TForm1" gives
  // "Form1".
  caption_ = caption_.empty() ? className_.substr(1) : caption_;
  AfterComponentsLoaded();
  GuardHandler([&] { FormCreate(); });
  if (StoredVisible) GuardHandler([&] { Show(); });
}

// Builds the window's creation values from the fields. Since WS_CHILD is never set, the
// application window passed as parent becomes the form's owner, not its container.
void TForm::CreateParams(TCreateParams& p) {
  p.className = className_;
  p.caption = caption_;
  // No WS_CLIPCHILDREN: a repaint reaches the form itself even where its
  // controls cover it, so its paint handler runs (it hands the keyboard to
  // the movie player) as often as the program expects.
  p.style = BorderStyleBits(borderStyle_);
  p.exStyle = 0;
  // Dialog frames take the modal-frame extended styles as well, and the tool-window kinds the
  // narrow caption.
  if (borderStyle_ == TBorderStyle::bsDialog) p.exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  if (borderStyle_ == TBorderStyle::bsToolWindow || borderStyle_ == TBorderStyle::bsSizeToolWin)
    p.exStyle |= WS_EX_TOOLWINDOW;
  // Stay-on-top is only an extended style here; for an existing window UpdateStyle applies it
  // through SetWindowPos.
  if (formStyle_ == TFormStyle::fsStayOnTop) p.exStyle |= WS_EX_TOPMOST;
  p.x = left_;
  p.y = top_;
  p.width = width_;
  p.height = height_;
  p.parent = Application ? Application->Handle() : nullptr;
}

// WS_VISIBLE is stripped so the window is always created hidden; only Show makes it visible, after
// FormShow and positioning.
void TForm::CreateHandle() {
  RegisterFormClass(className_, Icon ? Icon : (Application ? Application->Icon() : nullptr));
  TCreateParams p;
  CreateParams(p);
  handle_ = CreateObjectWindow(this, p.exStyle, p.className.c_str(), p.caption.c_str(), p.style & ~WS_VISIBLE, p.x,
                               p.y, p.width, p.height, p.parent);
  if (!handle_) throw Exception("Error creating window " + className_);
  // Layering is applied before HandleCreated, so child controls are created in an already
  // translucent or keyed form.
  ApplyLayered();
  HandleCreated();
  if (pendingState_ != TWindowState::wsNormal) SetWindowState(pendingState_);
  // The same icon fallback as the class: the form's own Icon, else the application's. It is set on
  // the window as well because the class keeps whatever icon it got at its first registration.
  HICON icon = Icon ? Icon : (Application ? Application->Icon() : nullptr);
  if (icon) {
    SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
}

HWND TForm::Handle() {
  if (!handle_) CreateHandle();
  return handle_;
}

// Reapplies CreateParams to an existing window. The current visible, maximized and minimized bits
// and WS_EX_LAYERED are carried over, since CreateParams knows none of them. SWP_FRAMECHANGED
// makes the system redraw the new frame, and the topmost state goes through SetWindowPos with
// HWND_TOPMOST or HWND_NOTOPMOST.
void TForm::UpdateStyle() {
  if (!handle_) return;
  TCreateParams p;
  CreateParams(p);
  const DWORD visible = GetWindowLongA(handle_, GWL_STYLE) & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  SetWindowLongA(handle_, GWL_STYLE, static_cast<LONG>((p.style & ~WS_VISIBLE) | visible));
  const DWORD layered = GetWindowLongA(handle_, GWL_EXSTYLE) & WS_EX_LAYERED;
  SetWindowLongA(handle_, GWL_EXSTYLE, static_cast<LONG>(p.exStyle | layered));
  SetWindowPos(handle_, (p.exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  UpdateBoundsFromWindow();
}

void TForm::SetBorderStyle(TBorderStyle bs) {
  borderStyle_ = bs;
  UpdateStyle();
}

void TForm::SetFormStyle(TFormStyle fs) {
  formStyle_ = fs;
  UpdateStyle();
}

// Before the window exists, this reports the state that was requested; afterwards it reads the
// window itself.
TWindowState TForm::WindowState() const {
  if (!handle_) return pendingState_;
  if (IsZoomed(handle_)) return TWindowState::wsMaximized;
  if (IsIconic(handle_)) return TWindowState::wsMinimized;
  return TWindowState::wsNormal;
}

// While the window is missing or hidden, the state is only recorded; Show uses a recorded
// wsMaximized when it first shows the window.
void TForm::SetWindowState(TWindowState ws) {
  pendingState_ = ws;
  if (!handle_ || !IsWindowVisible(handle_)) return;
  ShowWindow(handle_, ws == TWindowState::wsMaximized   ? SW_MAXIMIZE
                      : ws == TWindowState::wsMinimized ? SW_MINIMIZE
                                                        : SW_RESTORE);
}

void TForm::SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }

void TForm::SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }

// Adds WS_EX_LAYERED when either feature is on and removes it when both are off. Example: alpha on
// with value 128 and no colour key gives flags LWA_ALPHA only, so the key colour passed along is
// ignored.
void TForm::ApplyLayered() {
  if (!handle_) return;
  LONG ex = GetWindowLongA(handle_, GWL_EXSTYLE);
  if (!alphaBlend_ && !transparentColor_) {
    if (ex & WS_EX_LAYERED) SetWindowLongA(handle_, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    return;
  }
  if (!(ex & WS_EX_LAYERED)) SetWindowLongA(handle_, GWL_EXSTYLE, ex | WS_EX_LAYERED);
  DWORD flags = (alphaBlend_ ? LWA_ALPHA : 0) | (transparentColor_ ? LWA_COLORKEY : 0);
  SetLayeredWindowAttributes(handle_, keyColor_, alphaValue_, flags);
}

void TForm::SetAlphaBlend(bool on) {
  alphaBlend_ = on;
  ApplyLayered();
}

void TForm::SetAlphaBlendValue(uint8_t v) {
  alphaValue_ = v;
  ApplyLayered();
}

void TForm::SetTransparentColor(bool on) {
  transparentColor_ = on;
  ApplyLayered();
}

void TForm::SetTransparentColorValue(COLORREF c) {
  keyColor_ = c;
  ApplyLayered();
}

void TForm::Repaint() {
  if (!handle_) return;
  InvalidateRect(handle_, nullptr, TRUE);
  UpdateWindow(handle_);
}

// Runs once per form, on its first showing. poScreenCenter centres on the primary screen and
// poDesktopCenter on the virtual screen spanning all monitors. Example: a 320x240 form on a
// 1920x1080 screen goes to (800, 420).
void TForm::ApplyPosition() {
  if (positionApplied_) return;
  positionApplied_ = true;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  switch (Position) {
    case TPosition::poDesigned: return;
    case TPosition::poDesktopCenter:
      area = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
              GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      break;
    case TPosition::poScreenCenter: break;
  }
  SetBounds(area.left + (area.right - area.left - width_) / 2, area.top + (area.bottom - area.top - height_) / 2,
            width_, height_);
}

// A form that is already shown is only brought to the front, so FormShow runs once per showing.
void TForm::Show() {
  Handle();
  if (visible_ && IsWindowVisible(handle_)) {
    SetForegroundWindow(handle_);
    return;
  }
  FormShow();
  ApplyPosition();
  visible_ = true;
  ShowWindow(handle_, pendingState_ == TWindowState::wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  SetForegroundWindow(handle_);
  UpdateWindow(handle_);
}

void TForm::ShowModal() {
  Show();
  modal_ = true;
  modalClosed_ = false;
  // The loop ends when Close sets modalClosed_ or when anything hides the form (visible_ false).
  Application->RunModal(handle_, [this] { return modalClosed_ || !visible_; });
  modal_ = false;
  // Hidden only now, once the other windows are enabled again, so that the
  // activation goes back to them.
  Hide();
}

void TForm::Hide() {
  visible_ = false;
  if (handle_) ShowWindow(handle_, SW_HIDE);
}

bool TForm::Visible() const { return visible_; }

void TForm::SetVisible(bool v) {
  if (v) Show();
  else Hide();
}

// The default action is caFree for the main form and caHide for others; FormClose may change it,
// and caNone cancels the close. For the main form any other action terminates the application. On
// other forms, caFree is treated like caHide.
void TForm::Close() {
  if (!FormCloseQuery()) return;
  TCloseAction action = (Application && Application->MainForm() == this) ? TCloseAction::caFree : TCloseAction::caHide;
  FormClose(action);
  if (action == TCloseAction::caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  if (action == TCloseAction::caMinimize) ShowWindow(handle_, SW_MINIMIZE);
  else if (modal_) modalClosed_ = true;  // ShowModal hides it
  else Hide();
}

// The control is always remembered, so WM_ACTIVATE can give it the keyboard later.
void TForm::SetActiveControl(HWND control) {
  activeControl_ = control;
  if (handle_ && GetActiveWindow() == handle_) ::SetFocus(control);
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) SetWindowTextA(handle_, caption_.c_str());
}

// The fields are always updated; with no window yet they become the creation bounds. SWP_NOZORDER
// keeps the stacking order.
void TForm::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Skipped while minimized, so the fields keep the restored bounds rather than the minimized
// window's rectangle.
void TForm::UpdateBoundsFromWindow() {
  RECT r;
  if (!handle_ || IsIconic(handle_) || !GetWindowRect(handle_, &r)) return;
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
}

// Creates the window if needed; a client rectangle always starts at 0, so right is the width.
int TForm::ClientWidth() {
  RECT r{};
  GetClientRect(Handle(), &r);
  return r.right;
}

int TForm::ClientHeight() {
  RECT r{};
  GetClientRect(Handle(), &r);
  return r.bottom;
}

// Grows the outer size by the difference between wanted and current client size. Example: width_
// 320 with a 304-wide client area and 400 wanted gives 320 + 400 - 304 = 416.
void TForm::SetClientSize(int width, int height) {
  RECT r{};
  GetClientRect(Handle(), &r);
  SetBounds(left_, top_, width_ + width - r.right, height_ + height - r.bottom);
}

LRESULT TForm::WindowProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  bool done = false;
  // HandleMessage runs guarded, so an error there leaves done false and the default handling below
  // takes the message.
  GuardHandler([&] { done = HandleMessage(msg, wParam, lParam, result); });
  if (done) return result;

  switch (msg) {
    // Fills the whole client area with Color; returning 1 tells the system the background is
    // erased.
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(handle_, &r);
      HBRUSH brush = CreateSolidBrush(Color);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint pair around the guarded handler, so the update region is validated
      // even when FormPaint raises.
      BeginPaint(handle_, &ps);
      GuardHandler([&] { FormPaint(); });
      EndPaint(handle_, &ps);
      return 0;
    }
    // Falls through to DefWindowProcA after the form's own handling.
    case WM_SIZE:
      UpdateBoundsFromWindow();
      RealignChildren(handle_);
      GuardHandler([&] { FormResize(); });
      break;
    case WM_MOVE:
      UpdateBoundsFromWindow();
      break;
    case WM_ACTIVATE: {
      const bool active = LOWORD(wParam) != WA_INACTIVE;
      // On losing activation, the focused child is remembered so the keyboard can come back to it.
      if (!active) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle_, focus)) activeControl_ = focus;
      }
      if (Application) Application->FormActivated(this, active);
      if (!active) break;
      // The keyboard goes back to the active control first, then the
      // activation handler runs (it may choose another one).
      if (activeControl_ && IsWindow(activeControl_) && IsChild(handle_, activeControl_) &&
          IsWindowEnabled(activeControl_) && IsWindowVisible(activeControl_) && !IsIconic(handle_))
        ::SetFocus(activeControl_);
      GuardHandler([&] { FormActivate(); });
      // The system would take the keyboard to the form itself.
      if (HWND focus = GetFocus(); focus && IsChild(handle_, focus)) return 0;
      break;
    }
    // Returning 0 keeps DefWindowProcA from destroying the window; Close alone decides what
    // happens.
    case WM_CLOSE:
      GuardHandler([&] { Close(); });
      return 0;
    case WM_QUERYENDSESSION: {
      // A log-off or shut-down asks every window first: the close query
      // answers, without closing the form.
      bool allowed = false;
      GuardHandler([&] { allowed = FormCloseQuery(); });
      return allowed ? TRUE : FALSE;
    }
  }
  return DefWindowProcA(handle_, msg, wParam, lParam);
}

}  // namespace vcl
