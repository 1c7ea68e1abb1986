// Input and drawing through the engine: buttons, clips acting as buttons,
// key listeners, dragging, rendering and the view matrix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::Engine;
using vlm::engine::MouseButton;
using vlm::engine::ScaleMode;
using Lines = std::vector<std::string>;

using Host = vlm::test::RecordingHost;

// Builds the movie from assembler text and copies the bytes into the string Engine::Load takes.
std::string Assemble(const std::string& source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

// Pixels to twips.
double Tw(double px) { return px * 20; }

// One 50-pixel blue square used for every button state, hit area included, placed at 10,10, so the
// button covers 10..60 pixels; each handler traces its event.
const char kButtonMovie[] = R"(
version 6
size 200x100
shape 1 {
  fill #0000FF
  rect 0 0 50 50
}
button 2 {
  state up,over,down,hit char=1 depth=1
  on rollover {
    trace "over"
  }
  on press {
    trace "press"
  }
  on release {
    trace "release"
  }
  on releaseoutside {
    trace "release outside"
  }
  on rollout {
    trace "out"
  }
  on key "k" {
    trace "key k"
  }
}
place 1 char=2 x=10 y=10
actions {
  stop
}
showframe
)";

TEST(EngineDisplay, ButtonsFollowThePointer) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(kButtonMovie));
  // At 100,90 the pointer is outside the hit area and nothing fires.
  engine.MouseMove(Tw(100), Tw(90));
  EXPECT_FALSE(engine.OverButton());
  // Entering the area gives "over".
  engine.MouseMove(Tw(20), Tw(20));
  EXPECT_TRUE(engine.OverButton());
  engine.MouseDown(Tw(20), Tw(20), MouseButton::Left);
  engine.MouseUp(Tw(21), Tw(20), MouseButton::Left);
  engine.MouseDown(Tw(21), Tw(20), MouseButton::Left);
  // Pressed inside, then dragged outside and released, so the release is "release outside".
  engine.MouseMove(Tw(150), Tw(90));
  engine.MouseUp(Tw(150), Tw(90), MouseButton::Left);
  // Key code first, then the character; the handler matches the character "k".
  engine.KeyDown('K', 'k');
  EXPECT_EQ(host.traces, (Lines{"over", "press", "release", "press", "release outside", "key k"}));
}

TEST(EngineDisplay, ClipsWithHandlersActAsButtons) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 6
size 200x100
shape 1 {
  fill #00FF00
  rect 0 0 40 40
}
sprite 2 {
  place 1 char=1
  showframe
}
place 1 char=2 name="box" x=100 y=20
actions {
  push "box"
  getvariable
  push "onPress"
  function () {
    trace "box pressed"
  }
  setmember
  push "box"
  getvariable
  push "onRollOver"
  function () {
    trace "box over"
  }
  setmember
  stop
}
showframe
)"));
  engine.Tick();  // handlers set in frame 1 are in place
  engine.MouseMove(Tw(110), Tw(30));
  engine.MouseDown(Tw(110), Tw(30), MouseButton::Left);
  engine.MouseUp(Tw(110), Tw(30), MouseButton::Left);
  // The clip has no release handler, so the release adds no trace.
  EXPECT_EQ(host.traces, (Lines{"box over", "box pressed"}));
  EXPECT_TRUE(engine.OverButton());
}

// The listener traces Key.getCode() and Key.isDown(65); once A is released and B pressed,
// isDown(65) is false.
TEST(EngineDisplay, KeyListenersAndKeyState) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 6
actions {
  push "listener", 0
  initobject
  setvariable
  push "listener"
  getvariable
  push "onKeyDown"
  function () {
    push "down "
    push 0, "Key"
    getvariable
    push "getCode"
    callmethod
    add2
    push " "
    add2
    push 65, 1, "Key"
    getvariable
    push "isDown"
    callmethod
    add2
    trace
  }
  setmember
  push "listener"
  getvariable
  push 1, "Key"
  getvariable
  push "addListener"
  callmethod
  pop
  stop
}
showframe
)"));
  engine.KeyDown(65, 'a');
  engine.KeyUp(65, 'a');
  engine.KeyDown(66, 'b');
  EXPECT_EQ(host.traces, (Lines{"down 65 true", "down 66 false"}));
}

TEST(EngineDisplay, DraggingMovesTheClip) {
  // startDrag(true): the clip's origin follows the pointer.
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 6
sprite 1 {
  showframe
}
place 1 char=1 name="d" x=10 y=10
actions {
  push true, 1, "d"
  getvariable
  push "startDrag"
  callmethod
  pop
  stop
}
showframe
)"));
  // With startDrag(true) the clip's origin goes to the pointer, and _x and _y read back in pixels.
  engine.MouseMove(Tw(30), Tw(40));
  EXPECT_EQ(engine.GetVariable("d._x"), "30");
  EXPECT_EQ(engine.GetVariable("d._y"), "40");
}

TEST(EngineDisplay, RenderDrawsVisibleShapesOverTheBackground) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 6
size 40x20
background #FFFFFF
shape 1 {
  fill #FF0000
  rect 0 0 10 10
}
sprite 2 {
  place 1 char=1
  showframe
}
place 1 char=1 x=0 y=0
place 2 char=2 name="hidden" x=20 y=0
actions {
  stop
}
showframe
)"));
  vlm::render::Canvas canvas;
  canvas.Resize(40, 20);
  // A 40 by 20 stage shown in a 40 by 20 canvas, so one stage pixel maps to one canvas pixel.
  const auto view = vlm::engine::ViewMatrix(ScaleMode::ShowAll, engine.StageWidthTwips(),
                                            engine.StageHeightTwips(), 40, 20);
  engine.Render(canvas, view, false, std::nullopt, false);
  // Colours read as ARGB: the square at 0,0 and the "hidden" clip's copy at 20,0 are both opaque
  // red.
  EXPECT_EQ(canvas.At(5, 5), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(25, 5), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(15, 15), 0xFFFFFFFFu);

  engine.SetVariable("hidden._visible", "0");
  // The fourth argument replaces the movie's white background with black.
  engine.Render(canvas, view, false, vlm::render::Rgba{0, 0, 0, 255}, false);
  EXPECT_EQ(canvas.At(25, 5), 0xFF000000u);  // hidden clip skipped, overridden background
  engine.Render(canvas, view, false, std::nullopt, true);
  // With the last flag set, an undrawn pixel reads 0 rather than the black left by the previous
  // render.
  EXPECT_EQ(canvas.At(15, 15), 0u);  // transparent: untouched where nothing is drawn
  EXPECT_EQ(canvas.At(5, 5), 0xFFFF0000u);
}

// 8000 twips make 400 pixels. ShowAll takes min(200/8000, 200/4000) = 0.025, so the height is 100
// and ty = (200-100)/2 = 50. NoBorder takes 0.05, so the width is 400 and tx = (200-400)/2 = -100.
// NoScale uses 1/20 = 0.05 and centres the same way.
TEST(EngineDisplay, ViewMatrixPerScaleMode) {
  // A 400 x 200 pixel stage (8000 x 4000 twips) in a 200 x 200 view.
  const struct {
    ScaleMode mode;
    double a, d, tx, ty;
  } cases[] = {
      {ScaleMode::ShowAll, 0.025, 0.025, 0, 50},    // fit the width, letterboxed
      {ScaleMode::NoBorder, 0.05, 0.05, -100, 0},  // cover the height, cropped
      {ScaleMode::ExactFit, 0.025, 0.05, 0, 0},     // stretched
      {ScaleMode::NoScale, 0.05, 0.05, -100, 0},    // 1:1, centred
  };
  for (const auto& c : cases) {
    auto m = vlm::engine::ViewMatrix(c.mode, 8000, 4000, 200, 200);
    EXPECT_DOUBLE_EQ(m.a, c.a) << static_cast<int>(c.mode);
    EXPECT_DOUBLE_EQ(m.d, c.d) << static_cast<int>(c.mode);
    EXPECT_DOUBLE_EQ(m.tx, c.tx) << static_cast<int>(c.mode);
    EXPECT_DOUBLE_EQ(m.ty, c.ty) << static_cast<int>(c.mode);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
  }
}

}  // namespace
