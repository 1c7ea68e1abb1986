#pragma once
// The main window's application-wide message filter, without any window: it
// sees every queued message before translation and dispatch and turns a few
// of them into window behaviour. Escape asks the main window to close; in a
// running screen saver a typed character or a mouse move ends the program
// once the movie has asked for that; a held mouse button drags the window;
// right presses can be withheld from the movie. A handled message is not
// dispatched, so the movie never sees it.
//
// The cases are tested one after the other for every message, and a case that
// acts does not stop the later ones. The close request of the Escape case may
// process messages (the fade-out does), so the filter can run nested inside
// itself; it keeps no state of its own beyond what the target holds.
#include <cstdint>

namespace input {

// Message numbers of the Windows API that the filter looks at.
enum : uint32_t {
  kWmKeyDown = 0x0100,
  kWmChar = 0x0102,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
};
constexpr uintptr_t kVkEscape = 27;

struct ScreenPoint {
  int32_t x = 0, y = 0;
};

// A queued message: number, parameters and the cursor's screen position when
// it was queued.
struct QueuedMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  ScreenPoint pt;
};

// What the filter reads and acts on.
class FilterTarget {
 public:
  virtual ~FilterTarget() = default;
  // Settings and flags, read afresh for every message.
  virtual bool ScreenSaverMode() = 0;
  virtual bool KeyPressExits() = 0;
  virtual bool MouseMoveExits() = 0;
  virtual bool DragByLeftButton() = 0;
  virtual bool DragByRightButton() = 0;
  virtual bool RightPressBlocked() = 0;
  // Where the cursor was when the main window was shown (screen).
  virtual ScreenPoint ShowCursorPos() = 0;
  // True while the movie player is the main window's active control.
  virtual bool PlayerIsActiveControl() = 0;
  virtual ScreenPoint CursorPos() = 0;
  // The main window's outer position on the screen.
  virtual int32_t FormLeft() = 0;
  virtual int32_t FormTop() = 0;
  virtual void SetFormLeft(int32_t left) = 0;
  virtual void SetFormTop(int32_t top) = 0;
  // The drag marker: visible while a drag is in progress; its position is
  // where the grab began, relative to the main window.
  virtual bool MarkerVisible() = 0;
  virtual void SetMarkerVisible(bool visible) = 0;
  virtual int32_t MarkerLeft() = 0;
  virtual int32_t MarkerTop() = 0;
  virtual void SetMarkerLeft(int32_t left) = 0;
  virtual void SetMarkerTop(int32_t top) = 0;
  // Effects.
  virtual void SetCloseByEscOrCommand() = 0;
  virtual void CloseMainForm() = 0;        // runs the close query
  virtual void TerminateApplication() = 0;  // the loop ends; no close query
};

// The mouse-move exit's dead zone: a move of more than this many pixels on
// either axis ends a screen saver.
constexpr int32_t kMouseMoveExitSlack = 5;

// Runs the filter's cases for one message; returns Handled.
bool FilterMessage(const QueuedMessage& msg, FilterTarget& target);

}  // namespace input
