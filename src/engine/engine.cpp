/*
 * Engine wraps one display::Player, made by Load, and forwards playback, variable access and input
 * to it, doing nothing while no movie is loaded. Impl holds the limits and the render library
 * across movies: limits are copied into each new player at Load, and the library is handed to it
 * by pointer. Render builds the frame's draw list and compares it with the list and settings
 * stored in Impl::drawn from the previous call, so only the changed area is cleared and redrawn.
 * Stage input is shifted by the frame rectangle's origin before reaching the player.
 */
#include "engine.h"

#include <algorithm>
#include <cmath>

#include "avm1/interpreter.h"
#include "avm1/runtime.h"
#include "display/player.h"
#include "render/draw_list.h"
#include "render/library.h"
#include "swf/movie.h"

namespace vlm::engine {

struct Engine::Impl {
  explicit Impl(HostServices& h) : host(h) {}
  HostServices& host;
  std::unique_ptr<display::Player> player;
  render::Library library;
  // Changing limits affects only players created by later Load calls.
  Limits limits;

  // What the canvas held after the last Render: the frame's draw list and
  // the settings it was drawn with. A change of settings redraws it all.
  struct Drawn {
    render::DrawList list;
    int width = 0, height = 0;
    render::Matrix view;
    bool antialias = false;
    uint32_t clear = 0;
    bool SameSettings(const Drawn& o) const {
      return width == o.width && height == o.height && view == o.view && antialias == o.antialias &&
             clear == o.clear;
    }
  };
  std::optional<Drawn> drawn;
  // The host's anti-aliasing as last passed to Render (unset for a new movie).
  std::optional<bool> hostAntialias;

  display::MovieClip* Root() const { return player ? player->root() : nullptr; }
};

Engine::Engine(HostServices& host) : impl_(std::make_unique<Impl>(host)) {}

Engine::~Engine() = default;

// The new player replaces the current one only after its Load succeeds, so a movie that fails to
// parse leaves the previous movie playing. FormatError is caught before SwfError and keeps its
// message; other parse errors get a "corrupt movie" prefix.
void Engine::Load(const std::string& bytes, bool runFirstFrame) {
  auto player = std::make_unique<display::Player>(impl_->host);
  player->budget.actionsPerFrame = impl_->limits.actionsPerFrame;
  player->budget.timeoutMs = impl_->limits.scriptTimeoutMs;
  player->budget.memoryBytes = impl_->limits.memoryBytes;
  player->library = &impl_->library;
  try {
    player->Load(bytes, runFirstFrame);
  } catch (const swf::FormatError& e) {
    throw MovieError(e.what());
  } catch (const swf::SwfError& e) {
    throw MovieError(std::string("corrupt movie: ") + e.what());
  }
  impl_->player = std::move(player);
  // Forgetting the previous render and host setting makes the new movie's first Render redraw
  // everything and apply the host's anti-aliasing afresh.
  impl_->drawn.reset();
  impl_->hostAntialias.reset();
  // The movie's embedded fonts join its bitmaps in the library.
  for (const auto& [id, ch] : impl_->player->movie().characters)
    if (ch.font) impl_->library.AddFont(id, ch.font->glyphs);
}

void Engine::SetQuality(const std::string& quality) {
  if (impl_->player) impl_->player->quality = quality;
}

void Engine::SetLimits(const Limits& limits) { impl_->limits = limits; }

bool Engine::Loaded() const { return impl_->player != nullptr; }

int Engine::Version() const { return impl_->player ? impl_->player->movie().header.version : 0; }

double Engine::FrameRate() const { return impl_->player ? impl_->player->movie().header.frameRate : 0; }

int Engine::FrameCount() const {
  return impl_->player ? impl_->player->movie().timeline.FrameCount() : 0;
}

int Engine::StageWidthTwips() const {
  if (!impl_->player) return 0;
  const auto& r = impl_->player->movie().header.frameRect;
  // Sizes are in twips, e.g. a frame rectangle from 0 to 11000 gives 11000, which is 550 pixels at
  // 20 twips per pixel.
  return r.xmax - r.xmin;
}

int Engine::StageHeightTwips() const {
  if (!impl_->player) return 0;
  const auto& r = impl_->player->movie().header.frameRect;
  return r.ymax - r.ymin;
}

render::Rgba Engine::BackgroundColor() const {
  if (!impl_->player) return render::Rgba{255, 255, 255, 255};
  return impl_->player->movie().background;
}

void Engine::Tick() {
  if (impl_->player) impl_->player->Tick();
}

int Engine::CurrentFrame() const {
  auto* root = impl_->Root();
  // A current frame below 0 is reported as 0.
  return root ? std::max(0, root->currentFrame) : 0;
}

bool Engine::Playing() const {
  auto* root = impl_->Root();
  return root && root->playing;
}

void Engine::Play() {
  if (auto* root = impl_->Root()) root->playing = true;
}

void Engine::Stop() {
  if (auto* root = impl_->Root()) root->playing = false;
}

void Engine::Rewind() {
  if (auto* root = impl_->Root()) {
    impl_->player->Goto(root, 0, false);
    // Running the queue right away lets frame 0's queued work happen now instead of at the next
    // Tick.
    impl_->player->RunQueue();
  }
}

void Engine::SetLoop(bool loop) {
  if (impl_->player) impl_->player->loop = loop;
}

void Engine::SetVariable(const std::string& path, const std::string& value) {
  auto* root = impl_->Root();
  if (!root) return;
  auto& rt = impl_->player->rt();
  // Each host call gets a fresh script budget, so what the last frame used does not cut it short.
  rt.ResetBudget();
  try {
    avm1::SetVariableFrom(rt, root, path, avm1::Value(value));
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort& a) {
    rt.Warn(a.reason);
  }
  impl_->player->RunQueue();
}

std::optional<std::string> Engine::GetVariable(const std::string& path) const {
  auto* root = impl_->Root();
  if (!root) return std::nullopt;
  auto& rt = impl_->player->rt();
  rt.ResetBudget();
  try {
    avm1::Value v = avm1::GetVariableFrom(rt, root, path);
    if (v.IsNullish()) return std::nullopt;
    return rt.ToString(v);
  } catch (const avm1::ScriptThrow&) {
    return std::nullopt;
  } catch (const avm1::ScriptAbort& a) {
    rt.Warn(a.reason);
    return std::nullopt;
  }
}

// Stage coordinates count from the frame rectangle's corner; the movie's
// own space from its origin.
void Engine::MouseMove(double x, double y) {
  // With a frame rectangle whose xmin is -200, a stage x of 0 reaches the player as -200.
  if (impl_->player) impl_->player->MouseMove(x + impl_->player->movie().header.frameRect.xmin,
                                              y + impl_->player->movie().header.frameRect.ymin);
}

void Engine::MouseDown(double x, double y, MouseButton button) {
  // Only the left button reaches the player; right-button presses and releases are ignored.
  if (impl_->player && button == MouseButton::Left)
    impl_->player->MouseDown(x + impl_->player->movie().header.frameRect.xmin,
                             y + impl_->player->movie().header.frameRect.ymin);
}

void Engine::MouseUp(double x, double y, MouseButton button) {
  if (impl_->player && button == MouseButton::Left)
    impl_->player->MouseUp(x + impl_->player->movie().header.frameRect.xmin,
                           y + impl_->player->movie().header.frameRect.ymin);
}

void Engine::KeyDown(int keyCode, int charCode) {
  if (impl_->player) impl_->player->KeyDown(keyCode, charCode);
}

void Engine::KeyUp(int keyCode, int charCode) {
  if (impl_->player) impl_->player->KeyUp(keyCode, charCode);
}

void Engine::CharInput(char32_t ch) {
  // TextChar ignores the character unless a live input field has focus.
  if (impl_->player) impl_->player->TextChar(ch);
}

bool Engine::OverButton() const { return impl_->player && impl_->player->OverButton(); }

render::PixelRect Engine::Render(render::Canvas& canvas, const render::Matrix& view, bool antialias,
                                 std::optional<render::Rgba> background, bool transparent,
                                 const render::PixelRect& invalid) {
  // The movie draws at its quality (_quality): the original player's low
  // quality draws without anti-aliasing, medium, high and best with it. The
  // host's setting sets that quality at the start and whenever it changes.
  if (impl_->player) {
    std::string& quality = impl_->player->quality;
    // The host's setting touches quality only the first time it is seen and when it changes: off
    // forces LOW, and on after a previous call restores HIGH only if quality is still LOW. A first
    // call with antialias on leaves the movie's own quality alone.
    if (!impl_->hostAntialias || *impl_->hostAntialias != antialias) {
      if (!antialias) quality = "LOW";
      else if (impl_->hostAntialias && quality == "LOW") quality = "HIGH";
      impl_->hostAntialias = antialias;
    }
    // The quality decides in the end, so a script that sets LOW turns anti-aliasing off even while
    // the host asks for it.
    antialias = quality != "LOW";
  }
  Impl::Drawn now;
  now.width = canvas.width;
  now.height = canvas.height;
  now.view = view;
  now.antialias = antialias;
  // A transparent render leaves clear at 0; otherwise the colour is packed opaque as ARGB, e.g.
  // red (255, 0, 0) becomes 0xFFFF0000.
  if (!transparent) {
    const render::Rgba bg = background ? *background : BackgroundColor();
    now.clear = (0xFFu << 24) | (static_cast<uint32_t>(bg.r) << 16) | (static_cast<uint32_t>(bg.g) << 8) | bg.b;
  }
  if (impl_->player) now.list = impl_->player->BuildDrawList(view);

  render::PixelRect changed = canvas.Area();
  // Only when size, view, anti-aliasing and clear colour all match the previous render is the area
  // narrowed to what differs between the two draw lists.
  if (impl_->drawn && impl_->drawn->SameSettings(now)) changed = render::ChangedArea(impl_->drawn->list, now.list);
  // The default invalid rectangle covers any canvas, so without an empty one passed in the whole
  // canvas is redrawn.
  changed = changed.Union(invalid).Intersect(canvas.Area());
  if (!changed.Empty()) {
    canvas.Fill(changed, now.clear);
    render::Play(now.list, impl_->library, render::Surface{canvas, changed}, antialias);
  }
  // The frame is stored even when nothing was drawn, so the next call compares against it.
  impl_->drawn = std::move(now);
  return changed;
}

render::Matrix ViewMatrix(ScaleMode mode, int stageWidthTwips, int stageHeightTwips, int viewWidth,
                          int viewHeight) {
  render::Matrix m;
  // Degenerate sizes fall back to one pixel per 20 twips with no offset.
  if (stageWidthTwips <= 0 || stageHeightTwips <= 0 || viewWidth <= 0 || viewHeight <= 0) {
    m.a = m.d = 1.0 / 20;
    return m;
  }
  const double sw = stageWidthTwips, sh = stageHeightTwips;
  const double fx = viewWidth / sw, fy = viewHeight / sh;  // pixels per twip
  switch (mode) {
    // ExactFit stretches each axis on its own and fills the view exactly, so no centring is
    // needed.
    case ScaleMode::ExactFit:
      m.a = fx;
      m.d = fy;
      return m;
    case ScaleMode::NoScale:
      m.a = m.d = 1.0 / 20;
      break;
    case ScaleMode::ShowAll:
      // ShowAll takes the smaller factor so the whole stage fits; NoBorder takes the larger so the
      // view is filled and the stage is cropped.
      m.a = m.d = std::min(fx, fy);
      break;
    case ScaleMode::NoBorder:
      m.a = m.d = std::max(fx, fy);
      break;
  }
  // The scaled stage is centred: a stage of 11000 x 8000 twips in an 800 x 400 view under ShowAll
  // scales by 0.05 to 550 x 400 pixels, so tx = (800 - 550) / 2 = 125 and ty = 0.
  m.tx = (viewWidth - sw * m.a) / 2;
  m.ty = (viewHeight - sh * m.d) / 2;
  return m;
}

}  // namespace vlm::engine
