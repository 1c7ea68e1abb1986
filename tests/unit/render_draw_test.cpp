// Drawing and hit-testing shapes: coverage, fill rules, the two-sided fill
// model, strokes, blending and clipping, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/shape.h"

namespace {

using vlm::render::Canvas;
using vlm::render::ColorTransform;
using vlm::render::DrawShape;
using vlm::render::FillStyle;
using vlm::render::HitTestShape;
using vlm::render::LineStyle;
using vlm::render::Matrix;
using vlm::render::Rgba;
using vlm::render::Shape;

constexpr double kPi = 3.14159265358979323846;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
const Matrix kPixels{0.05, 0, 0, 0.05, 0, 0};  // twips -> pixels at 100%

double T(double px) { return px * 20; }  // pixels -> twips

// Builds shapes from coordinates given in pixels (stored in twips).
class Builder {
 public:
  Builder() { shape.styles.emplace_back(); }

  int Fill(Rgba c) {
    FillStyle f;
    f.color = c;
    return Add(f);
  }
  int Add(const FillStyle& f) {
    shape.styles.back().fills.push_back(f);
    return static_cast<int>(shape.styles.back().fills.size());
  }
  int Line(double widthPx, Rgba c) {
    LineStyle l;
    l.width = static_cast<uint16_t>(T(widthPx));
    l.color = c;
    return Add(l);
  }
  int Add(const LineStyle& l) {
    shape.styles.back().lines.push_back(l);
    return static_cast<int>(shape.styles.back().lines.size());
  }
  void NewStyles() { shape.styles.emplace_back(); }

  Builder& Move(double x, double y, int fill0, int fill1, int line = 0) {
    vlm::render::Path p;
    p.fill0 = fill0;
    p.fill1 = fill1;
    p.line = line;
    p.styleSet = shape.styles.size() - 1;
    shape.paths.push_back(p);
    x_ = T(x);
    y_ = T(y);
    return *this;
  }
  Builder& To(double x, double y) {
    shape.paths.back().edges.push_back({x_, y_, (x_ + T(x)) / 2, (y_ + T(y)) / 2, T(x), T(y), false});
    x_ = T(x);
    y_ = T(y);
    return *this;
  }
  Builder& Curve(double cx, double cy, double x, double y) {
    shape.paths.back().edges.push_back({x_, y_, T(cx), T(cy), T(x), T(y), true});
    x_ = T(x);
    y_ = T(y);
    return *this;
  }
  Builder& Rect(double x0, double y0, double x1, double y1, int fill1, int line = 0) {
    return Move(x0, y0, 0, fill1, line).To(x1, y0).To(x1, y1).To(x0, y1).To(x0, y0);
  }
  // A circle of eight quadratic curves, the usual way authoring tools store one.
  Builder& Circle(double cx, double cy, double r, int fill1, int line = 0) {
    Move(cx + r, cy, 0, fill1, line);
    const double k = r / std::cos(kPi / 8);
    for (int i = 1; i <= 8; ++i) {
      const double a = i * kPi / 4, m = a - kPi / 8;
      Curve(cx + k * std::cos(m), cy + k * std::sin(m), cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return *this;
  }

  Shape shape;

 private:
  double x_ = 0, y_ = 0;
};

// The area enclosed by Builder::Circle: an octagon plus eight parabolic
// segments, each two thirds of its control triangle.
double CircleArea(double r) {
  const double h = kPi / 8;
  const double triangle = 0.5 * (2 * r * std::sin(h)) * (r / std::cos(h) - r * std::cos(h));
  return 2 * std::sqrt(2.0) * r * r + 8 * triangle * 2 / 3;
}

Canvas MakeCanvas(int w, int h, uint32_t fill = 0) {
  Canvas c;
  c.Resize(w, h);
  c.Clear(fill);
  return c;
}

int Alpha(const Canvas& c, int x, int y) { return static_cast<int>(c.At(x, y) >> 24); }
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

double AlphaSum(const Canvas& c) {
  double sum = 0;
  for (uint32_t p : c.pixels) sum += (p >> 24) / 255.0;
  return sum;
}

void ExpectArgbNear(uint32_t got, uint32_t want, int tolerance, const std::string& where) {
  for (int shift = 0; shift < 32; shift += 8) {
    EXPECT_NEAR(Channel(got, shift), Channel(want, shift), tolerance)
        << where << std::hex << ": got 0x" << got << " want 0x" << want;
  }
}

TEST(DrawShape, RectangleUnderMatrices) {
  Builder b;
  b.Rect(2, 3, 12, 8, b.Fill(kRed));
  const struct {
    const char* name;
    Matrix m;
    int x0, y0, x1, y1;  // expected pixel rectangle, exclusive
  } cases[] = {
      {"identity", kPixels, 2, 3, 12, 8},
      {"scale 2, translate", {0.1, 0, 0, 0.1, 5, 1}, 9, 7, 29, 17},
      {"rotate 90", {0, 0.05, -0.05, 0, 20, 0}, 12, 2, 17, 12},
      {"mirror", {-0.05, 0, 0, 0.05, 30, 0}, 18, 3, 28, 8},
  };
  for (const auto& c : cases) {
    for (bool aa : {true, false}) {
      Canvas canvas = MakeCanvas(32, 32);
      DrawShape(b.shape, c.m, {}, canvas, aa);
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
          ASSERT_EQ(canvas.At(x, y), inside ? 0xFFFF0000u : 0u) << c.name << " aa=" << aa << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(DrawShape, PartialPixelsAntialiasedOrSampledAtCentres) {
  Builder b;
  b.Rect(2.25, 1.5, 6.5, 3, b.Fill(kRed));
  Canvas aa = MakeCanvas(10, 5), low = MakeCanvas(10, 5);
  DrawShape(b.shape, kPixels, {}, aa, true);
  DrawShape(b.shape, kPixels, {}, low, false);
  // Coverage by column and row of the rectangle within each pixel.
  const double colCover[10] = {0, 0, 0.75, 1, 1, 1, 0.5, 0, 0, 0};
  const double rowCover[5] = {0, 0.5, 1, 0, 0};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_NEAR(Alpha(aa, x, y), colCover[x] * rowCover[y] * 255, 1) << x << "," << y;
      // A pixel is in when its centre is: the centre on the right edge is out.
      const bool in = x >= 2 && x <= 5 && y >= 1 && y <= 2;
      EXPECT_EQ(low.At(x, y), in ? 0xFFFF0000u : 0u) << x << "," << y;
    }
  }
}

TEST(DrawShape, RotatedAreaIsPreserved) {
  Builder b;
  b.Rect(-6, -6, 6, 6, b.Fill(kRed));
  const double a = std::cos(kPi / 6) * 0.05, s = std::sin(kPi / 6) * 0.05;
  const Matrix m{a, s, -s, a, 16.3, 15.8};
  Canvas aa = MakeCanvas(32, 32), low = MakeCanvas(32, 32);
  DrawShape(b.shape, m, {}, aa, true);
  DrawShape(b.shape, m, {}, low, false);
  EXPECT_NEAR(AlphaSum(aa), 144, 0.2);
  EXPECT_NEAR(AlphaSum(low), 144, 6);
}

TEST(DrawShape, CircleOfCurvesHasItsArea) {
  Builder b;
  b.Circle(20, 20, 15, b.Fill(kRed));
  Canvas aa = MakeCanvas(40, 40), low = MakeCanvas(40, 40);
  DrawShape(b.shape, kPixels, {}, aa, true);
  DrawShape(b.shape, kPixels, {}, low, false);
  const double area = CircleArea(15);
  // Chords stay within 0.1 px inside the curve; the anchors' octagon alone
  // would be 10% short.
  EXPECT_NEAR(AlphaSum(aa), area, area * 0.01);
  EXPECT_NEAR(AlphaSum(low), area, area * 0.02);
  EXPECT_EQ(Alpha(aa, 20, 20), 255);
  EXPECT_EQ(Alpha(aa, 2, 2), 0);
}

// Two halves of a rectangle meet along x = 10.5, a line through the middle
// of a pixel column, where any seam would show.
TEST(DrawShape, TwoSidedEdgesLeaveNoSeam) {
  // One fill, each half its own outline: the left one with the fill on the
  // right of its edges, the right one traversed the other way with the fill
  // on the left. The shared edge cancels out.
  Builder same;
  const int red = same.Fill(kRed);
  same.Move(0, 0, 0, red).To(10.5, 0).To(10.5, 10).To(0, 10).To(0, 0);
  same.Move(10.5, 0, red, 0).To(10.5, 10).To(20, 10).To(20, 0).To(10.5, 0);
  for (bool aa : {true, false}) {
    Canvas canvas = MakeCanvas(20, 10, 0xFFFFFFFF);
    DrawShape(same.shape, kPixels, {}, canvas, aa);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) ASSERT_EQ(canvas.At(x, y), 0xFFFF0000u) << "aa=" << aa << " at " << x << "," << y;
    }
  }

  // Two fills stored as a planar map, the way authoring tools write them:
  // each edge once, carrying the fill on either side, in no particular order
  // or direction. The middle edge has red on one side and blue on the other.
  Builder map;
  const int A = map.Fill(kRed), B = map.Fill(kBlue);
  map.Move(0, 0, 0, A).To(10.5, 0);
  map.Move(20, 0, B, 0).To(10.5, 0);
  map.Move(20, 0, 0, B).To(20, 10).To(10.5, 10);
  map.Move(10.5, 10, 0, A).To(0, 10);
  map.Move(0, 0, A, 0).To(0, 10);
  map.Move(10.5, 10, A, B).To(10.5, 0);
  for (bool aa : {true, false}) {
    Canvas canvas = MakeCanvas(20, 10, 0xFFFFFFFF);
    DrawShape(map.shape, kPixels, {}, canvas, aa);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        if (x == 10 && aa) {
          // Half of each colour and none of the white behind.
          ExpectArgbNear(canvas.At(x, y), 0xFF800080u, 1, "seam");
        } else {
          ASSERT_EQ(canvas.At(x, y), x < 10 ? 0xFFFF0000u : 0xFF0000FFu) << "aa=" << aa << " at " << x << "," << y;
        }
      }
    }
  }
}

// Overlapping fills, which authoring tools do not write but hand-made
// shapes can hold: later style tables are layers on top, and within a table
// the higher fill index is on top.
TEST(DrawShape, OverlappingFillsStack) {
  Builder layers;
  layers.Rect(0, 0, 6, 4, layers.Fill(kRed));
  layers.NewStyles();
  layers.Rect(3, 0, 8, 4, layers.Fill(kBlue));
  Builder oneTable;
  const int red = oneTable.Fill(kRed), blue = oneTable.Fill(kBlue);
  oneTable.Rect(3, 0, 8, 4, blue).Rect(0, 0, 6, 4, red);
  for (const Shape* shape : {&layers.shape, &oneTable.shape}) {
    Canvas canvas = MakeCanvas(8, 4);
    DrawShape(*shape, kPixels, {}, canvas, true);
    EXPECT_EQ(canvas.At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(4, 1), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(7, 1), 0xFF0000FFu);
  }
}

TEST(DrawShape, FillRules) {
  // Two overlapping squares wound the same way.
  Builder b;
  const int red = b.Fill(kRed);
  b.Rect(0, 0, 10, 10, red).Rect(5, 5, 15, 15, red);
  for (bool nonZero : {false, true}) {
    b.shape.nonZeroWinding = nonZero;
    Canvas canvas = MakeCanvas(16, 16);
    DrawShape(b.shape, kPixels, {}, canvas, true);
    EXPECT_EQ(Alpha(canvas, 2, 2), 255);
    EXPECT_EQ(Alpha(canvas, 12, 12), 255);
    EXPECT_EQ(Alpha(canvas, 7, 7), nonZero ? 255 : 0) << "overlap, nonZero=" << nonZero;
    EXPECT_EQ(HitTestShape(b.shape, T(7), T(7)), nonZero);
    EXPECT_TRUE(HitTestShape(b.shape, T(2), T(2)));
  }
}

TEST(DrawShape, BlendsWithAlphaAndColourTransform) {
  const struct {
    const char* name;
    Rgba fill;
    ColorTransform cx;
    uint32_t background, expected;
  } cases[] = {
      {"half alpha over white", {255, 0, 0, 128}, {}, 0xFFFFFFFF, 0xFFFF7F7F},
      {"half alpha over nothing", {255, 0, 0, 128}, {}, 0, 0x80800000},
      {"transform multiplies and adds", {200, 0, 0, 255}, {0.5, 1, 1, 0.5, 0, 100, 0, 0}, 0, 0x7F323200},
      {"transform clears alpha", kBlue, {1, 1, 1, 0, 0, 0, 0, 0}, 0xFF102030, 0xFF102030},
      {"add past the top clamps", {200, 200, 200, 255}, {1, 1, 1, 1, 100, 0, 0, 0}, 0, 0xFFFFC8C8},
  };
  for (const auto& c : cases) {
    Builder b;
    b.Rect(0, 0, 4, 4, b.Fill(c.fill));
    Canvas canvas = MakeCanvas(4, 4, c.background);
    DrawShape(b.shape, kPixels, c.cx, canvas, true);
    ExpectArgbNear(canvas.At(1, 1), c.expected, 1, c.name);
  }
}

TEST(DrawShape, ClipsHugeAndBrokenGeometry) {
  // A square with a curved left side and a mitred outline, all in one
  // colour, so that every pixel it covers is fully red.
  Builder b;
  const int red = b.Fill(kRed);
  LineStyle outline;
  outline.width = 20;
  outline.color = kRed;
  outline.join = LineStyle::Join::Miter;
  b.Move(0, 0, 0, red, b.Add(outline)).To(10, 0).To(10, 10).To(0, 10).Curve(-2, 5, 0, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Matrix m;
    int expectedFull;  // fully red pixels of the 20 x 20 canvas; all others untouched
  } cases[] = {
      // x -10..10 px and y 5..25 px, with a 2 px outline: pixels 0..10 by 4..19.
      {"partly off canvas", {0.1, 0, 0, 0.1, -10, 5}, 11 * 16},
      {"huge scale covers all", {5e4, 0, 0, 5e4, -1e3, -1e3}, 400},
      {"huge scale far away", {5e4, 0, 0, 5e4, 1e12, 1e12}, 0},
      {"far to the left", {0.05, 0, 0, 0.05, -1e15, 0}, 0},
      {"all zero", {0, 0, 0, 0, 5, 5}, 0},
      {"squashed flat", {0.05, 0, 0, 0, 5, 5}, 0},
      {"NaN", {nan, 0, 0, 0.05, 0, 0}, 0},
      {"infinite offset", {0.05, 0, 0, 0.05, inf, 0}, 0},
      {"overflowing scale", {1e300, 0, 0, 1e300, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    for (bool aa : {true, false}) {
      Canvas canvas = MakeCanvas(20, 20);
      DrawShape(b.shape, c.m, {}, canvas, aa);
      int full = 0, partial = 0;
      for (uint32_t p : canvas.pixels) {
        full += p == 0xFFFF0000u;
        partial += p != 0 && p != 0xFFFF0000u;
      }
      EXPECT_EQ(full, c.expectedFull) << c.name << " aa=" << aa;
      EXPECT_EQ(partial, 0) << c.name << " aa=" << aa;
    }
  }
}

// Strokes: a horizontal line 2 px wide along y = 10 from x = 4 to x = 16.
TEST(DrawShape, StrokeWidthAndCaps) {
  const struct {
    LineStyle::Cap cap;
    int capAlpha;  // pixel (3, 9): the quarter of the cap's circle or square there
  } cases[] = {{LineStyle::Cap::Round, 200}, {LineStyle::Cap::Square, 255}, {LineStyle::Cap::None, 0}};
  for (const auto& c : cases) {
    Builder b;
    LineStyle l;
    l.width = 40;
    l.color = kBlue;
    l.startCap = l.endCap = c.cap;
    b.Move(4, 10, 0, 0, b.Add(l)).To(16, 10);
    Canvas canvas = MakeCanvas(20, 20);
    DrawShape(b.shape, kPixels, {}, canvas, true);
    for (int x = 4; x < 16; ++x) {
      EXPECT_EQ(canvas.At(x, 9), 0xFF0000FFu);
      EXPECT_EQ(canvas.At(x, 10), 0xFF0000FFu);
      EXPECT_EQ(canvas.At(x, 8), 0u);
      EXPECT_EQ(canvas.At(x, 11), 0u);
    }
    EXPECT_NEAR(Alpha(canvas, 3, 9), c.capAlpha, 4) << static_cast<int>(c.cap);
    EXPECT_NEAR(Alpha(canvas, 16, 10), c.capAlpha, 4) << static_cast<int>(c.cap);
    EXPECT_EQ(Alpha(canvas, 2, 9), 0);
  }
}

TEST(DrawShape, StrokesScaleAndHairlinesStayOnePixel) {
  Builder b;
  b.Move(2, 5.3, 0, 0, b.Line(2, kRed)).To(8, 5.3);
  b.Move(2, 10.3, 0, 0, b.Line(0, kRed)).To(8, 10.3);  // a hairline
  Canvas aa = MakeCanvas(40, 40), low = MakeCanvas(40, 40);
  const Matrix twice{0.1, 0, 0, 0.1, 0, 0};
  DrawShape(b.shape, twice, {}, aa, true);
  DrawShape(b.shape, twice, {}, low, false);
  auto column = [](const Canvas& c, int x, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y) sum += Alpha(c, x, y) / 255.0;
    return sum;
  };
  EXPECT_NEAR(column(aa, 10, 0, 16), 4, 0.01);   // 2 px doubled
  EXPECT_NEAR(column(aa, 10, 16, 30), 1, 0.01);  // hairline: one pixel at any scale
  EXPECT_DOUBLE_EQ(column(low, 10, 0, 16), 4);
  EXPECT_DOUBLE_EQ(column(low, 10, 16, 30), 1);
}

// An L-shaped line 4 px wide turning at (14, 4); the outer corner of the
// turn is at (16, 2).
TEST(DrawShape, StrokeJoins) {
  const struct {
    LineStyle::Join join;
    int lo, hi;  // alpha range of pixel (15, 2), inside the outer corner (a round join covers 0.315 of it)
  } cases[] = {{LineStyle::Join::Miter, 255, 255}, {LineStyle::Join::Round, 65, 100}, {LineStyle::Join::Bevel, 0, 0}};
  for (const auto& c : cases) {
    Builder b;
    LineStyle l;
    l.width = 80;
    l.color = kRed;
    l.join = c.join;
    b.Move(4, 4, 0, 0, b.Add(l)).To(14, 4).To(14, 14);
    Canvas canvas = MakeCanvas(20, 20);
    DrawShape(b.shape, kPixels, {}, canvas, true);
    EXPECT_GE(Alpha(canvas, 15, 2), c.lo) << static_cast<int>(c.join);
    EXPECT_LE(Alpha(canvas, 15, 2), c.hi) << static_cast<int>(c.join);
    EXPECT_EQ(Alpha(canvas, 13, 3), 255);  // the corner itself is always covered
  }

  // A spike turning almost all the way back: its miter reaches 16 px past
  // the corner (a wedge about 3/4 px either side of y = 11 at x = 22) unless
  // the limit turns it into a bevel.
  for (double limit : {3.0, 100.0}) {
    Builder b;
    LineStyle l;
    l.width = 40;
    l.color = kRed;
    l.join = LineStyle::Join::Miter;
    l.miterLimit = limit;
    b.Move(2, 10, 0, 0, b.Add(l)).To(18, 11).To(2, 12);
    Canvas canvas = MakeCanvas(40, 24);
    DrawShape(b.shape, kPixels, {}, canvas, true);
    if (limit > 16) {
      EXPECT_GT(Alpha(canvas, 22, 10), 150);
    } else {
      EXPECT_EQ(Alpha(canvas, 22, 10), 0);
    }
  }
}

TEST(DrawShape, ClosedOutlinesJoinAtTheirStart) {
  for (bool noClose : {false, true}) {
    Builder b;
    LineStyle l;
    l.width = 80;
    l.color = kRed;
    l.join = LineStyle::Join::Miter;
    l.startCap = l.endCap = LineStyle::Cap::None;
    l.noClose = noClose;
    b.Move(4, 4, 0, 0, b.Add(l)).To(14, 4).To(14, 14).To(4, 14).To(4, 4);
    Canvas canvas = MakeCanvas(20, 20);
    DrawShape(b.shape, kPixels, {}, canvas, true);
    EXPECT_EQ(Alpha(canvas, 2, 2), noClose ? 0 : 255);
    EXPECT_EQ(Alpha(canvas, 15, 15), 255);  // an ordinary corner
  }
}

TEST(DrawShape, Gradients) {
  // Red to blue across the 64 px canvas (the gradient square is 32768 twips).
  FillStyle linear;
  linear.kind = FillStyle::Kind::LinearGradient;
  linear.matrix = {T(64) / 32768, 0, 0, T(64) / 32768, T(32), T(4)};
  linear.gradient.records = {{0, kRed}, {255, kBlue}};
  FillStyle reflect = linear;
  reflect.matrix = {T(32) / 32768, 0, 0, T(32) / 32768, T(16), T(4)};
  reflect.gradient.spread = vlm::render::Gradient::Spread::Reflect;
  FillStyle radial = linear;
  radial.kind = FillStyle::Kind::RadialGradient;
  radial.matrix = {T(8) / 16384, 0, 0, T(8) / 16384, T(32.5), T(4.5)};  // radius 8 px around pixel (32, 4)

  auto draw = [](const FillStyle& f) {
    Builder b;
    b.Rect(0, 0, 64, 8, b.Add(f));
    Canvas canvas = MakeCanvas(64, 8);
    DrawShape(b.shape, kPixels, {}, canvas, true);
    return canvas;
  };
  auto red = [](const Canvas& c, int x) { return Channel(c.At(x, 4), 16); };
  auto blue = [](const Canvas& c, int x) { return Channel(c.At(x, 4), 0); };

  Canvas c = draw(linear);
  EXPECT_GT(red(c, 0), 245);
  EXPECT_LT(blue(c, 0), 10);
  EXPECT_NEAR(red(c, 32), 127, 4);
  EXPECT_NEAR(blue(c, 32), 128, 4);
  EXPECT_GT(blue(c, 63), 245);
  for (int x = 1; x < 64; ++x) EXPECT_LE(red(c, x), red(c, x - 1));
  EXPECT_EQ(Alpha(c, 40, 4), 255);

  c = draw(reflect);  // blue at x = 32, then back to red
  EXPECT_GT(blue(c, 31), 245);
  EXPECT_NEAR(red(c, 48), red(c, 15), 2);
  EXPECT_GT(red(c, 63), 245);

  c = draw(radial);
  EXPECT_GT(red(c, 32), 245);
  EXPECT_NEAR(blue(c, 36), 255 * 4 / 8, 8);  // half way out
  EXPECT_EQ(c.At(2, 4), 0xFF0000FFu);        // padded past the edge
}

TEST(HitTestShape, FillsStrokesAndCurves) {
  Builder b;
  b.Rect(5, 5, 15, 15, b.Fill(kRed), b.Line(2, kBlue));  // half width 20 twips
  b.Circle(40, 10, 8, 1);
  b.Move(60, 0, 0, 0, b.Line(0, kBlue)).To(60, 20);  // a hairline
  const struct {
    double x, y;
    bool hit;
  } cases[] = {
      {T(10), T(10), true},       // inside the fill
      {T(20), T(10), false},      // outside everything
      {T(5) - 15, T(10), true},   // outside the fill, on its stroke
      {T(5) - 25, T(10), false},  // past the stroke
      // Between the octagon of the circle's anchors and the curve.
      {T(40) + T(8 * 0.98) * std::cos(kPi / 8), T(10) + T(8 * 0.98) * std::sin(kPi / 8), true},
      {T(40) + T(8 * 1.02) * std::cos(kPi / 8), T(10) + T(8 * 1.02) * std::sin(kPi / 8), false},
      {T(60) + 8, T(10), true},  // within a hairline's pixel
      {T(60) + 15, T(10), false},
  };
  for (const auto& c : cases) EXPECT_EQ(HitTestShape(b.shape, c.x, c.y), c.hit) << c.x << "," << c.y;
}

}  // namespace
