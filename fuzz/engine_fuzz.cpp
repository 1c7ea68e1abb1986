// Feeds arbitrary bytes to the engine as a movie: load, play a few frames
// with input, draw, read and write variables. Any crash, sanitizer report or
// hang is a bug; a clean MovieError is the expected answer to garbage.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vlm::engine::NullHost host;
  vlm::engine::Engine engine(host);
  // Far smaller script limits than a player's: a loop reaches the same
  // stopping paths after 10,000 actions as after millions, an input costs
  // a fraction of a millisecond instead of seconds, and the count (not the
  // clock) ends it, so a finding replays the same way. The time limit only
  // backs the count up (a single slow action); nine frames of 200 ms stay
  // well inside the fuzzer's timeout.
  vlm::engine::Limits limits;
  limits.actionsPerFrame = 10'000;
  limits.scriptTimeoutMs = 200;
  limits.memoryBytes = 32ull << 20;
  engine.SetLimits(limits);
  try {
    engine.Load(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const vlm::engine::MovieError&) {
    return 0;
  }
  vlm::render::Canvas canvas;
  canvas.Resize(64, 48);
  const vlm::render::Matrix view =
      vlm::engine::ViewMatrix(vlm::engine::ScaleMode::ShowAll, engine.StageWidthTwips(), engine.StageHeightTwips(), 64, 48);
  for (int frame = 0; frame < 8; ++frame) {
    host.nowMs += 33.0;  // a 30 fps clock, so intervals fall due
    engine.Tick();
    engine.MouseMove(100.0 * frame, 80.0 * frame);
    if (frame == 3) engine.MouseDown(300, 240, vlm::engine::MouseButton::Left);
    if (frame == 4) engine.MouseUp(300, 240, vlm::engine::MouseButton::Left);
    if (frame == 5) engine.KeyDown(65, 'a');
  }
  engine.SetVariable("fuzz", "1");
  (void)engine.GetVariable("fuzz");
  (void)engine.GetVariable("_root.a.b");
  engine.Render(canvas, view, (size & 1) != 0, std::nullopt, false);
  return 0;
}
