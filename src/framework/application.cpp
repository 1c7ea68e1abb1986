#include "framework/application.h"

#include "framework/forms.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {
constexpr char kAppClass[] = "TApplication";
constexpr UINT CM_ACTIVATEMAINFORM = WM_APP + 0x100;

std::string ModuleFileName(HMODULE module) {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string DefaultTitle(const std::string& exe) {
  size_t slash = exe.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
}  // namespace

TApplication::TApplication() { Application = this; }

void TApplication::Initialize() {
  instance_ = GetModuleHandleA(nullptr);
  exeName_ = ModuleFileName(nullptr);
  title_ = DefaultTitle(exeName_);
  icon_ = LoadIconA(instance_, "MAINICON");
  if (!icon_) icon_ = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));

  WNDCLASSA wc{};
  wc.lpfnWndProc = &TApplication::AppWndProc;
  wc.hInstance = instance_;
  wc.hIcon = icon_;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kAppClass;
  RegisterClassA(&wc);

  // A zero-sized popup with a caption and system menu: it holds the taskbar
  // button and the title, and owns every form so that the forms have no
  // taskbar buttons of their own.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  handle_ = CreateWindowExA(0, kAppClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                            nullptr, nullptr, instance_, this);
  SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title_.c_str());
}

LRESULT CALLBACK TApplication::AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (app && app->handle_ == hwnd) return app->AppWindowProc(msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void TApplication::ActivateMainForm() {
  if (mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle()) &&
      IsWindowEnabled(mainForm_->Handle()))
    SetForegroundWindow(mainForm_->Handle());
}

LRESULT TApplication::AppWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // Closing the taskbar button closes the main form.
      if (mainForm_) mainForm_->Close();
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: Minimize(); return 0;
        case SC_RESTORE: Restore(); return 0;
      }
      break;
    case WM_SIZE:
      // Restored from outside (for example by a second instance): bring the
      // main form back to the front.
      if (wParam == SIZE_RESTORED) PostMessageA(handle_, CM_ACTIVATEMAINFORM, 0, 0);
      break;
    case WM_ACTIVATE:
      // The application window itself is only a placeholder: pass the
      // activation on to the main form.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) PostMessageA(handle_, CM_ACTIVATEMAINFORM, 0, 0);
      break;
    case CM_ACTIVATEMAINFORM:
      ActivateMainForm();
      return 0;
  }
  return DefWindowProcA(handle_, msg, wParam, lParam);
}

void TApplication::FormActivated(TForm*, bool active) {
  // WM_ACTIVATE on a form tells whether the other side of the switch belongs
  // to us; the application counts as active while any of its forms is.
  if (active && !active_) {
    active_ = true;
    if (OnActivate) GuardHandler(OnActivate);
  } else if (!active && active_) {
    // Deactivation is settled once the new foreground window is known.
    HWND fg = GetForegroundWindow();
    DWORD pid = 0;
    if (fg) GetWindowThreadProcessId(fg, &pid);
    if (pid != GetCurrentProcessId()) {
      active_ = false;
      if (OnDeactivate) GuardHandler(OnDeactivate);
    }
  }
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  bool handled = false;
  for (auto& hook : messageHooks_) {
    GuardHandler([&] { hook(msg, handled); });
    if (handled) break;
  }
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
    if (terminated_) break;
  }
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) WaitMessage();
}

void TApplication::Run() {
  if (!mainForm_) return;
  if (ShowMainForm && !terminated_ && !mainForm_->Visible()) GuardHandler([&] { mainForm_->Show(); });
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::Minimize() {
  if (!IsIconic(handle_)) ShowWindow(handle_, SW_MINIMIZE);
}

void TApplication::Restore() {
  if (IsIconic(handle_)) ShowWindow(handle_, SW_RESTORE);
  ActivateMainForm();
}

void TApplication::ShowException(const std::exception& e) { ShowException(std::string(e.what())); }

void TApplication::ShowException(const std::string& message) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = handle_;
  MessageBoxA(owner, message.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::DestroyForms() {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) delete *it;
  forms_.clear();
  mainForm_ = nullptr;
  if (handle_) {
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
}

}  // namespace vcl
