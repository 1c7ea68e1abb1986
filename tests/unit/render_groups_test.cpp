// Groups of the draw list drawn offscreen (masks, blend-mode layers,
// filters), the clip properties and methods that make them, and the drawing
// methods: each checked on the pixels of a rendered frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "render/blend.h"
#include "render/draw_list.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::Engine;
using vlm::render::Canvas;
using vlm::render::DrawEntry;
using vlm::render::DrawList;
using vlm::render::Matrix;
using Kind = vlm::render::DrawEntry::Kind;
using Host = vlm::test::RecordingHost;

std::string Assemble(const std::string& source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

// Twips to pixels, one to one with a 100 x 60 stage.
const Matrix kView{0.05, 0, 0, 0.05, 0, 0};

// Action lines calling obj.method(args...) (each argument is push operands
// and the actions after them; arrays list their elements last first) and
// dropping the result.
std::string Call(const std::string& obj, const std::string& method, std::vector<std::string> args = {}) {
  std::string s;
  for (auto it = args.rbegin(); it != args.rend(); ++it) s += "  push " + *it + "\n";
  s += "  push " + std::to_string(args.size()) + "\n  get \"" + obj + "\"\n  push \"" + method +
       "\"\n  callmethod\n  pop\n";
  return s;
}

std::string SetMember(const std::string& obj, const std::string& name, const std::string& value) {
  return "  get \"" + obj + "\"\n  push \"" + name + "\", " + value + "\n  setmember\n";
}

// The frame's pixel at (x, y) as 0xRRGGBB, drawn at high or low quality.
struct Frame {
  Canvas canvas;
  uint32_t operator()(int x, int y) const { return canvas.At(x, y) & 0xFFFFFF; }
};

Frame Render(const std::string& source, bool antialias = false) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(source));
  Frame f;
  f.canvas.Resize(100, 60);
  engine.Render(f.canvas, kView, antialias, std::nullopt, false);
  return f;
}

// A white stage, a red 40 x 40 square in clip "c" at (10, 10), and a green
// 20 x 20 square "k" at (40, 30) placed as a plain clip.
std::string MaskMovie(const std::string& placeMask, const std::string& script) {
  return R"(
version 8
size 100x60
background #FFFFFF
shape 1 {
  fill #FF0000
  rect 0 0 40 40
}
shape 2 {
  fill #00FF00
  rect 0 0 20 20
}
sprite 3 {
  place 1 char=1
  showframe
}
sprite 4 {
  place 1 char=2
  showframe
}
)" + placeMask + R"(
place 2 char=3 name="c" x=10 y=10
actions {
)" + script + R"(
}
showframe
)";
}

}  // namespace

// The clip shows only where the mask draws, and the mask itself is not
// drawn, whether it is a clip-depth layer or set by setMask; scrollRect
// shows a window of the clip, moved to the clip's origin.
TEST(Groups, MasksShowContentOnlyWhereTheMaskDraws) {
  const struct {
    const char* name;
    std::string movie;
  } cases[] = {
      {"clip depth", MaskMovie("place 1 char=4 name=\"k\" x=40 y=30 clipdepth=2", "")},
      {"setMask", MaskMovie("place 3 char=4 name=\"k\" x=40 y=30", Call("c", "setMask", {"\"k\"\n  getvariable"}))},
  };
  for (const auto& c : cases) {
    for (bool aa : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (aa ? " anti-aliased" : ""));
      const Frame f = Render(c.movie, aa);
      EXPECT_EQ(f(45, 35), 0xFF0000u);  // inside both
      EXPECT_EQ(f(20, 20), 0xFFFFFFu);  // clip outside the mask
      EXPECT_EQ(f(55, 45), 0xFFFFFFu);  // mask outside the clip: not drawn
    }
  }
  // setMask(null) gives the clip back and draws the former mask again.
  const Frame unmasked = Render(MaskMovie("place 3 char=4 name=\"k\" x=40 y=30",
                                          Call("c", "setMask", {"\"k\"\n  getvariable"}) +
                                              Call("c", "setMask", {"null"})));
  EXPECT_EQ(unmasked(20, 20), 0xFF0000u);
  EXPECT_EQ(unmasked(55, 45), 0x00FF00u);

  // A 10 x 10 window at (30, 30) of the clip's 40 x 40 square shows at the
  // clip's origin (10, 10).
  const Frame scrolled = Render(MaskMovie("", R"(
  get "c"
  push "scrollRect"
  push "height", 10, "width", 10, "y", 30, "x", 35, 4
  initobject
  setmember
)"));
  EXPECT_EQ(scrolled(12, 12), 0xFF0000u);
  EXPECT_EQ(scrolled(19, 19), 0xFFFFFFu);  // x 35..45 of a square ending at 40
  EXPECT_EQ(scrolled(22, 12), 0xFFFFFFu);  // outside the window
  EXPECT_EQ(scrolled(30, 30), 0xFFFFFFu);  // where the square would be unclipped
}

// Every blend mode over a known colour, in a draw list played directly: a
// grey-blue backdrop (0x40, 0x80, 0xC0), then a group of one opaque square
// of (0xC0, 0x80, 0x40) in the mode.
TEST(Groups, BlendModesCombineWithWhatLiesBelow) {
  auto square = [](vlm::render::Rgba colour, double size) {
    auto s = std::make_shared<vlm::swf::Shape>();
    s->styles.emplace_back();
    vlm::swf::FillStyle fill;
    fill.color = colour;
    s->styles[0].fills.push_back(fill);
    vlm::swf::Path p;
    p.fill1 = 1;
    const double xs[] = {0, size, size, 0, 0}, ys[] = {0, 0, size, size, 0};
    for (int i = 0; i < 4; ++i) p.edges.push_back({xs[i], ys[i], xs[i], ys[i], xs[i + 1], ys[i + 1], false});
    s->paths.push_back(p);
    s->UpdateExtent();
    return s;
  };
  auto entry = [](std::shared_ptr<vlm::swf::Shape> s) {
    DrawEntry e;
    e.kind = Kind::Shape;
    e.shape = s;
    e.bounds = vlm::render::ShapeDeviceBounds(*s, e.matrix);
    return e;
  };
  const auto below = square({0x40, 0x80, 0xC0, 255}, 8), above = square({0xC0, 0x80, 0x40, 255}, 4);
  auto layered = [&](uint8_t mode, bool insideLayer) {
    DrawList list;
    auto open = [&](uint8_t m) {
      DrawEntry push;
      push.kind = Kind::PushLayer;
      push.blend = m;
      push.bounds = {0, 0, 10, 10};
      list.entries.push_back(push);
    };
    auto close = [&] {
      DrawEntry pop;
      pop.kind = Kind::PopLayer;
      pop.bounds = {0, 0, 10, 10};
      list.entries.push_back(pop);
    };
    if (insideLayer) open(2);
    list.entries.push_back(entry(below));
    open(mode);
    list.entries.push_back(entry(above));
    close();
    if (insideLayer) close();
    Canvas c;
    c.Resize(10, 10);
    c.Clear(0xFFFFFFFF);
    vlm::render::Play(list, vlm::render::Library{}, vlm::render::Surface{c, c.Area()}, false);
    return std::pair{c.At(2, 2), c.At(6, 6)};
  };
  const struct {
    int mode;
    uint32_t expected;
  } cases[] = {
      {1, 0xFFC08040},  {2, 0xFFC08040},  {3, 0xFF304030},   // normal, layer, multiply
      {4, 0xFFD0C0D0},  {5, 0xFFC080C0},  {6, 0xFF408040},   // screen, lighten, darken
      {7, 0xFF800080},  {8, 0xFFFFFFFF},  {9, 0xFF000080},   // difference, add, subtract
      {10, 0xFFBF7F3F}, {11, 0xFF4080C0}, {12, 0xFF4080C0},  // invert; alpha, erase onto the stage: nothing
      {13, 0xFF6080A0}, {14, 0xFFA08060},                    // overlay, hardlight
  };
  for (const auto& c : cases) {
    const auto [over, beside] = layered(static_cast<uint8_t>(c.mode), false);
    EXPECT_NEAR(over >> 16 & 255, c.expected >> 16 & 255, 1) << "mode " << c.mode;
    EXPECT_NEAR(over >> 8 & 255, c.expected >> 8 & 255, 1) << "mode " << c.mode;
    EXPECT_NEAR(over & 255, c.expected & 255, 1) << "mode " << c.mode;
    EXPECT_EQ(beside, 0xFF4080C0u) << "mode " << c.mode;  // the backdrop beside the square is untouched
  }
  // Inside a layer, erase cuts through what the layer holds (down to the
  // white stage) and alpha keeps it only where the square is.
  EXPECT_EQ(layered(12, true).first, 0xFFFFFFFFu);
  EXPECT_EQ(layered(12, true).second, 0xFF4080C0u);
  EXPECT_EQ(layered(11, true).first, 0xFF4080C0u);
  EXPECT_EQ(layered(11, true).second, 0xFFFFFFFFu);
}

// The blendMode property reads back by name and puts the clip in a layer.
TEST(Groups, BlendModePropertyOfClips) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(MaskMovie("place 1 char=4 name=\"k\" x=40 y=30",
                                 SetMember("c", "blendMode", "\"difference\"") + "  get \"c\"\n  push \"blendMode\"\n"
                                 "  getmember\n  trace\n" + SetMember("k", "blendMode", "9") +
                                 "  get \"k\"\n  push \"blendMode\"\n  getmember\n  trace\n")));
  EXPECT_EQ(host.traces, (std::vector<std::string>{"difference", "subtract"}));
  Canvas canvas;
  canvas.Resize(100, 60);
  engine.Render(canvas, kView, false, std::nullopt, false);
  EXPECT_EQ(canvas.At(20, 20) & 0xFFFFFF, 0x00FFFFu);  // red differenced with white
}

// The drawing methods: a filled triangle closed by endFill, a stroke, a
// gradient fill; clear removes it all.
TEST(Groups, DrawingMethodsDrawBelowTheChildren) {
  const std::string draw = Call("_root", "createEmptyMovieClip", {"\"d\"", "5"}) +
                           Call("d", "beginFill", {"0x0000FF", "100"}) + Call("d", "moveTo", {"10", "10"}) +
                           Call("d", "lineTo", {"50", "10"}) + Call("d", "lineTo", {"10", "50"}) +
                           Call("d", "endFill") + Call("d", "lineStyle", {"4", "0x00FF00", "100"}) +
                           Call("d", "moveTo", {"60", "5"}) + Call("d", "lineTo", {"60", "55"});
  const Frame f = Render(R"(
version 8
size 100x60
background #FFFFFF
actions {
)" + draw + R"(
}
showframe
)");
  EXPECT_EQ(f(15, 15), 0x0000FFu);
  EXPECT_EQ(f(40, 40), 0xFFFFFFu);  // beyond the closing diagonal
  EXPECT_EQ(f(60, 30), 0x00FF00u);
  EXPECT_EQ(f(65, 30), 0xFFFFFFu);

  const Frame cleared = Render(R"(
version 8
size 100x60
background #FFFFFF
actions {
)" + draw + Call("d", "clear") + R"(
}
showframe
)");
  EXPECT_EQ(cleared(15, 15), 0xFFFFFFu);
  EXPECT_EQ(cleared(60, 30), 0xFFFFFFu);

  // A linear gradient from black to white across a 100 x 60 box.
  const Frame gradient = Render(R"(
version 8
size 100x60
background #FF0000
actions {
)" + Call("_root", "beginGradientFill",
          {"\"linear\"", "0xFFFFFF, 0x000000, 2\n  initarray", "100, 100, 2\n  initarray", "255, 0, 2\n  initarray",
           "\"r\", 0, \"h\", 60, \"w\", 100, \"y\", 0, \"x\", 0, \"matrixType\", \"box\", 6\n  initobject"}) +
                                 Call("_root", "moveTo", {"0", "0"}) + Call("_root", "lineTo", {"100", "0"}) +
                                 Call("_root", "lineTo", {"100", "60"}) + Call("_root", "lineTo", {"0", "60"}) +
                                 Call("_root", "endFill") + R"(
}
showframe
)");
  EXPECT_LT(gradient(2, 30) & 0xFF, 0x10u);
  EXPECT_GT(gradient(97, 30) & 0xFF, 0xF0u);
  EXPECT_NEAR(static_cast<int>(gradient(50, 30) & 0xFF), 0x80, 8);
}

// The first SetBackgroundColor is the stage's; a frame rectangle that does
// not start at 0,0 puts its own corner at the stage's top-left.
TEST(Groups, StageBackgroundAndOrigin) {
  const Frame f = Render(R"(
version 8
size 100x60
background #00FF00
background #0000FF
showframe
)");
  EXPECT_EQ(f(50, 30), 0x00FF00u);

  // The frame runs from (100, 100) to (200, 160) pixels; a square at (100,
  // 100) shows at the top-left corner.
  std::string movie = Assemble(R"(
version 8
size 100x60
background #FFFFFF
shape 1 {
  fill #FF0000
  rect 0 0 10 10
}
place 1 char=1 x=100 y=100
showframe
)");
  // The header's frame rectangle: nbits, then xmin, xmax, ymin, ymax in
  // twips, rewritten with 2000..4000 and 2000..3200 (nbits 13).
  std::string rect;
  {
    const int nbits = 13;
    const int values[] = {2000, 4000, 2000, 3200};
    std::vector<int> bits;
    for (int i = 4; i >= 0; --i) bits.push_back(nbits >> i & 1);
    for (int v : values)
      for (int i = nbits - 1; i >= 0; --i) bits.push_back(v >> i & 1);
    while (bits.size() % 8) bits.push_back(0);
    for (size_t i = 0; i < bits.size(); i += 8) {
      int b = 0;
      for (int k = 0; k < 8; ++k) b = b << 1 | bits[i + k];
      rect.push_back(static_cast<char>(b));
    }
  }
  const int oldBits = static_cast<uint8_t>(movie[8]) >> 3;
  const size_t oldLen = (5 + 4 * oldBits + 7) / 8;
  movie = movie.substr(0, 8) + rect + movie.substr(8 + oldLen);
  const uint32_t length = static_cast<uint32_t>(movie.size());
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<char>(length >> (8 * i));
  Host host;
  Engine engine(host);
  engine.Load(movie);
  EXPECT_EQ(engine.StageWidthTwips(), 2000);
  Canvas canvas;
  canvas.Resize(100, 60);
  engine.Render(canvas, kView, false, std::nullopt, false);
  EXPECT_EQ(canvas.At(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(canvas.At(15, 15) & 0xFFFFFF, 0xFFFFFFu);
}

// Filters set through the filters property: a drop shadow without blur is
// the picture's shape moved by its distance in its colour, under the
// picture; a colour matrix recolours; a blur spreads the edge. The property
// reads back new objects of the filters' classes.
TEST(Groups, FiltersDrawOverTheClipsPicture) {
  auto with = [](const std::string& filter) {
    return MaskMovie("", "  get \"c\"\n  push \"filters\"\n" + filter + R"(
  push 1
  initarray
  setmember
  get "c"
  push "filters"
  getmember
  push 0
  getmember
  push "constructor"
  getmember
  get "flash"
  push "filters"
  getmember
  push "DropShadowFilter"
  getmember
  equals2
  trace
)");
  };
  // new flash.filters.CLASS(...) from push lines of its arguments, last first.
  auto make = [](const std::string& cls, const std::string& args, int count) {
    return args + "  push " + std::to_string(count) + "\n  get \"flash\"\n  push \"filters\"\n  getmember\n  push \"" +
           cls + "\"\n  newmethod\n";
  };
  // DropShadowFilter(distance 10, angle 0, blue, alpha 1, blur 0, 0).
  const std::string shadow = make("DropShadowFilter", "  push 0, 0, 1, 0x0000FF, 0, 10\n", 6);
  Host host;
  Engine engine(host);
  engine.Load(Assemble(with(shadow)));
  EXPECT_EQ(host.traces, std::vector<std::string>{"true"});
  Canvas canvas;
  canvas.Resize(100, 60);
  engine.Render(canvas, kView, false, std::nullopt, false);
  EXPECT_EQ(canvas.At(30, 30) & 0xFFFFFF, 0xFF0000u);  // the clip itself
  EXPECT_EQ(canvas.At(55, 30) & 0xFFFFFF, 0x0000FFu);  // its shadow, 10 pixels on
  EXPECT_EQ(canvas.At(65, 30) & 0xFFFFFF, 0xFFFFFFu);

  // A colour matrix that moves red into green.
  // Rows r, g, b, a: g' = r, a' = a; pushed last element first.
  const std::string matrix = "  push 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 20\n  initarray\n";
  const Frame green = Render(with(make("ColorMatrixFilter", matrix, 1)));
  EXPECT_EQ(green(30, 30), 0x00FF00u);

  // A 10-pixel blur: the edge at x = 50 fades over several pixels.
  const Frame blurred = Render(with(make("BlurFilter", "  push 1, 10, 10\n", 3)));
  EXPECT_EQ(blurred(30, 30), 0xFF0000u);
  const uint32_t inside = blurred(48, 30), outside = blurred(52, 30);
  EXPECT_NE(inside, 0xFF0000u);
  EXPECT_NE(outside, 0xFFFFFFu);
  EXPECT_EQ(blurred(60, 30), 0xFFFFFFu);
}
