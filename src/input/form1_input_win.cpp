// Input and shutdown of the movie window: the application-wide message
// filter, the close query with its closing rule and fade-out, the close
// handler, the tray menu's Exit item, and the two start-up timers.
#include <windows.h>

#include "framework/errors.h"
#include "input/message_filter.h"
#include "shell/fade.h"
#include "shell/file_helpers.h"
#include "shell/globals.h"
#include "shell/main_form.h"

namespace {

// The filter's view of the movie window.
class Form1FilterTarget : public input::FilterTarget {
 public:
  explicit Form1FilterTarget(TForm1& form) : form_(form) {}

  bool ScreenSaverMode() override { return RunMode == TRunMode::ScreenSaverMode; }
  bool KeyPressExits() override { return ::KeyPressExits; }
  bool MouseMoveExits() override { return ::MouseMoveExits; }
  bool DragByLeftButton() override { return Settings.DragByLeftButton; }
  bool DragByRightButton() override { return Settings.DragByRightButton; }
  bool RightPressBlocked() override { return Settings.RightPressBlocked; }
  input::ScreenPoint ShowCursorPos() override { return {ShowCursorX, ShowCursorY}; }
  bool PlayerIsActiveControl() override {
    // The player's window, or a window inside it, has the keyboard.
    HWND player = form_.ShockwaveFlash1.Handle();
    HWND focus = GetFocus();
    return player && focus && (focus == player || IsChild(player, focus));
  }
  input::ScreenPoint CursorPos() override {
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
  }
  int32_t FormLeft() override { return form_.Left(); }
  int32_t FormTop() override { return form_.Top(); }
  void SetFormLeft(int32_t left) override { form_.SetLeft(left); }
  void SetFormTop(int32_t top) override { form_.SetTop(top); }
  bool MarkerVisible() override { return form_.Panel1.Visible(); }
  void SetMarkerVisible(bool visible) override { form_.Panel1.SetVisible(visible); }
  int32_t MarkerLeft() override { return form_.Panel1.Left(); }
  int32_t MarkerTop() override { return form_.Panel1.Top(); }
  void SetMarkerLeft(int32_t left) override { form_.Panel1.SetLeft(left); }
  void SetMarkerTop(int32_t top) override { form_.Panel1.SetTop(top); }
  void SetCloseByEscOrCommand() override { CloseByEscOrCommand = true; }
  void CloseMainForm() override { form_.Close(); }
  void TerminateApplication() override { vcl::Application->Terminate(); }

 private:
  TForm1& form_;
};

}  // namespace

TForm1::~TForm1() {
  if (vcl::Application && messageFilter_) vcl::Application->RemoveMessageFilter(messageFilter_);
}

bool TForm1::ApplicationEvents1Message(MSG& msg) {
  Form1FilterTarget target(*this);
  input::QueuedMessage m;
  m.message = msg.message;
  m.wParam = msg.wParam;
  m.lParam = msg.lParam;
  m.pt = {msg.pt.x, msg.pt.y};
  return input::FilterMessage(m, target);
}

bool TForm1::FormCloseQuery() {
  // The closing rule is read afresh for every request; a record that cannot
  // be read is reported and the window stays open.
  const std::vector<std::string> lines = LoadSettingsLines();
  bool canClose = CloseAllowedByRule(ClosingRuleFromLines(lines), CloseByEscOrCommand);
  CloseByEscOrCommand = false;
  if (ExitByCommand) {
    // The movie asked to quit: always allowed, the application minimised first.
    vcl::Application->Minimize();
    canClose = true;
  }
  FadeSteps fade =
      FadeOut(Settings.AlphaBlendOn, canClose, Settings.FadeOutOn, Settings.AlphaLevel, Settings.FadeOutStep);
  int32_t value = 0;
  while (fade.Next(value)) {
    vcl::Application->ProcessMessages();
    SetAlphaBlendValue(OpacityByte(value));
    FadeInDone = true;
  }
  return canClose;
}

void TForm1::FormClose(vcl::TCloseAction&) {
  // The Windows taskbar comes back, whatever hid it.
  if (HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr)) ShowWindow(taskbar, SW_SHOW);
}

void TForm1::Exit1Click() { Close(); }

void TForm1::Timer1Timer() {
  // A borderless window gets one synthetic click at its top-left corner, so
  // that the movie under it has the keyboard from the start.
  if (BorderStyle() != vcl::TBorderStyle::bsNone) return;
  if (HandleAllocated()) ::SetFocus(Handle());
  POINT saved{};
  GetCursorPos(&saved);
  SetCursorPos(Left(), Top());
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  SetCursorPos(saved.x, saved.y);
  SetForegroundWindow(vcl::Application->Handle());
  if (HandleAllocated()) SetForegroundWindow(Handle());
  Timer1.SetEnabled(false);
}

void TForm1::Timer2Timer() {
  vcl::Application->OnActivate = [this] { ApplicationEvents1Activate(); };
  Timer2.SetEnabled(false);
}

void TForm1::ApplicationEvents1Activate() {
  // A minimised start comes on screen at the first switch to the program.
  if (Settings.StartMinimized) {
    SetLeft(Left() + 3000);
    Settings.StartMinimized = false;
  }
}
