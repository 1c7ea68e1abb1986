// The draw list between the display list and the rasterizer: what a movie's
// frame turns into, which rectangle two frames differ in, drawing within a
// clip, the library's bitmaps and glyphs, and putting a canvas on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "display/player.h"
#include "engine.h"
#include "render/composite.h"
#include "render/draw_list.h"
#include "render/shape.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::Engine;
using vlm::engine::ScaleMode;
using vlm::render::Canvas;
using vlm::render::DrawEntry;
using vlm::render::DrawList;
using vlm::render::Matrix;
using vlm::render::PixelRect;
using Kind = vlm::render::DrawEntry::Kind;

using Host = vlm::test::RecordingHost;

std::string Assemble(const std::string& source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

// Twips to pixels, one to one with a 100 x 60 stage.
const Matrix kView{0.05, 0, 0, 0.05, 0, 0};

// Two red squares side by side, a blue one inside a named clip, and a mask
// over the clip.
const char kMovie[] = R"(
version 6
size 100x60
background #FFFFFF
shape 1 {
  fill #FF0000
  rect 0 0 10 10
}
shape 2 {
  fill #0000FF
  rect 0 0 10 10
}
sprite 3 {
  place 1 char=2
  showframe
}
place 1 char=1 x=5 y=5
place 2 char=1 x=80 y=40
place 3 char=1 x=40 y=0 clipdepth=4
place 4 char=3 name="m" x=40 y=20
actions {
  stop
}
showframe
)";

// A shape of a circle of curves, outlined, as the rasterizer sees it.
vlm::render::Shape Ring() {
  vlm::render::Shape s;
  s.styles.emplace_back();
  vlm::render::FillStyle fill;
  fill.color = {0, 128, 255, 200};
  s.styles[0].fills.push_back(fill);
  vlm::render::LineStyle line;
  line.width = 60;
  line.color = {10, 10, 10, 255};
  s.styles[0].lines.push_back(line);
  vlm::render::Path p;
  p.fill1 = 1;
  p.line = 1;
  const double r = 300, k = 1.41421356;
  const double pts[][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}, {r, 0}};
  for (int i = 0; i < 4; ++i) {
    const double cx = (pts[i][0] + pts[i + 1][0]) / 2 * k, cy = (pts[i][1] + pts[i + 1][1]) / 2 * k;
    p.edges.push_back({pts[i][0], pts[i][1], cx, cy, pts[i + 1][0], pts[i + 1][1], true});
  }
  s.paths.push_back(p);
  s.UpdateExtent();
  return s;
}

}  // namespace

TEST(DrawList, FrameOfASmallMovie) {
  Host host;
  vlm::display::Player player(host);
  player.Load(Assemble(kMovie));
  const DrawList list = player.BuildDrawList(kView);

  // The two squares, then the mask pair around the clip's square; the mask
  // shape itself is only inside the PushMask entry.
  std::vector<Kind> kinds;
  for (const DrawEntry& e : list.entries) kinds.push_back(e.kind);
  ASSERT_EQ(kinds, (std::vector<Kind>{Kind::Shape, Kind::Shape, Kind::PushMask, Kind::Shape, Kind::PopMask}));
  EXPECT_EQ(list.entries[0].matrix.tx, 5);
  EXPECT_EQ(list.entries[3].matrix.tx, 40);
  EXPECT_EQ(list.entries[3].matrix.ty, 20);
  ASSERT_TRUE(list.entries[2].mask);
  ASSERT_EQ(list.entries[2].mask->entries.size(), 1u);
  EXPECT_EQ(list.entries[2].mask->entries[0].matrix.tx, 40);
  EXPECT_EQ(list.entries[4].bounds, list.entries[2].bounds);

  // Device bounds hold the square and its fringe, and no more than a few
  // pixels beyond.
  const PixelRect b = list.entries[1].bounds;
  EXPECT_LE(b.x0, 80);
  EXPECT_LE(b.y0, 40);
  EXPECT_GE(b.x1, 90);
  EXPECT_GE(b.y1, 50);
  EXPECT_GT(b.x0, 74);
  EXPECT_LT(b.x1, 96);
}

TEST(DrawList, ChangedAreaOfTwoLists) {
  auto entry = [](int x, Kind kind = Kind::Shape) {
    DrawEntry e;
    e.kind = kind;
    e.matrix.tx = x;
    e.bounds = {x, 0, x + 10, 10};
    return e;
  };
  const DrawList base{{entry(0), entry(20), entry(40)}};
  const struct {
    const char* what;
    DrawList after;
    PixelRect changed;
  } cases[] = {
      {"same", base, {}},
      {"one moved", {{entry(0), entry(25), entry(40)}}, {20, 0, 35, 10}},
      {"two moved far apart", {{entry(5), entry(20), entry(45)}}, {0, 0, 55, 10}},
      {"one added on top", {{entry(0), entry(20), entry(40), entry(70)}}, {70, 0, 80, 10}},
      {"one added below", {{entry(70), entry(0), entry(20), entry(40)}}, {70, 0, 80, 10}},
      {"one removed", {{entry(0), entry(40)}}, {20, 0, 30, 10}},
      // The middle entry is the same but now under a mask: it may change
      // anywhere it draws.
      {"masked", {{entry(100, Kind::PushMask), entry(20), entry(100, Kind::PopMask)}}, {0, 0, 110, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vlm::render::ChangedArea(base, c.after), c.changed) << c.what;
  }
}

TEST(DrawList, ClipLeavesOutsideUntouchedAndMatchesAFullDraw) {
  const vlm::render::Shape ring = Ring();
  const Matrix m{0.05, 0.02, -0.02, 0.05, 20, 18};
  const vlm::render::ColorTransform cx;
  const PixelRect clip{13, 9, 27, 22};  // cuts through fill and outline
  for (bool aa : {true, false}) {
    Canvas full, part;
    full.Resize(40, 36);
    part.Resize(40, 36);
    full.Clear(0xFFFFFFFF);
    part.Clear(0xFF00FF00);
    part.Fill(clip, 0xFFFFFFFF);
    vlm::render::DrawShape(ring, m, cx, full, aa);
    vlm::render::DrawShape(ring, m, cx, vlm::render::Surface{part, clip}, aa);
    int drawn = 0;
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
        if (inside) {
          EXPECT_EQ(part.At(x, y), full.At(x, y)) << "aa " << aa << " at " << x << "," << y;
          drawn += part.At(x, y) != 0xFFFFFFFF;
        } else {
          EXPECT_EQ(part.At(x, y), 0xFF00FF00u) << "aa " << aa << " at " << x << "," << y;
        }
      }
    }
    EXPECT_GT(drawn, 50) << "aa " << aa;
  }
}

TEST(DrawList, EngineRedrawsOnlyWhatChanged) {
  Host host;
  Engine engine(host), reference(host);
  engine.Load(Assemble(kMovie));
  reference.Load(Assemble(kMovie));
  Canvas canvas, full;
  canvas.Resize(100, 60);
  full.Resize(100, 60);
  const PixelRect none;

  EXPECT_EQ(engine.Render(canvas, kView, true, std::nullopt, false, none), canvas.Area());  // first frame: all
  // Nothing moved: nothing drawn, not even the background.
  canvas.pixels[0] = 0x12345678;
  EXPECT_TRUE(engine.Render(canvas, kView, true, std::nullopt, false, none).Empty());
  EXPECT_EQ(canvas.pixels[0], 0x12345678u);
  // What the caller asks for is drawn anyway.
  EXPECT_EQ(engine.Render(canvas, kView, true, std::nullopt, false, {0, 0, 2, 2}), (PixelRect{0, 0, 2, 2}));
  EXPECT_EQ(canvas.pixels[0], 0xFFFFFFFFu);

  // The clip moves 30 pixels right: the old and the new place change, the
  // squares elsewhere do not.
  for (Engine* e : {&engine, &reference}) e->SetVariable("m._x", "70");
  const PixelRect changed = engine.Render(canvas, kView, true, std::nullopt, false, none);
  EXPECT_LE(changed.x0, 40);
  EXPECT_GE(changed.x1, 80);
  EXPECT_LE(changed.y0, 20);
  EXPECT_GE(changed.y1, 30);
  EXPECT_FALSE(changed.Intersects({5, 5, 15, 15}));
  EXPECT_FALSE(changed.Intersects({80, 40, 90, 50}));
  reference.Render(full, kView, true, std::nullopt, false);
  EXPECT_EQ(canvas.pixels, full.pixels);

  // New settings redraw everything.
  EXPECT_EQ(engine.Render(canvas, kView, true, vlm::render::Rgba{0, 0, 0, 255}, false, none), canvas.Area());
  EXPECT_EQ(canvas.At(99, 0), 0xFF000000u);
}

TEST(DrawList, LibraryBitmapsAndGlyphRuns) {
  vlm::render::Library library;
  auto bitmap = std::make_shared<vlm::render::Bitmap>();
  bitmap->width = 4;
  bitmap->height = 2;
  library.AddBitmap(9, bitmap);
  // A glyph: a 10 x 10 unit square.
  auto glyph = std::make_shared<vlm::render::Shape>();
  glyph->styles.emplace_back();
  glyph->styles[0].fills.emplace_back();
  vlm::render::Path p;
  p.fill1 = 1;
  const double xs[] = {0, 10, 10, 0, 0}, ys[] = {0, 0, 10, 10, 0};
  for (int i = 0; i < 4; ++i) p.edges.push_back({xs[i], ys[i], 0, 0, xs[i + 1], ys[i + 1], false});
  glyph->paths.push_back(p);
  glyph->UpdateExtent();
  library.AddFont(3, {glyph});

  DrawList list;
  DrawEntry b;
  b.kind = Kind::Bitmap;
  b.characterId = 9;
  b.matrix = {1, 0, 0, 1, 1, 1};  // bitmap pixels at (1, 1)
  b.bounds = {0, 0, 8, 8};
  DrawEntry missing = b;
  missing.characterId = 10;
  missing.matrix.ty = 5;
  DrawEntry run;
  run.kind = Kind::GlyphRun;
  run.characterId = 3;
  run.color = {0, 0, 255, 255};
  run.glyphs = {{0, 10, 0, 0.2}, {0, 14, 0, 0.2}, {5, 20, 0, 0.2}};  // two squares and an unknown glyph
  run.bounds = {0, 0, 40, 8};
  list.entries = {b, missing, run};

  Canvas canvas;
  canvas.Resize(40, 8);
  canvas.Clear(0xFFFFFFFF);
  vlm::render::Play(list, library, vlm::render::Surface{canvas, canvas.Area()}, false);
  EXPECT_EQ(canvas.At(1, 1), 0xFF808080u);  // bitmaps draw grey at their size
  EXPECT_EQ(canvas.At(4, 2), 0xFF808080u);
  EXPECT_EQ(canvas.At(5, 1), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.At(1, 5), 0xFFFFFFFFu);  // unknown bitmap: nothing
  EXPECT_EQ(canvas.At(11, 1), 0xFF0000FFu);  // glyphs in the run's colour
  EXPECT_EQ(canvas.At(15, 1), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(13, 1), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.At(21, 1), 0xFFFFFFFFu);  // unknown glyph: nothing
}

TEST(DrawList, BitmapPixelsFromTheLibrary) {
  vlm::render::Library library;
  auto bitmap = std::make_shared<vlm::render::Bitmap>();
  bitmap->width = 2;
  bitmap->height = 2;
  bitmap->pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080};  // the last half-transparent white
  library.AddBitmap(1, bitmap);

  DrawEntry plain;
  plain.kind = Kind::Bitmap;
  plain.characterId = 1;
  plain.matrix = {2, 0, 0, 2, 0, 0};  // two device pixels a bitmap pixel
  plain.bounds = {0, 0, 8, 8};
  DrawEntry noRed = plain;
  noRed.matrix.tx = 4;
  noRed.cxform.rMul = 0;
  // A shape 8 x 2 units wide filled with the bitmap repeated.
  auto strip = std::make_shared<vlm::render::Shape>();
  strip->styles.emplace_back();
  vlm::render::FillStyle fill;
  fill.kind = vlm::render::FillStyle::Kind::Bitmap;
  fill.bitmapId = 1;
  strip->styles[0].fills.push_back(fill);
  vlm::render::Path p;
  p.fill1 = 1;
  const double xs[] = {0, 8, 8, 0, 0}, ys[] = {0, 0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) p.edges.push_back({xs[i], ys[i], 0, 0, xs[i + 1], ys[i + 1], false});
  strip->paths.push_back(p);
  strip->UpdateExtent();
  DrawEntry tiled;
  tiled.shape = strip;
  tiled.matrix = {1, 0, 0, 1, 0, 6};
  tiled.bounds = vlm::render::ShapeDeviceBounds(*strip, tiled.matrix);

  Canvas canvas;
  canvas.Resize(10, 8);
  canvas.Clear(0xFFFFFFFF);
  vlm::render::Play(DrawList{{plain, noRed, tiled}}, library, vlm::render::Surface{canvas, canvas.Area()}, false);
  EXPECT_EQ(canvas.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(3, 1), 0xFF00FF00u);
  EXPECT_EQ(canvas.At(1, 3), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(3, 3), 0xFFFFFFFFu);  // half white over white
  EXPECT_EQ(canvas.At(4, 0), 0xFF000000u);  // red taken out
  EXPECT_EQ(canvas.At(6, 0), 0xFF00FF00u);
  EXPECT_EQ(canvas.At(6, 2), 0xFF7FFFFFu);  // half cyan over white
  const uint32_t row[] = {0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.At(x, 6), row[x]) << x;  // repeated along the strip
}

TEST(Composite, OpaqueCopyAndBlendOverTheParent) {
  Canvas src;
  src.Resize(3, 2);
  src.pixels = {0x00000000, 0xFF102030, 0x80400000,  // clear, opaque, half red
                0x40204060, 0x00000000, 0xFFFFFFFF};
  const std::vector<uint32_t> parent(6, 0xFF808080);
  std::vector<uint32_t> dst = parent;
  vlm::render::BlendOver(src, dst.data(), 3, {0, 0, 3, 1});  // top row only
  EXPECT_EQ(dst, (std::vector<uint32_t>{0xFF808080, 0xFF102030, 0xFF7F3F3F,  // 0x40 + 0x80 * 127 / 255, 0 + 0x3F
                                        0xFF808080, 0xFF808080, 0xFF808080}));
  dst = parent;
  dst[0] = 0x00ABCDEF;  // a clear pixel leaves the parent's exactly as it was
  vlm::render::BlendOver(src, dst.data(), 3, {0, 0, 9, 9});
  EXPECT_EQ(dst[0], 0x00ABCDEFu);
  EXPECT_EQ(dst[3], 0xFF7F9FBFu);  // each channel + 0x80 * 191 / 255
  dst = parent;
  vlm::render::CopyOpaque(src, dst.data(), 3, {1, 1, 3, 2});
  EXPECT_EQ(dst, (std::vector<uint32_t>{0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF000000, 0xFFFFFFFF}));
}
