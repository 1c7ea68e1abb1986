#include "player/flash_control.h"

#include <algorithm>
#include <cmath>

#include "framework/application.h"
#include "framework/errors.h"
#include "framework/message_dialog.h"
#include "framework/text.h"
#include "player/audio_win.h"
#include "player/control_logic.h"
#include "player/local_services.h"
#include "player/gdi_fonts.h"
#include "player/trace_log.h"
#include "render/composite.h"

namespace {

constexpr UINT_PTR kFrameTimer = 1;

// The engine's text is UTF-8 for movies of every version, and so is the trace
// log; the control's own text is wide. These two are the only conversions
// between them.
std::string Utf8(const std::wstring& s) { return vcl::Narrow(s, CP_UTF8); }
std::wstring FromUtf8(const std::string& s) { return vcl::Widen(s, CP_UTF8); }

// Milliseconds since this process was created, for the trace log.
double ProcessMs() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER a{{created.dwLowDateTime, created.dwHighDateTime}};
  ULARGE_INTEGER b{{now.dwLowDateTime, now.dwHighDateTime}};
  return b.QuadPart > a.QuadPart ? (b.QuadPart - a.QuadPart) / 10000.0 : 0.0;
}

}  // namespace

// The engine's view of its host: the clock, trace output and commands.
class TShockwaveFlash::Host : public vlm::engine::HostServices {
 public:
  explicit Host(TShockwaveFlash& owner) : owner_(owner) { QueryPerformanceFrequency(&freq_); Reset(); }
  void Reset() { QueryPerformanceCounter(&start_); }
  double NowMs() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - start_.QuadPart) * 1000.0 / freq_.QuadPart;
  }
  void Trace(const std::string& line) override { owner_.Log("trace", line); }
  void FSCommand(const std::string& command, const std::string& args) override {
    owner_.FireFSCommand(command, args);
  }
  void Warning(const std::string& text) override { owner_.Log("warning", text); }
  // Files next to the Base folder, shared objects under the user's
  // application data, and URLs through the shell (each logged as `url`).
  vlm::engine::FileService& Files() override { return files_; }
  vlm::engine::UrlService& Urls() override { return urls_; }
  vlm::engine::AudioService& Audio() override { return audio_; }
  vlm::engine::FontService& Fonts() override { return fonts_; }
  // The movie plays on without scripts: said once in the log, naming the movie.
  void ScriptsStopped(const std::string& reason) override {
    owner_.Log("error", Utf8(owner_.Movie()) + ": " + reason);
  }
  // While a script runs the message loop does not: a close request, the end
  // of the application or Escape waiting in this thread's queue stops the
  // script, and the loop then handles the message as usual. Only posted
  // messages are looked at (PM_NOREMOVE, no sent messages are delivered), so
  // nothing of the window runs inside the engine. After a stop, scripts keep
  // being stopped for a while, so that a closing sequence with a loop of its
  // own (a fade, a question) is not held up by the same script again.
  // A close request already waiting stops the scripts without a question.
  bool ContinueSlowScript() override { return !ShouldStop() && owner_.AskToContinueSlowScript(); }
  bool ShouldStop() override {
    const DWORD now = GetTickCount();
    if (stoppedAt_ && now - stoppedAt_ < kStopHoldMs) return true;
    stoppedAt_ = 0;
    if (!CloseRequested()) return false;
    stoppedAt_ = now ? now : 1;
    return true;
  }

 private:
  static constexpr DWORD kStopHoldMs = 2000;
  vlm::player::GdiFonts fonts_;
  DWORD stoppedAt_ = 0;
  vlm::player::WinAudio audio_;

  static bool CloseRequested() {
    MSG m;
    constexpr UINT kPosted = PM_NOREMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE;
    if (PeekMessageW(&m, nullptr, WM_CLOSE, WM_CLOSE, kPosted)) return true;
    if (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, kPosted)) return true;
    if (PeekMessageW(&m, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, kPosted) && (m.wParam & 0xFFF0) == SC_CLOSE)
      return true;
    if (PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD | PM_QS_INPUT) &&
        m.wParam == VK_ESCAPE)
      return true;
    return false;
  }

  TShockwaveFlash& owner_;
  LARGE_INTEGER start_{}, freq_{};
  vlm::player::LocalFiles files_{[this] { return owner_.Base(); }};
  vlm::player::ShellUrls urls_{[this](const std::string& url) { owner_.Log("url", url); }};
};

TShockwaveFlash::TShockwaveFlash() : vcl::TWinControl("TShockwaveFlash"), host_(std::make_unique<Host>(*this)) {
  char buf[1024];
  DWORD n = GetEnvironmentVariableA("VELMORA_TRACE", buf, sizeof buf);
  if (n > 0 && n < sizeof buf) tracePath_.assign(buf, n);
  QueryPerformanceFrequency(&clockFreq_);
}

TShockwaveFlash::~TShockwaveFlash() {
  if (handle_) KillTimer(handle_, kFrameTimer);
  ReleaseBackBuffer();
}

void TShockwaveFlash::Log(const std::string& kind, const std::string& a, const std::string* b) {
  if (tracePath_.empty()) return;
  const std::string entry = FormatTraceEntry(ProcessMs(), kind, a, b);
  HANDLE f = CreateFileA(tracePath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
  CloseHandle(f);
}

void TShockwaveFlash::FireFSCommand(const std::string& command, const std::string& args) {
  Log("fscommand", command, &args);
  // The host sees the command once the actions that sent it have run (the
  // rest of the frame included): its handler may then read and write the
  // movie's variables and open dialogs while the movie plays on.
  if (OnFSCommand) pendingCommands_.emplace_back(command, args);
}

// The framework's dialog runs the application's modal loop, with its
// message filters: a close request or the end of the program that arrives
// meanwhile closes the question (counted as "stop") and goes on to the window
// as usual once the engine has returned. The engine is not entered while the
// question is up (ticking_ is set: frames, input and drawing wait).
bool TShockwaveFlash::AskToContinueSlowScript() {
  Log("warning", "the movie's scripts ran past their time limit; asking whether to stop them");
  const vcl::TModalResult answer =
      vcl::MessageDlg(kSlowScriptQuestion, vcl::TMsgDlgType::mtWarning, {vcl::mrYes, vcl::mrNo}, vcl::mrYes);
  return answer == vcl::mrNo && !host_->ShouldStop();
}

void TShockwaveFlash::DeliverCommands() {
  // Nested deliveries (a command arriving while another one's dialog is
  // open) are bounded: past the bound, commands wait for the outer one.
  constexpr int kMaxNestedDeliveries = 8;
  if (ticking_ || deliveryDepth_ >= kMaxNestedDeliveries) return;
  ++deliveryDepth_;
  while (!pendingCommands_.empty() && OnFSCommand) {
    // The commands sent so far go out in order; ones the movie sends while a
    // command's dialog is open are delivered inside it, never the rest of
    // this batch (a command after a file chooser reads what the chooser
    // wrote only when the chooser is done).
    std::deque<std::pair<std::string, std::string>> batch;
    batch.swap(pendingCommands_);
    while (!batch.empty()) {
      const auto [command, args] = std::move(batch.front());
      batch.pop_front();
      const std::wstring c = FromUtf8(command), a = FromUtf8(args);
      vcl::GuardHandler([&] { OnFSCommand(c, a); });
    }
  }
  --deliveryDepth_;
}

void TShockwaveFlash::StartClock() {
  QueryPerformanceCounter(&clockStart_);
  framesDone_ = 0;
  host_->Reset();
  if (handle_ && engine_) {
    SetTimer(handle_, kFrameTimer, FrameTimerMs(PlaybackRate(engine_->FrameRate())), nullptr);
  }
}

void TShockwaveFlash::LogProperty(const char* name, const std::wstring& value) {
  if (tracePath_.empty()) return;
  const std::string v = Utf8(value);
  Log("property", name, &v);
}

void TShockwaveFlash::SetMenu(bool menu) {
  menu_ = menu;
  LogProperty("Menu", menu ? L"true" : L"false");
}

void TShockwaveFlash::SetBase(const std::wstring& base) {
  base_ = base;
  LogProperty("Base", base);
}

void TShockwaveFlash::SetMovie(const std::wstring& path) {
  movie_ = path;
  LogProperty("Movie", path);
  // Read the whole file now: the host deletes it right after.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    Log("error", "cannot open movie " + Utf8(path));
    throw vcl::EOleError("Unspecified error");
  }
  std::string bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(f, &size) && size.QuadPart < 0x7FFFFFFF) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() && (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size()))
      bytes.clear();
  }
  CloseHandle(f);

  if (handle_) KillTimer(handle_, kFrameTimer);
  auto engine = std::make_unique<vlm::engine::Engine>(*host_);
  try {
    // The first frame runs at the first tick, after the host's start-up has
    // handed over its variables.
    engine->Load(bytes, /*runFirstFrame=*/false);
  } catch (const std::exception& e) {
    engine_.reset();
    Log("error", e.what());
    if (handle_) InvalidateRect(handle_, nullptr, FALSE);
    throw vcl::Exception(std::string("The movie cannot be played: ") + e.what());
  }
  engine_ = std::move(engine);
  engine_->SetLoop(loop_);
  StartClock();
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TShockwaveFlash::SetWMode(const std::wstring& mode) {
  wmode_ = mode;
  LogProperty("WMode", mode);
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TShockwaveFlash::SetQuality2(const std::wstring& quality) {
  quality_ = quality;
  LogProperty("Quality2", quality);
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TShockwaveFlash::SetScaleMode(int mode) {
  scaleMode_ = mode;
  LogProperty("ScaleMode", std::to_wstring(mode));
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TShockwaveFlash::SetBGColor(const std::wstring& color) {
  LogProperty("BGColor", color);
  const std::optional<uint32_t> rgb = ParseBackgroundColor(color);
  hasBg_ = rgb.has_value();
  if (rgb)
    bg_ = {static_cast<uint8_t>(*rgb >> 16), static_cast<uint8_t>(*rgb >> 8), static_cast<uint8_t>(*rgb), 255};
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TShockwaveFlash::SetLoop(bool loop) {
  loop_ = loop;
  LogProperty("Loop", loop ? L"true" : L"false");
  if (engine_) engine_->SetLoop(loop);
}

int TShockwaveFlash::FrameNum() { return engine_ ? engine_->CurrentFrame() : 0; }

void TShockwaveFlash::SetVariable(const std::wstring& name, const std::wstring& value) {
  // Without a movie there is nowhere to put the variable; the call does
  // nothing rather than fail, as the host hands over its variables even when
  // the movie could not be loaded.
  if (!engine_) return;
  engine_->SetVariable(Utf8(name), Utf8(value));
}

std::wstring TShockwaveFlash::GetVariable(const std::wstring& name) {
  if (!engine_) throw vcl::EOleError("Unspecified error");
  std::optional<std::string> v = engine_->GetVariable(Utf8(name));
  if (!v) throw vcl::EOleError("Unspecified error");
  return FromUtf8(*v);
}

void TShockwaveFlash::OnTimer() {
  // The engine is never entered again while it runs; a command's dialog runs
  // after the engine has returned, so the movie keeps playing under it.
  if (!engine_ || ticking_) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const double elapsed = static_cast<double>(now.QuadPart - clockStart_.QuadPart) / clockFreq_.QuadPart;
  const FramesDue due = DueFrames(elapsed, PlaybackRate(engine_->FrameRate()), framesDone_);
  if (due.run == 0) return;
  framesDone_ += due.skipped;
  ticking_ = true;
  try {
    for (long long i = 0; i < due.run && engine_; ++i) {
      engine_->Tick();
      ++framesDone_;
      // A frame that sent commands is the last one this time: the host
      // answers them before the next frame runs.
      if (!pendingCommands_.empty()) break;
    }
  } catch (const std::exception& e) {
    Log("error", e.what());
  }
  ticking_ = false;
  // Only what the frame changed is repainted.
  InvalidateChanged();
  DeliverCommands();
}

void TShockwaveFlash::ReleaseBackBuffer() {
  if (backDc_) {
    SelectObject(backDc_, backOld_);
    DeleteDC(backDc_);
  }
  if (backBitmap_) DeleteObject(backBitmap_);
  backDc_ = nullptr;
  backBitmap_ = nullptr;
  backBits_ = nullptr;
  backWidth_ = backHeight_ = 0;
}

uint32_t* TShockwaveFlash::BackBuffer(HDC dc, int w, int h) {
  // Kept from frame to frame; made anew only when the size changes.
  if (backBits_ && backWidth_ == w && backHeight_ == h) return backBits_;
  ReleaseBackBuffer();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down, as the canvas is laid out
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  backBitmap_ = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!backBitmap_ || !bits) {
    ReleaseBackBuffer();
    return nullptr;
  }
  backDc_ = CreateCompatibleDC(dc);
  backOld_ = SelectObject(backDc_, backBitmap_);
  backBits_ = static_cast<uint32_t*>(bits);
  backWidth_ = w;
  backHeight_ = h;
  return backBits_;
}

vlm::render::PixelRect TShockwaveFlash::RenderFrame() {
  RECT rc;
  GetClientRect(handle_, &rc);
  const int w = rc.right, h = rc.bottom;
  // While a script runs (the slow-script question is up) the canvas keeps
  // the last frame drawn.
  if (!engine_ || ticking_ || w <= 0 || h <= 0) return {};
  // A new size starts a blank canvas; the engine then redraws all of it.
  if (canvas_.width != w || canvas_.height != h) canvas_.Resize(w, h);
  view_ = vlm::engine::ViewMatrix(static_cast<vlm::engine::ScaleMode>(scaleMode_), engine_->StageWidthTwips(),
                                  engine_->StageHeightTwips(), w, h);
  const bool transparent = _wcsicmp(wmode_.c_str(), L"transparent") == 0;
  const bool antialias = _wcsicmp(quality_.c_str(), L"Low") != 0;
  std::optional<vlm::render::Rgba> bg;
  if (hasBg_) bg = bg_;
  // The canvas holds the previous frame whenever it was drawn by this
  // engine; a new engine redraws everything on its own.
  return engine_->Render(canvas_, view_, antialias, bg, transparent, vlm::render::PixelRect{});
}

void TShockwaveFlash::InvalidateChanged() {
  if (!handle_) return;
  const vlm::render::PixelRect changed = RenderFrame();
  if (changed.Empty()) return;
  RECT r{changed.x0, changed.y0, changed.x1, changed.y1};
  InvalidateRect(handle_, &r, FALSE);
}

void TShockwaveFlash::Paint() {
  // Bring the canvas up to date first, so that whatever changed is part of
  // this paint.
  InvalidateChanged();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  RECT rc;
  GetClientRect(handle_, &rc);
  const int w = rc.right, h = rc.bottom;
  uint32_t* px = w > 0 && h > 0 ? BackBuffer(dc, w, h) : nullptr;
  const vlm::render::PixelRect area =
      vlm::render::PixelRect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom}.Intersect(
          {0, 0, w, h});
  if (px && !area.Empty()) {
    HDC mem = backDc_;
    const bool transparent = _wcsicmp(wmode_.c_str(), L"transparent") == 0;

    if (transparent) {
      // Let the parent paint what lies behind the area, then draw the movie
      // over it.
      IntersectClipRect(mem, area.x0, area.y0, area.x1, area.y1);
      POINT origin{0, 0};
      MapWindowPoints(handle_, parent_, &origin, 1);
      POINT prev;
      SetViewportOrgEx(mem, -origin.x, -origin.y, &prev);
      SendMessageA(parent_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
      SetViewportOrgEx(mem, prev.x, prev.y, nullptr);
      SelectClipRgn(mem, nullptr);
      GdiFlush();
    }
    if (engine_ && canvas_.width == w && canvas_.height == h) {
      if (transparent) vlm::render::BlendOver(canvas_, px, w, area);
      else vlm::render::CopyOpaque(canvas_, px, w, area);
    } else if (!transparent) {
      const uint32_t fill = hasBg_ ? (0xFF000000u | (bg_.r << 16) | (bg_.g << 8) | bg_.b) : 0xFFFFFFFFu;
      for (int y = area.y0; y < area.y1; ++y) {
        uint32_t* row = px + static_cast<size_t>(y) * w;
        std::fill(row + area.x0, row + area.x1, fill);
      }
    }
    BitBlt(dc, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0, mem, area.x0, area.y0, SRCCOPY);
  }
  EndPaint(handle_, &ps);
}

bool TShockwaveFlash::StagePoint(LPARAM lParam, double& x, double& y) {
  vlm::render::Matrix inv;
  if (!engine_ || !view_.Invert(inv)) return false;
  const double px = static_cast<short>(LOWORD(lParam)) + 0.5;
  const double py = static_cast<short>(HIWORD(lParam)) + 0.5;
  inv.Apply(px, py, x, y);
  return true;
}

void TShockwaveFlash::ShowMenu(int x, int y) {
  if (!engine_ || ticking_) return;
  HMENU menu = CreatePopupMenu();
  const bool low = _wcsicmp(quality_.c_str(), L"Low") == 0;
  AppendMenuA(menu, MF_STRING | (engine_->Playing() ? MF_CHECKED : 0), 1, "Play");
  AppendMenuA(menu, MF_STRING, 2, "Rewind");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | (low ? 0 : MF_CHECKED), 3, "High quality");
  POINT pt{x, y};
  ClientToScreen(handle_, &pt);
  const int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, handle_, nullptr);
  DestroyMenu(menu);
  if (!engine_) return;
  switch (cmd) {
    case 1: engine_->Playing() ? engine_->Stop() : engine_->Play(); break;
    case 2: engine_->Rewind(); break;
    case 3: SetQuality2(low ? L"High" : L"Low"); break;
  }
  InvalidateRect(handle_, nullptr, FALSE);
}

bool TShockwaveFlash::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  double x = 0, y = 0;
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT:
      Paint();
      return true;
    case WM_SIZE:
      InvalidateRect(handle_, nullptr, FALSE);
      return false;
    case WM_TIMER:
      if (wParam == kFrameTimer) {
        OnTimer();
        return true;
      }
      return false;
    case WM_GETDLGCODE:
      result = DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
      return true;
    case WM_MOUSEMOVE:
      if (StagePoint(lParam, x, y) && !ticking_) RunEngine([&] { engine_->MouseMove(x, y); });
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetFocus(handle_);
      SetCapture(handle_);
      if (StagePoint(lParam, x, y) && !ticking_)
        RunEngine([&] { engine_->MouseDown(x, y, vlm::engine::MouseButton::Left); });
      InvalidateRect(handle_, nullptr, FALSE);
      return true;
    case WM_LBUTTONUP:
      if (GetCapture() == handle_) ReleaseCapture();
      if (StagePoint(lParam, x, y) && !ticking_)
        RunEngine([&] { engine_->MouseUp(x, y, vlm::engine::MouseButton::Left); });
      InvalidateRect(handle_, nullptr, FALSE);
      return true;
    case WM_RBUTTONUP:
      if (menu_) ShowMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      if (!engine_ || ticking_) return false;
      BYTE state[256];
      GetKeyboardState(state);
      WORD ch = 0;
      int charCode = ToAscii(static_cast<UINT>(wParam), (lParam >> 16) & 0xFF, state, &ch, 0) == 1 ? (ch & 0xFF) : 0;
      RunEngine([&] {
        if (msg == WM_KEYDOWN) engine_->KeyDown(static_cast<int>(wParam), charCode);
        else engine_->KeyUp(static_cast<int>(wParam), charCode);
      });
      InvalidateRect(handle_, nullptr, FALSE);
      return true;
    }
    case WM_CHAR:
      // Typed characters go to the focused input text field (the key itself
      // reached the engine with WM_KEYDOWN). A character can arrive while a
      // command's dialog runs its own loop: commands the field's handlers
      // send wait for the next frame rather than being delivered from here.
      if (!engine_ || ticking_ || wParam == 0x08 || wParam == 0x09) return false;
      ticking_ = true;
      try {
        engine_->CharInput(static_cast<char32_t>(wParam));
      } catch (const std::exception& e) {
        Log("error", e.what());
      }
      ticking_ = false;
      InvalidateRect(handle_, nullptr, FALSE);
      return true;
    case WM_SETCURSOR:
      if (engine_ && LOWORD(lParam) == HTCLIENT && engine_->OverButton()) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
        result = TRUE;
        return true;
      }
      return false;
  }
  return false;
}
