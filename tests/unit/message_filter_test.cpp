#include "input/message_filter.h"

#include <gtest/gtest.h>

namespace {

using namespace input;

struct Target : FilterTarget {
  bool screenSaver = false, keyExits = false, moveExits = false, dragLeft = false, dragRight = false,
       rightBlocked = false, playerActive = true;
  ScreenPoint shown{400, 300}, cursor{0, 0};
  int32_t formLeft = 100, formTop = 50;
  bool markerVisible = false;
  int32_t markerLeft = 0, markerTop = 0;
  int closeFlag = 0, closes = 0, terminations = 0;

  bool ScreenSaverMode() override { return screenSaver; }
  bool KeyPressExits() override { return keyExits; }
  bool MouseMoveExits() override { return moveExits; }
  bool DragByLeftButton() override { return dragLeft; }
  bool DragByRightButton() override { return dragRight; }
  bool RightPressBlocked() override { return rightBlocked; }
  ScreenPoint ShowCursorPos() override { return shown; }
  bool PlayerIsActiveControl() override { return playerActive; }
  ScreenPoint CursorPos() override { return cursor; }
  int32_t FormLeft() override { return formLeft; }
  int32_t FormTop() override { return formTop; }
  void SetFormLeft(int32_t v) override { formLeft = v; }
  void SetFormTop(int32_t v) override { formTop = v; }
  bool MarkerVisible() override { return markerVisible; }
  void SetMarkerVisible(bool v) override { markerVisible = v; }
  int32_t MarkerLeft() override { return markerLeft; }
  int32_t MarkerTop() override { return markerTop; }
  void SetMarkerLeft(int32_t v) override { markerLeft = v; }
  void SetMarkerTop(int32_t v) override { markerTop = v; }
  void SetCloseByEscOrCommand() override { ++closeFlag; }
  void CloseMainForm() override { ++closes; }
  void TerminateApplication() override { ++terminations; }
};

QueuedMessage Msg(uint32_t message, uintptr_t wParam = 0, ScreenPoint pt = {}) {
  QueuedMessage m;
  m.message = message;
  m.wParam = wParam;
  m.pt = pt;
  m.lParam = 0x00030004;  // client-relative (4, 3): never what the exits compare
  return m;
}

TEST(MessageFilter, EscapeAsksToCloseInEveryMode) {
  for (bool saver : {false, true}) {
    Target t;
    t.screenSaver = saver;
    EXPECT_TRUE(FilterMessage(Msg(kWmKeyDown, kVkEscape), t));
    EXPECT_EQ(t.closeFlag, 1);
    EXPECT_EQ(t.closes, 1);
    EXPECT_EQ(t.terminations, 0);
  }
  Target t;
  EXPECT_FALSE(FilterMessage(Msg(kWmKeyDown, 'A'), t));
  EXPECT_FALSE(FilterMessage(Msg(kWmChar, kVkEscape), t));
  EXPECT_EQ(t.closes, 0);
}

TEST(MessageFilter, ScreenSaverExits) {
  const struct {
    bool saver, keyExits, moveExits;
    QueuedMessage msg;
    int terminations;
  } cases[] = {
      {true, true, false, Msg(kWmChar, 'a'), 1},
      {false, true, false, Msg(kWmChar, 'a'), 0},  // player mode: no effect
      {true, false, false, Msg(kWmChar, 'a'), 0},
      {true, true, false, Msg(kWmKeyDown, 0x25), 0},  // an arrow key types nothing
      {true, false, true, Msg(kWmMouseMove, 0, {405, 295}), 0},  // 5 px on each axis
      {true, false, true, Msg(kWmMouseMove, 0, {406, 300}), 1},
      {true, false, true, Msg(kWmMouseMove, 0, {400, 294}), 1},
      {false, false, true, Msg(kWmMouseMove, 0, {900, 900}), 0},
      {true, false, false, Msg(kWmMouseMove, 0, {900, 900}), 0},
      {true, true, true, Msg(kWmMouseMove, 0, {400, 300}), 0},  // client point (4, 3) is not compared
  };
  for (const auto& c : cases) {
    Target t;
    t.screenSaver = c.saver;
    t.keyExits = c.keyExits;
    t.moveExits = c.moveExits;
    EXPECT_FALSE(FilterMessage(c.msg, t));  // the exits never swallow the message
    EXPECT_EQ(t.terminations, c.terminations) << c.msg.message << " " << c.msg.pt.x << "," << c.msg.pt.y;
  }
}

TEST(MessageFilter, DragMovesTheWindowByTheCursorsDistance) {
  for (bool left : {false, true}) {
    Target t;
    (left ? t.dragLeft : t.dragRight) = true;
    const uint32_t down = left ? kWmLButtonDown : kWmRButtonDown, up = left ? kWmLButtonUp : kWmRButtonUp;
    t.cursor = {300, 200};
    EXPECT_TRUE(FilterMessage(Msg(down), t));
    EXPECT_TRUE(t.markerVisible);
    EXPECT_EQ(t.markerLeft, 300 - 100 - 8);
    EXPECT_EQ(t.markerTop, 200 - 50 - 28);
    t.cursor = {350, 220};
    EXPECT_TRUE(FilterMessage(Msg(kWmMouseMove), t));
    t.cursor = {400, 240};
    EXPECT_TRUE(FilterMessage(Msg(kWmMouseMove), t));
    EXPECT_EQ(t.formLeft, 200);
    EXPECT_EQ(t.formTop, 90);
    EXPECT_TRUE(FilterMessage(Msg(up), t));
    EXPECT_FALSE(t.markerVisible);
    t.cursor = {500, 500};
    EXPECT_FALSE(FilterMessage(Msg(kWmMouseMove), t));  // idle again
    EXPECT_EQ(t.formLeft, 200);
  }
}

TEST(MessageFilter, DragNeedsThePlayerActiveAndItsSetting) {
  Target t;
  t.dragRight = true;
  t.playerActive = false;
  EXPECT_FALSE(FilterMessage(Msg(kWmRButtonDown), t));
  EXPECT_FALSE(t.markerVisible);
  Target u;  // left drag off: a left press goes to the movie
  u.dragRight = true;
  EXPECT_FALSE(FilterMessage(Msg(kWmLButtonDown), u));
  // A release while another control is active leaves the drag going.
  Target v;
  v.dragLeft = true;
  FilterMessage(Msg(kWmLButtonDown), v);
  v.playerActive = false;
  EXPECT_FALSE(FilterMessage(Msg(kWmLButtonUp), v));
  EXPECT_TRUE(v.markerVisible);
}

TEST(MessageFilter, BothDragsShareTheMarker) {
  Target t;
  t.dragLeft = t.dragRight = true;
  t.cursor = {300, 200};
  FilterMessage(Msg(kWmLButtonDown), t);
  t.cursor = {310, 205};
  EXPECT_TRUE(FilterMessage(Msg(kWmMouseMove), t));  // applied twice, same result
  EXPECT_EQ(t.formLeft, 110);
  EXPECT_EQ(t.formTop, 55);
  EXPECT_TRUE(FilterMessage(Msg(kWmRButtonUp), t));  // either release ends it
  EXPECT_FALSE(t.markerVisible);
}

TEST(MessageFilter, RightPressesWithheld) {
  Target t;
  t.rightBlocked = true;
  t.playerActive = false;
  EXPECT_TRUE(FilterMessage(Msg(kWmRButtonDown), t));
  EXPECT_FALSE(FilterMessage(Msg(kWmRButtonUp), t));
  EXPECT_FALSE(FilterMessage(Msg(kWmLButtonDown), t));
}

}  // namespace
