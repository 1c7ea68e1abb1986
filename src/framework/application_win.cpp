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

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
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

TApplication::~TApplication() {
  if (filterHook_) UnhookWindowsHookEx(filterHook_);
  if (handle_) ForgetWindow(handle_);
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  instance_ = GetModuleHandleA(nullptr);
  exeName_ = ModuleFileName(nullptr);
  title_ = DefaultTitle(exeName_);
  icon_ = LoadIconA(instance_, "MAINICON");
  if (!icon_) icon_ = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));

  WNDCLASSA wc{};
  wc.lpfnWndProc = &ObjectWindowProc;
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
  handle_ = CreateObjectWindow(this, 0, kAppClass, title_.c_str(),
                               WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                               nullptr);
  SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  // The system's modal loops (message boxes, common dialogs, menus) pump
  // messages without us; the hook lets the filter chain see them there too.
  filterHook_ = SetWindowsHookExA(WH_MSGFILTER, &TApplication::MessageFilterHook, nullptr, GetCurrentThreadId());
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title_.c_str());
}

void TApplication::ActivateMainForm() {
  if (mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle()) &&
      IsWindowEnabled(mainForm_->Handle()))
    SetForegroundWindow(mainForm_->Handle());
}

LRESULT TApplication::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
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
  return DefWindowProcA(hwnd, msg, wParam, lParam);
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
  if (!FilterMessage(msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

int TApplication::AddMessageFilter(TMessageFilter filter) {
  const int id = nextFilterId_++;
  filters_.push_back(std::make_shared<FilterEntry>(FilterEntry{id, std::move(filter)}));
  return id;
}

void TApplication::RemoveMessageFilter(int id) {
  for (auto it = filters_.begin(); it != filters_.end(); ++it) {
    if ((*it)->id != id) continue;
    // A chain running now (perhaps this very filter, nested) holds its own
    // list; the mark keeps it from calling the filter again.
    (*it)->removed = true;
    filters_.erase(it);
    return;
  }
}

bool TApplication::FilterMessage(MSG& msg) {
  // Filters may add or remove filters, or pump messages and so run the chain
  // nested: walk a snapshot of the list.
  const std::vector<std::shared_ptr<FilterEntry>> chain = filters_;
  for (const auto& entry : chain) {
    if (entry->removed) continue;
    bool handled = false;
    GuardHandler([&] { handled = entry->filter(msg); });
    if (handled) return true;
  }
  return false;
}

LRESULT CALLBACK TApplication::MessageFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  // Called by the system's modal loops for each message they take from the
  // queue (code MSGF_DIALOGBOX, MSGF_MENU, ...); nonzero keeps the loop from
  // processing it. Only dialog loops that stand for our own dialogs are
  // filtered (see FilteredDialogScope).
  if (code == MSGF_DIALOGBOX && Application && Application->filteredDialogs_ > 0 &&
      Application->FilterMessage(*reinterpret_cast<MSG*>(lParam)))
    return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TApplication::FilteredDialogScope::FilteredDialogScope() {
  if (Application) ++Application->filteredDialogs_;
}

TApplication::FilteredDialogScope::~FilteredDialogScope() {
  if (Application) --Application->filteredDialogs_;
}

void TApplication::RunModal(HWND window, const std::function<bool()>& done) {
  FilteredDialogScope filtered;
  // Disable the other top-level windows of this thread that are enabled now,
  // and enable them again afterwards (before the dialog goes, so that the
  // activation returns to them).
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&disabled));
  std::erase_if(disabled, [&](HWND w) { return w == window || !IsWindowVisible(w) || !IsWindowEnabled(w); });
  for (HWND w : disabled) EnableWindow(w, FALSE);

  bool quit = false;
  int quitCode = 0;
  while (IsWindow(window) && !done()) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    // IsDialogMessage hands the message to the message-filter hook first
    // (MSGF_DIALOGBOX), which runs the chain: a message a filter handles
    // comes back as processed.
    if (IsDialogMessageA(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  for (HWND w : disabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  // The outer loop ends on the same request.
  if (quit) PostQuitMessage(quitCode);
}

HWND TApplication::DialogOwner() const {
  HWND owner = GetActiveWindow();
  return owner ? owner : handle_;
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
  // The application window carries the taskbar button: it is shown, with no
  // size, unless a setting has already made it a tool window.
  if (ShowMainForm && !terminated_ && !IsWindowVisible(handle_)) ShowWindow(handle_, SW_SHOWNA);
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
  MessageBoxA(DialogOwner(), message.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::DestroyForms() {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) delete *it;
  forms_.clear();
  mainForm_ = nullptr;
  if (handle_) {
    ForgetWindow(handle_);
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
}

}  // namespace vcl
