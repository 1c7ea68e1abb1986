#include "framework/controls.h"
#include "framework/forms.h"

#include <map>

#include "framework/application.h"
#include "framework/errors.h"

namespace vcl {

namespace {
BOOL CALLBACK RealignChild(HWND child, LPARAM parent);
}  // namespace

void RealignChildren(HWND parent) { EnumChildWindows(parent, &RealignChild, reinterpret_cast<LPARAM>(parent)); }

namespace {
BOOL CALLBACK RealignChild(HWND child, LPARAM parent) {
  if (GetParent(child) != reinterpret_cast<HWND>(parent)) return TRUE;
  if (auto* c = dynamic_cast<TWinControl*>(FindWindowObject(child))) c->Realign();
  return TRUE;
}
}  // namespace

TWinControl::TWinControl(const char* className) : className_(className) {}

TWinControl::~TWinControl() {
  if (handle_) {
    ForgetWindow(handle_);
    DestroyWindow(handle_);
  }
}

void TWinControl::RegisterClassOnce() {
  WNDCLASSA existing{};
  if (GetClassInfoA(GetModuleHandleA(nullptr), className_.c_str(), &existing)) return;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &ObjectWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = className_.c_str();
  RegisterClassA(&wc);
}

void TWinControl::CreateWindowHandle() {
  RegisterClassOnce();
  DWORD style = Style() | (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
  handle_ = CreateObjectWindow(this, ExStyle(), className_.c_str(), "", style, left_, top_, width_, height_, parent_);
  if (!handle_) throw Exception("Error creating window " + className_);
}

void TWinControl::SetParentWindow(HWND parent) {
  parent_ = parent;
  if (!handle_) {
    CreateWindowHandle();
    HandleCreated();
  } else {
    ::SetParent(handle_, parent);
  }
  Realign();
}

LRESULT TWinControl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  bool done = false;
  GuardHandler([&] { done = HandleMessage(msg, wParam, lParam, result); });
  if (done) return result;
  if (msg == WM_SIZE) {
    // Keep client-aligned children fitted.
    RealignChildren(hwnd);
  }
  return DefaultProc(msg, wParam, lParam);
}

LRESULT TWinControl::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (baseProc_) return CallWindowProcA(baseProc_, handle_, msg, wParam, lParam);
  return DefWindowProcA(handle_, msg, wParam, lParam);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TWinControl::ClientWidth() const {
  if (!handle_) return width_;
  RECT r{};
  GetClientRect(handle_, &r);
  return r.right;
}

int TWinControl::ClientHeight() const {
  if (!handle_) return height_;
  RECT r{};
  GetClientRect(handle_, &r);
  return r.bottom;
}

void TWinControl::SetClientWidth(int v) { SetWidth(width_ - ClientWidth() + v); }

void TWinControl::SetClientHeight(int v) { SetHeight(height_ - ClientHeight() + v); }

void TWinControl::SetAlign(TAlign align) {
  align_ = align;
  Realign();
}

void TWinControl::Realign() {
  if (align_ != TAlign::alClient || !parent_) return;
  RECT r{};
  GetClientRect(parent_, &r);
  SetBounds(0, 0, r.right, r.bottom);
}

void TWinControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_) EnableWindow(handle_, enabled);
}

void TWinControl::SetVisible(bool visible) {
  visible_ = visible;
  if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

bool TWinControl::CanFocus() const {
  if (!handle_ || !enabled_ || !visible_) return false;
  for (HWND w = handle_; w; w = GetParent(w))
    if (!IsWindowVisible(w) || !IsWindowEnabled(w)) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // Through the form: the keyboard moves only while the form is the active
  // window; otherwise the control waits for the form's next activation, so
  // that focusing never activates a form in the background.
  HWND root = GetAncestor(handle_, GA_ROOT);
  if (auto* form = dynamic_cast<TForm*>(FindWindowObject(root))) {
    form->SetActiveControl(handle_);
    return;
  }
  ::SetFocus(handle_);
}

void TPanel::SetColor(COLORREF c) {
  color_ = c;
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

bool TPanel::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_ERASEBKGND || msg == WM_PRINTCLIENT) {
    RECT r;
    GetClientRect(handle_, &r);
    HBRUSH brush = CreateSolidBrush(color_);
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    DeleteObject(brush);
    result = 1;
    return true;
  }
  return false;
}

void TButton::CreateWindowHandle() {
  DWORD style = Style() | (Visible() ? WS_VISIBLE : 0) | (Enabled() ? 0 : WS_DISABLED);
  handle_ = CreateWindowExA(0, "BUTTON", Caption.c_str(), style, Left(), Top(), Width(), Height(), parent_, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (!handle_) throw Exception("Error creating button");
  baseProc_ = SubclassWindow(handle_, this);
}

void TButton::Click() {
  if (OnClick) OnClick();
}

namespace {
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}
}  // namespace

TTimer::TTimer() = default;

TTimer::~TTimer() {
  enabled_ = false;
  Update();
}

void TTimer::SetInterval(UINT ms) {
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::Update() {
  if (id_) {
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
  if (enabled_ && interval_ > 0) {
    id_ = SetTimer(nullptr, 0, interval_, &TTimer::TimerProc);
    if (id_) Timers()[id_] = this;
  }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  TTimer* timer = it->second;
  if (timer->OnTimer) GuardHandler(timer->OnTimer);
}

}  // namespace vcl
