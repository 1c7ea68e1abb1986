#include "input/message_filter.h"

#include <cstdlib>

namespace input {

namespace {

// The grab point allows for an 8-pixel frame and a 28-pixel caption when the
// marker is placed; the same constants come off again when the window
// follows, so the window moves by exactly the cursor's distance.
constexpr int32_t kFrameAllowance = 8;
constexpr int32_t kCaptionAllowance = 28;

bool Drag(const QueuedMessage& msg, FilterTarget& t, uint32_t down, uint32_t up) {
  bool handled = false;
  if (msg.message == down && t.PlayerIsActiveControl()) {
    const ScreenPoint p = t.CursorPos();
    t.SetMarkerLeft(p.x - t.FormLeft() - kFrameAllowance);
    t.SetMarkerTop(p.y - t.FormTop() - kCaptionAllowance);
    t.SetMarkerVisible(true);
    handled = true;
  }
  if (msg.message == kWmMouseMove && t.MarkerVisible()) {
    const ScreenPoint p = t.CursorPos();
    t.SetFormLeft(p.x - t.MarkerLeft() - kFrameAllowance);
    t.SetFormTop(p.y - t.MarkerTop() - kCaptionAllowance);
    handled = true;
  }
  if (msg.message == up && t.PlayerIsActiveControl()) {
    t.SetMarkerVisible(false);
    handled = true;
  }
  return handled;
}

}  // namespace

bool FilterMessage(const QueuedMessage& msg, FilterTarget& t) {
  bool handled = false;
  // A typed character ends a running screen saver.
  if (msg.message == kWmChar && t.ScreenSaverMode() && t.KeyPressExits()) t.TerminateApplication();

  // So does a mouse move away from where the cursor was when the window was
  // shown. Both points are screen positions: the message's own cursor point
  // is compared, not its client-relative coordinates, so a window that does
  // not start at the screen's corner behaves the same.
  if (msg.message == kWmMouseMove && t.ScreenSaverMode() && t.MouseMoveExits()) {
    const ScreenPoint shown = t.ShowCursorPos();
    if (std::abs(static_cast<int64_t>(msg.pt.x) - shown.x) > kMouseMoveExitSlack ||
        std::abs(static_cast<int64_t>(msg.pt.y) - shown.y) > kMouseMoveExitSlack)
      t.TerminateApplication();
  }

  // Escape asks the main window to close; its close query decides.
  if (msg.message == kWmKeyDown && msg.wParam == kVkEscape) {
    t.SetCloseByEscOrCommand();
    handled = true;
    t.CloseMainForm();
  }

  if (t.DragByRightButton() && Drag(msg, t, kWmRButtonDown, kWmRButtonUp)) handled = true;
  if (t.DragByLeftButton() && Drag(msg, t, kWmLButtonDown, kWmLButtonUp)) handled = true;

  if (msg.message == kWmRButtonDown && t.RightPressBlocked()) handled = true;
  return handled;
}

}  // namespace input
