// Milliseconds per frame for a reference scene: 200 solid shapes on a
// 550 x 400 stage (rectangles and curved blobs, many overlapping, a quarter
// translucent, a third of them outlined), drawn with and without
// anti-aliasing. The same scene without its outlines shows what strokes cost.
// The scene as a draw list played into a clip rectangle of a quarter of the
// stage shows what a partial repaint costs.
// A second scene, 800 x 600, is mostly bitmaps: a stretched backdrop, tiled
// strips and sixty rotated, scaled and translucent pictures over some
// shapes, at low quality (pixel centres, nearest bitmap pixel) and at high
// quality (anti-aliased, bitmaps smoothed or not).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/draw_list.h"
#include "render/shape.h"

namespace {

using namespace vlm::render;

struct Placed {
  Shape shape;
  Matrix matrix;
};

class Random {
 public:
  double Next() {  // 0..1
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53);
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint64_t state_ = 42;
};

Rgba RandomColor(Random& r, bool translucent) {
  return {static_cast<uint8_t>(r.Range(0, 255)), static_cast<uint8_t>(r.Range(0, 255)),
          static_cast<uint8_t>(r.Range(0, 255)), static_cast<uint8_t>(translucent ? r.Range(80, 255) : 255)};
}

Shape MakeShape(Random& r, int index, bool outlines) {
  Shape s;
  s.styles.emplace_back();
  FillStyle fill;
  fill.color = RandomColor(r, index % 4 == 0);
  s.styles[0].fills.push_back(fill);
  Path p;
  p.fill1 = 1;
  if (index % 3 == 0) {
    LineStyle line;
    line.width = static_cast<uint16_t>(r.Range(0, 100));
    line.color = RandomColor(r, false);
    s.styles[0].lines.push_back(line);
    if (outlines) p.line = 1;
  }
  const double size = r.Range(400, 2400);  // twips
  if (index % 2 == 0) {
    const double w = size, h = size * r.Range(0.4, 1.2);
    const double xs[] = {0, w, w, 0, 0}, ys[] = {0, 0, h, h, 0};
    for (int i = 0; i < 4; ++i) p.edges.push_back({xs[i], ys[i], 0, 0, xs[i + 1], ys[i + 1], false});
  } else {
    // A blob: a closed ring of quadratic curves with wobbling radii.
    const int n = 6 + index % 5;
    std::vector<double> px, py;
    for (int i = 0; i <= n; ++i) {
      const double a = 2 * 3.14159265358979 * (i % n) / n;
      const double rad = size / 2 * (i % n == 0 ? 1.0 : r.Range(0.6, 1.0));
      px.push_back(std::cos(a) * rad);
      py.push_back(std::sin(a) * rad);
    }
    px.back() = px.front();
    py.back() = py.front();
    for (int i = 0; i < n; ++i) {
      const double mx = (px[i] + px[i + 1]) / 2, my = (py[i] + py[i + 1]) / 2;
      const double bulge = r.Range(1.1, 1.5);
      p.edges.push_back({px[i], py[i], mx * bulge, my * bulge, px[i + 1], py[i + 1], true});
    }
  }
  s.paths.push_back(p);
  s.UpdateExtent();
  return s;
}

std::vector<Placed> MakeScene(bool outlines) {
  Random r;
  std::vector<Placed> out;
  for (int i = 0; i < 200; ++i) {
    Placed p{MakeShape(r, i, outlines), {}};
    const double angle = r.Range(0, 6.283), scale = r.Range(0.6, 1.4) / 20;
    p.matrix = {std::cos(angle) * scale, std::sin(angle) * scale, -std::sin(angle) * scale,
                std::cos(angle) * scale, r.Range(-20, 570),       r.Range(-20, 420)};
    out.push_back(std::move(p));
  }
  return out;
}

void BM_ReferenceFrame(benchmark::State& state) {
  const bool antialias = state.range(0) != 0, outlines = state.range(1) != 0;
  static const std::vector<Placed> withOutlines = MakeScene(true), withoutOutlines = MakeScene(false);
  const std::vector<Placed>& scene = outlines ? withOutlines : withoutOutlines;
  Canvas canvas;
  canvas.Resize(550, 400);
  const ColorTransform cx;
  for (auto _ : state) {
    canvas.Clear(0xFFFFFFFF);
    for (const Placed& p : scene) DrawShape(p.shape, p.matrix, cx, canvas, antialias);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.SetLabel(std::string(antialias ? "anti-aliased" : "pixel centres") + (outlines ? "" : ", no outlines"));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceFrame)
    ->ArgNames({"aa", "outlines"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

void BM_QuarterOfTheFrame(benchmark::State& state) {
  const bool antialias = state.range(0) != 0;
  DrawList list;
  for (const Placed& p : MakeScene(true)) {
    DrawEntry e;
    e.shape = std::make_shared<Shape>(p.shape);
    e.matrix = p.matrix;
    e.bounds = ShapeDeviceBounds(p.shape, p.matrix);
    list.entries.push_back(std::move(e));
  }
  Canvas canvas;
  canvas.Resize(550, 400);
  const Library library;
  const PixelRect clip{137, 100, 412, 300};
  for (auto _ : state) {
    canvas.Fill(clip, 0xFFFFFFFF);
    Play(list, library, Surface{canvas, clip}, antialias);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.SetLabel(antialias ? "anti-aliased" : "pixel centres");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuarterOfTheFrame)->ArgNames({"aa"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The scene stretched over an 800 x 600 stage, played as a frame's draw
// list at each of the player's quality levels (low draws without
// anti-aliasing; medium, high and best with it), as it is plain and with
// the whole scene in a multiply layer under a mask of its first shape.
void BM_QualityLevels(benchmark::State& state) {
  static const char* const kLevels[] = {"low", "medium", "high", "best"};
  const int level = static_cast<int>(state.range(0));
  const bool grouped = state.range(1) != 0;
  const Matrix stretch{800.0 / 550, 0, 0, 600.0 / 400, 0, 0};
  DrawList list;
  auto entry = [&](const Placed& p) {
    DrawEntry e;
    e.shape = std::make_shared<Shape>(p.shape);
    e.matrix = stretch * p.matrix;
    e.bounds = ShapeDeviceBounds(p.shape, e.matrix);
    return e;
  };
  const std::vector<Placed> scene = MakeScene(true);
  const PixelRect stage{0, 0, 800, 600};
  if (grouped) {
    DrawEntry mask;
    mask.kind = DrawEntry::Kind::PushMask;
    auto shapes = std::make_shared<DrawList>();
    shapes->entries.push_back(entry(scene.front()));
    mask.bounds = shapes->entries.front().bounds;
    mask.mask = shapes;
    list.entries.push_back(mask);
    DrawEntry layer;
    layer.kind = DrawEntry::Kind::PushLayer;
    layer.blend = 3;  // multiply
    layer.bounds = stage;
    list.entries.push_back(layer);
  }
  for (const Placed& p : scene) list.entries.push_back(entry(p));
  if (grouped) {
    DrawEntry pop;
    pop.kind = DrawEntry::Kind::PopLayer;
    list.entries.push_back(pop);
    pop.kind = DrawEntry::Kind::PopMask;
    list.entries.push_back(pop);
  }
  Canvas canvas;
  canvas.Resize(800, 600);
  const Library library;
  for (auto _ : state) {
    canvas.Clear(0xFFFFFFFF);
    Play(list, library, Surface{canvas, stage}, level > 0);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.SetLabel(std::string("800x600, quality ") + kLevels[level] + (grouped ? ", masked multiply layer" : ""));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QualityLevels)
    ->ArgNames({"quality", "grouped"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A w x h bitmap of smooth colour ramps with a checker over them, like a
// photo more than a flat picture; `alpha` makes it fade out to the right.
std::shared_ptr<Bitmap> MakeBitmap(int w, int h, bool alpha) {
  auto b = std::make_shared<Bitmap>();
  b->width = w;
  b->height = h;
  b->pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t a = alpha ? 255 - 200 * x / w : 255;
      const uint32_t check = ((x / 8 + y / 8) & 1) ? 40 : 0;
      const uint32_t r = (255 * x / w + check) % 256, g = (255 * y / h) % 256, bl = (128 + check) % 256;
      b->pixels[static_cast<size_t>(y) * w + x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | bl * a / 255;
    }
  }
  return b;
}

DrawList MakeBitmapScene(Library& library, bool smoothed) {
  library.AddBitmap(1, MakeBitmap(400, 300, false));
  library.AddBitmap(2, MakeBitmap(64, 64, false));
  library.AddBitmap(3, MakeBitmap(96, 72, true));
  DrawList list;
  auto bitmap = [&](int id, const Matrix& m, int w, int h) {
    DrawEntry e;
    e.kind = DrawEntry::Kind::Bitmap;
    e.characterId = id;
    e.matrix = m;
    e.smoothed = smoothed;
    Shape box;
    box.hasEdges = true;
    box.extent = {0, w, 0, h};
    e.bounds = ShapeDeviceBounds(box, m);
    list.entries.push_back(std::move(e));
  };
  bitmap(1, Matrix{2, 0, 0, 2, 0, 0}, 400, 300);  // the backdrop, stretched over the stage
  // Two strips tiled with a repeating bitmap fill.
  for (int i = 0; i < 2; ++i) {
    auto strip = std::make_shared<Shape>();
    strip->styles.emplace_back();
    FillStyle fill;
    fill.kind = FillStyle::Kind::Bitmap;
    fill.bitmapId = 2;
    fill.bitmapSmoothed = smoothed;
    fill.matrix = Matrix{10, 0, 0, 10, 0, 0};  // twips: half size
    strip->styles[0].fills.push_back(fill);
    Path p;
    p.fill1 = 1;
    const double xs[] = {0, 16000, 16000, 0, 0}, ys[] = {0, 0, 1600, 1600, 0};
    for (int k = 0; k < 4; ++k) p.edges.push_back({xs[k], ys[k], 0, 0, xs[k + 1], ys[k + 1], false});
    strip->paths.push_back(p);
    strip->UpdateExtent();
    DrawEntry e;
    e.shape = strip;
    e.matrix = Matrix{0.05, 0, 0, 0.05, 0, i == 0 ? 20.0 : 500.0};
    e.bounds = ShapeDeviceBounds(*strip, e.matrix);
    list.entries.push_back(std::move(e));
  }
  Random r;
  for (int i = 0; i < 40; ++i) {  // some shapes among the pictures
    DrawEntry e;
    Shape s = MakeShape(r, i, true);
    e.matrix = Matrix{0.05, 0, 0, 0.05, r.Range(0, 800), r.Range(0, 600)};
    e.bounds = ShapeDeviceBounds(s, e.matrix);
    e.shape = std::make_shared<Shape>(std::move(s));
    list.entries.push_back(std::move(e));
  }
  for (int i = 0; i < 60; ++i) {
    const double angle = i % 3 == 0 ? 0 : r.Range(0, 6.283), scale = r.Range(0.5, 1.8);
    const Matrix m{std::cos(angle) * scale, std::sin(angle) * scale, -std::sin(angle) * scale,
                   std::cos(angle) * scale, r.Range(-40, 800), r.Range(-40, 600)};
    if (i % 2) {
      bitmap(2, m, 64, 64);
    } else {
      bitmap(3, m, 96, 72);
    }
  }
  return list;
}

void BM_BitmapScene(benchmark::State& state) {
  const bool antialias = state.range(0) != 0, smoothed = state.range(1) != 0;
  Library library;
  const DrawList list = MakeBitmapScene(library, smoothed);
  Canvas canvas;
  canvas.Resize(800, 600);
  for (auto _ : state) {
    canvas.Clear(0xFFFFFFFF);
    Play(list, library, Surface{canvas, canvas.Area()}, antialias);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.SetLabel(!antialias ? "low quality" : smoothed ? "high quality, smoothed" : "high quality, not smoothed");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BitmapScene)
    ->ArgNames({"aa", "smoothed"})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
