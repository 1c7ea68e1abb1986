// Bitmaps on screen: fills sampled smoothed or at the nearest pixel,
// repeated or clipped with their edges stretched, and a movie's lossless
// bitmap decoded, placed and drawn through the engine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "assembler.h"
#include "engine.h"
#include "render/draw_list.h"
#include "render/shape.h"
#include "support/recording_host.h"

namespace {

using vlm::render::Canvas;
using vlm::render::FillStyle;
using vlm::render::Matrix;

// A 2 x 1 bitmap, black then white, as fill 1 of a rectangle `w` x 1
// units; units are device pixels.
struct Strip {
  vlm::render::Library library;
  vlm::render::Shape shape;
  Strip(double w, bool repeat, bool smoothed, const Matrix& fillMatrix) {
    auto bmp = std::make_shared<vlm::render::Bitmap>();
    bmp->width = 2;
    bmp->height = 1;
    bmp->pixels = {0xFF000000, 0xFFFFFFFF};
    library.AddBitmap(3, bmp);
    shape.styles.emplace_back();
    FillStyle fill;
    fill.kind = FillStyle::Kind::Bitmap;
    fill.bitmapId = 3;
    fill.bitmapRepeat = repeat;
    fill.bitmapSmoothed = smoothed;
    fill.matrix = fillMatrix;
    shape.styles[0].fills.push_back(fill);
    vlm::render::Path p;
    p.fill1 = 1;
    const double xs[] = {0, w, w, 0, 0}, ys[] = {0, 0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) p.edges.push_back({xs[i], ys[i], 0, 0, xs[i + 1], ys[i + 1], false});
    shape.paths.push_back(p);
    shape.UpdateExtent();
  }
  // Red channel of each pixel of the row.
  std::vector<int> Draw(int width, bool antialias) {
    Canvas c;
    c.Resize(width, 1);
    vlm::render::DrawShape(shape, Matrix{}, {}, vlm::render::Surface{c, c.Area()}, antialias, &library);
    std::vector<int> out;
    for (int x = 0; x < width; ++x) out.push_back((c.At(x, 0) >> 16) & 0xFF);
    return out;
  }
};

TEST(BitmapFill, SmoothingRepeatAndClipping) {
  const Matrix x4{4, 0, 0, 4, 0, 0};  // one bitmap pixel over four device pixels
  const struct {
    const char* name;
    bool repeat, smoothed, antialias;
    std::vector<int> want;
  } cases[] = {
      {"nearest, clipped: the edge pixels stretch on", false, false, true, {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"nearest, repeated", true, false, true, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}},
      {"smoothed, clipped", false, true, true, {0, 0, 32, 96, 159, 223, 255, 255, 255, 255, 255, 255}},
      {"smoothed, repeated: wraps back to black", true, true, true, {96, 32, 32, 96, 159, 223, 223, 159, 96, 32, 32, 96}},
      {"smoothed fill at low quality: nearest", true, true, false, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Strip s(12, c.repeat, c.smoothed, x4);
    EXPECT_EQ(s.Draw(12, c.antialias), c.want);
  }
}

TEST(BitmapFill, FillMatrixPlacesTheBitmap) {
  // Shifted right by three pixels and flipped: white now comes first.
  Strip s(8, false, false, Matrix{-2, 0, 0, 1, 7, 0});
  EXPECT_EQ(s.Draw(8, true), (std::vector<int>{255, 255, 255, 255, 255, 0, 0, 0}));
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

// The first frame of a 10 x 10 movie, drawn at one pixel a pixel; any
// warning fails the test.
Canvas RenderFirstFrame(const std::string& source) {
  const swfasm::Bytes movie = swfasm::Assemble(source);
  vlm::test::RecordingHost host;
  vlm::engine::Engine engine(host);
  engine.Load(std::string(movie.begin(), movie.end()));
  Canvas canvas;
  canvas.Resize(10, 10);
  engine.Render(canvas, Matrix{0.05, 0, 0, 0.05, 0, 0}, true, std::nullopt, false);
  for (auto& w : host.warnings) ADD_FAILURE() << w;
  return canvas;
}

TEST(BitmapFill, MovieBitmapIsDecodedPlacedAndDrawn) {
  // DefineBitsLossless2 id 5: 2 x 2 premultiplied ARGB; red, green / blue, half-clear white.
  const std::string argb("\xFF\xFF\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\x80\x80\x80\x80", 16);
  uLongf n = compressBound(argb.size());
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(argb.data()), argb.size());
  z.resize(n);
  const std::string source = "version 8\nsize 10x10\nbackground #FFFFFF\ntag 36 05 00 05 02 00 02 00 " + Hex(z) +
                             "\nplace 1 char=5 x=3 y=2 scale=2\nshowframe\n";
  const Canvas canvas = RenderFirstFrame(source);
  EXPECT_EQ(canvas.At(3, 2), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(6, 3), 0xFF00FF00u);
  EXPECT_EQ(canvas.At(4, 5), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(6, 5), 0xFFFFFFFFu);  // half-clear white over white
  EXPECT_EQ(canvas.At(8, 8), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// A script makes an opaque blue 4 x 2 BitmapData, paints its first pixel
// green, attaches it to the root at (0, 0) and draws a clip holding a red
// square into a second one; a transparent one shows how colours with
// partial alpha read back.
const char kBitmapDataMovie[] = R"(
version 8
size 10x10
background #FFFFFF
shape 1 {
  fill #FF0000
  rect 0 0 10 10
}
sprite 2 {
  place 1 char=1
  showframe
}
place 1 char=2 name="red" x=8 y=8
actions {
  push "bd", 4278190335, false, 2, 4, 4, "flash"
  getvariable
  push "display"
  getmember
  push "BitmapData"
  newmethod
  setvariable
  push 65280, 0, 0, 3, "bd"
  getvariable
  push "setPixel"
  callmethod
  pop
  push 1, "bd"
  getvariable
  push 2, "_root"
  getvariable
  push "attachBitmap"
  callmethod
  pop
  push "drawn", 3, 3, 2, "flash"
  getvariable
  push "display"
  getmember
  push "BitmapData"
  newmethod
  setvariable
  push "red"
  getvariable
  push 1, "drawn"
  getvariable
  push "draw"
  callmethod
  pop
  push 1, 1, 2, "drawn"
  getvariable
  push "getPixel"
  callmethod
  trace
  push "clear", 0, true, 1, 1, 4, "flash"
  getvariable
  push "display"
  getmember
  push "BitmapData"
  newmethod
  setvariable
  push 305419896, 0, 0, 3, "clear"
  getvariable
  push "setPixel32"
  callmethod
  pop
  push 0, 0, 2, "clear"
  getvariable
  push "getPixel32"
  callmethod
  trace
  push 9, 9, 2, "clear"
  getvariable
  push "getPixel32"
  callmethod
  trace
  push 3000, 1, 2, "flash"
  getvariable
  push "display"
  getmember
  push "BitmapData"
  newmethod
  trace
}
showframe
actions {
  push 16776960, 1, 3, 3, "bd"
  getvariable
  push "setPixel"
  callmethod
  pop
  stop
}
showframe
)";

TEST(BitmapData, ScriptPixelsShowOnStageAndDrawClips) {
  const swfasm::Bytes movie = swfasm::Assemble(kBitmapDataMovie);
  vlm::test::RecordingHost host;
  vlm::engine::Engine engine(host);
  engine.Load(std::string(movie.begin(), movie.end()));
  // The red square drawn in the clip's own space; 0x12345678 stored
  // premultiplied comes back as 0x12395571; outside the bitmap reads 0; a
  // bitmap wider than the version allows is not made.
  EXPECT_EQ(host.traces, (std::vector<std::string>{"16711680", "305747313", "0", "undefined"}));
  Canvas canvas;
  canvas.Resize(10, 10);
  engine.Render(canvas, Matrix{0.05, 0, 0, 0.05, 0, 0}, true, std::nullopt, false);
  EXPECT_EQ(canvas.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(canvas.At(3, 1), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(5, 1), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.At(9, 9), 0xFFFF0000u);  // the clip itself still on stage

  // A pixel set on the next frame is redrawn, and only around the bitmap.
  engine.Tick();
  const vlm::render::PixelRect changed =
      engine.Render(canvas, Matrix{0.05, 0, 0, 0.05, 0, 0}, true, std::nullopt, false, vlm::render::PixelRect{});
  EXPECT_EQ(canvas.At(3, 1), 0xFFFFFF00u);
  EXPECT_FALSE(changed.Empty());
  EXPECT_LE(changed.x1, 7);
}

}  // namespace

namespace {

// Every other frame makes a 1000 x 1000 BitmapData and drops it: collections
// reclaim them, so the movie keeps making them far past its memory budget.
TEST(BitmapData, DroppedBitmapsAreReclaimedAndTheBudgetHolds) {
  const swfasm::Bytes movie = swfasm::Assemble(R"(
version 8
size 10x10
actions {
  push "bd", 1000, 1000, 2, "flash"
  getvariable
  push "display"
  getmember
  push "BitmapData"
  newmethod
  setvariable
  push "bd"
  getvariable
  push "width"
  getmember
  trace
}
showframe
showframe
)");
  vlm::test::RecordingHost host;
  vlm::engine::Engine engine(host);
  vlm::engine::Limits limits;
  limits.memoryBytes = 64u << 20;  // 16 frames' worth of bitmaps
  engine.SetLimits(limits);
  engine.Load(std::string(movie.begin(), movie.end()));
  for (int i = 0; i < 119; ++i) engine.Tick();
  EXPECT_EQ(host.traces, std::vector<std::string>(60, "1000"));
  EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

}  // namespace

namespace {

// Actions pushing a literal, or a variable's value.
std::string Lit(const std::string& v) { return "  push " + v + "\n"; }
std::string Var(const std::string& name) { return "  push \"" + name + "\"\n  getvariable\n"; }

// Actions calling `target.method(args...)` and dropping the result; each
// argument is actions pushing one value, in call order.
std::string Call(const std::string& target, const std::string& method, const std::vector<std::string>& args) {
  std::string out;
  for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
  return out + Lit(std::to_string(args.size())) + Var(target) + Lit("\"" + method + "\"") + "  callmethod\n  pop\n";
}

// Actions drawing the rectangle (x0, y0)-(x1, y1) on the root and ending
// the fill.
std::string Rect(int x0, int y0, int x1, int y1) {
  auto to = [](const char* m, int x, int y) {
    return Call("_root", m, {Lit(std::to_string(x)), Lit(std::to_string(y))});
  };
  return to("moveTo", x0, y0) + to("lineTo", x1, y0) + to("lineTo", x1, y1) + to("lineTo", x0, y1) +
         to("lineTo", x0, y0) + Call("_root", "endFill", {});
}

// A 2 x 2 BitmapData (blue, green / red, blue) fills a rectangle at its own
// size, repeating, and a second one scaled by two from (0, 5), clipped, so
// its edge pixels stretch on to the right and below.
TEST(BitmapFill, BitmapDataFillsDrawnShapes) {
  const std::string source =
      "version 8\nsize 10x10\nbackground #FFFFFF\nactions {\n"
      "  push \"bd\", 4278190335, false, 2, 2, 4, \"flash\"\n  getvariable\n"
      "  push \"display\"\n  getmember\n  push \"BitmapData\"\n  newmethod\n  setvariable\n"
      "  push \"m\", 5, 0, 2, 0, 0, 2, 6, \"flash\"\n  getvariable\n"
      "  push \"geom\"\n  getmember\n  push \"Matrix\"\n  newmethod\n  setvariable\n" +
      Call("bd", "setPixel", {Lit("1"), Lit("0"), Lit("65280")}) +
      Call("bd", "setPixel", {Lit("0"), Lit("1"), Lit("16711680")}) +
      Call("_root", "beginBitmapFill", {Var("bd")}) + Rect(0, 0, 6, 2) +
      Call("_root", "beginBitmapFill", {Var("bd"), Var("m"), Lit("false")}) + Rect(0, 5, 8, 10) +
      "}\nshowframe\n";
  const Canvas canvas = RenderFirstFrame(source);
  const uint32_t B = 0xFF0000FF, G = 0xFF00FF00, R = 0xFFFF0000, W = 0xFFFFFFFF;
  const std::vector<std::vector<uint32_t>> want = {
      {B, G, B, G, B, G, W, W},  // repeated
      {R, B, R, B, R, B, W, W},  //
      {W, W, W, W, W, W, W, W},  // outside both fills
      {W, W, W, W, W, W, W, W},  //
      {W, W, W, W, W, W, W, W},  //
      {B, B, G, G, G, G, G, G},  // scaled by two, the right edge stretched
      {B, B, G, G, G, G, G, G},  //
      {R, R, B, B, B, B, B, B},  //
      {R, R, B, B, B, B, B, B},  //
      {R, R, B, B, B, B, B, B},  // the bottom edge stretched
  };
  for (int y = 0; y < 10; ++y) {
    std::vector<uint32_t> row;
    for (int x = 0; x < 8; ++x) row.push_back(canvas.At(x, y));
    EXPECT_EQ(row, want[y]) << "row " << y;
  }
}

}  // namespace
