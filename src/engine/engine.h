#pragma once
// The SWF engine's public face: load a movie, advance it frame by frame, run
// its ActionScript, feed it input, and draw it into an RGBA canvas. Nothing
// here knows about windows; the Win32 player control and the headless runner
// (vlmplay) both drive this class.
//
// Strings crossing this interface are UTF-8, for movies of every version
// (see host.h).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host.h"
#include "render/types.h"

namespace vlm::engine {

// A movie that cannot be played: truncated, corrupt or of an unsupported kind.
class MovieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ScaleMode { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };

enum class MouseButton { Left, Right };

// What one movie's scripts may use (see docs/engine.md, Limits). A frame's
// scripts that run past the time limit are stopped (the host may let them
// run on: HostServices::ContinueSlowScript), and so are those past the
// memory budget or the action count; the rest of the frame's code is
// skipped. A movie still over its memory budget after a collection has its
// scripts stopped for good.
struct Limits {
  // Actions a frame's scripts may run, for runs that must end the same way
  // on every machine (vlmplay, the fuzzer); 0: not counted, the time limit
  // alone applies, as in a player.
  uint64_t actionsPerFrame = 0;
  // The wall-clock limit of a frame's scripts (HostServices::ScriptClockMs);
  // 0: the movie's own (its ScriptLimits tag, 15 seconds without one).
  double scriptTimeoutMs = 0;
  uint64_t memoryBytes = 256ull << 20;  // objects and strings
};

class Engine {
 public:
  explicit Engine(HostServices& host);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Parses the whole movie (FWS or CWS) and positions it at frame 0. With
  // runFirstFrame, frame 0's tags and actions run now; without, the first
  // Tick runs them (the player control does this, so that the variables the
  // host sets right after loading are there for the movie's first script, as
  // with a player that loads in the background). Throws MovieError.
  void Load(const std::string& bytes, bool runFirstFrame = true);
  // Limits for the movies loaded from now on (the defaults otherwise).
  void SetLimits(const Limits& limits);
  bool Loaded() const;

  int Version() const;
  double FrameRate() const;           // frames per second
  int FrameCount() const;
  int StageWidthTwips() const;
  int StageHeightTwips() const;
  render::Rgba BackgroundColor() const;

  // The movie's quality, as _quality names it: "LOW" (no anti-aliasing),
  // "MEDIUM", "HIGH" or "BEST". Render's antialias sets it too.
  void SetQuality(const std::string& quality);

  // One tick at the frame rate: advances playing clips and runs their actions.
  void Tick();
  int CurrentFrame() const;  // main timeline, counted from 0
  bool Playing() const;
  void Play();
  void Stop();
  void Rewind();
  void SetLoop(bool loop);

  // Variables by path: "name", "_root.a.b", "/a/b:c". SetVariable stores a
  // string. GetVariable gives nullopt for a variable that does not exist or
  // holds undefined or null.
  void SetVariable(const std::string& path, const std::string& value);
  std::optional<std::string> GetVariable(const std::string& path) const;

  // Input, in stage coordinates (twips).
  void MouseMove(double x, double y);
  void MouseDown(double x, double y, MouseButton button);
  void MouseUp(double x, double y, MouseButton button);
  // keyCode: the Windows virtual-key code (the codes Key.getCode() reports);
  // charCode: the character, 0 when none.
  void KeyDown(int keyCode, int charCode);
  void KeyUp(int keyCode, int charCode);
  // A character typed on the keyboard (after the key's KeyDown), for the
  // focused input text field.
  void CharInput(char32_t ch);
  // True when the pointer is over something clickable (a hand cursor).
  bool OverButton() const;

  // Draws the stage into the canvas and returns the rectangle that changed.
  // view maps twips to canvas pixels; ViewMatrix computes it for a scale
  // mode. background: the colour to clear to (the movie's own unless
  // overridden); transparent: leave the canvas clear where nothing is drawn.
  // Only what changed since the previous Render is redrawn, plus `invalid`:
  // the area the caller needs drawn anyway, the whole canvas by default
  // (pass an empty rectangle when the canvas still holds the previous
  // frame). A frame in which nothing changed draws nothing and returns an
  // empty rectangle; new settings (size, view, quality, background) redraw
  // everything.
  render::PixelRect Render(render::Canvas& canvas, const render::Matrix& view, bool antialias,
                           std::optional<render::Rgba> background, bool transparent,
                           const render::PixelRect& invalid = kWholeCanvas);

  // A rectangle holding any canvas.
  static constexpr render::PixelRect kWholeCanvas{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The transform from stage twips to a view of viewWidth x viewHeight pixels.
render::Matrix ViewMatrix(ScaleMode mode, int stageWidthTwips, int stageHeightTwips, int viewWidth,
                          int viewHeight);

}  // namespace vlm::engine
