// DefineShape decoding: style tables of every shape version and the shape
// records, built bit by bit here.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "swf/morph.h"
#include "swf/shape.h"

namespace {

using vlm::swf::FillStyle;
using vlm::swf::Gradient;
using vlm::swf::LineStyle;
using vlm::swf::Rgba;
using vlm::swf::Shape;

// Writes SWF bit fields (most significant bit first) and bytes.
class Bits {
 public:
  // Appends the low n bits of v, most significant first, starting a new zero byte whenever used_
  // is 0. On an empty writer, UB(5, 16) writes 10000, which gives byte 0x80 and leaves used_ at 5.
  Bits& UB(int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ == 0) bytes.push_back(0);
      // 0x80 >> used_ selects the next free bit, counting from the top of the byte.
      if ((v >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used_));
      used_ = (used_ + 1) % 8;
    }
    return *this;
  }
  // Masks v to n bits, so negative values become n-bit two's complement: SB(17, -1) writes
  // seventeen ones. For n = 32 the mask is 0 - 1, all ones, which avoids shifting by the full
  // width.
  Bits& SB(int n, int32_t v) { return UB(n, static_cast<uint32_t>(v) & ((n == 32 ? 0 : 1u << n) - 1)); }
  // The unused low bits of the last byte stay zero; the next bit starts a new byte.
  Bits& Align() {
    used_ = 0;
    return *this;
  }
  // Byte fields start on a byte boundary, so any partial bit field is closed first.
  Bits& U8(uint32_t v) {
    Align();
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  // Low byte first (little-endian).
  Bits& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bits& Rgb(Rgba c) { return U8(c.r).U8(c.g).U8(c.b); }
  Bits& Rgba4(Rgba c) { return Rgb(c).U8(c.a); }
  // Field width 16 in five bits, then four signed 16-bit values: 69 bits, padded to 9 bytes.
  Bits& Rect(int xmin, int xmax, int ymin, int ymax) {
    Align();
    UB(5, 16).SB(16, xmin).SB(16, xmax).SB(16, ymin).SB(16, ymax);
    return Align();
  }
  // A matrix with scale and translation only.
  Bits& Matrix(double sx, double sy, int tx, int ty) {
    Align();
    // HasScale 1 with 24-bit fields; scales are 16.16 fixed point, so 0.5 is written as 32768.
    UB(1, 1).UB(5, 24).SB(24, static_cast<int32_t>(sx * 65536)).SB(24, static_cast<int32_t>(sy * 65536));
    // HasRotate 0, then translation in 16-bit fields.
    UB(1, 0).UB(5, 16).SB(16, tx).SB(16, ty);
    return Align();
  }

  // Shape records, with fill and line index widths of `fillBits`/`lineBits`.
  int fillBits = 2, lineBits = 2;
  // Style change record: a 0 type bit, then the flags newStyles, line, fill1, fill0 and move, in
  // that order. With every argument empty and newStyles false, it would write six zero bits, which
  // is the end record.
  Bits& Change(std::optional<std::pair<int, int>> move, std::optional<int> fill0, std::optional<int> fill1,
               std::optional<int> line, bool newStyles = false) {
    UB(1, 0).UB(1, newStyles).UB(1, line.has_value()).UB(1, fill1.has_value()).UB(1, fill0.has_value());
    UB(1, move.has_value());
    // Move deltas always use 17-bit fields.
    if (move) UB(5, 17).SB(17, move->first).SB(17, move->second);
    if (fill0) UB(fillBits, *fill0);
    if (fill1) UB(fillBits, *fill1);
    if (line) UB(lineBits, *line);
    return *this;
  }
  // Writes both index widths and remembers them for later Change calls, so it must come before any
  // Change that uses the new table.
  Bits& StyleBits(int fill, int line) {
    fillBits = fill;
    lineBits = line;
    return UB(4, fill).UB(4, line);
  }
  // Edge and straight flags (binary 11), a width code of 14, meaning 16 bits, then the
  // general-line flag set and both deltas.
  Bits& Line(int dx, int dy) { return UB(2, 3).UB(4, 14).UB(1, 1).SB(16, dx).SB(16, dy); }
  // General-line flag 0 and vertical flag 0 make this a horizontal line with only dx.
  Bits& HLine(int dx) { return UB(2, 3).UB(4, 14).UB(2, 0).SB(16, dx); }
  // General-line flag 0 and vertical flag 1 make this a vertical line with only dy.
  Bits& VLine(int dy) { return UB(2, 3).UB(4, 14).UB(2, 1).SB(16, dy); }
  // Edge flag 1 and straight flag 0, then the control delta and the anchor delta, each relative to
  // the point before it.
  Bits& Curve(int cdx, int cdy, int adx, int ady) {
    return UB(2, 2).UB(4, 14).SB(16, cdx).SB(16, cdy).SB(16, adx).SB(16, ady);
  }
  // Six zero bits: the type flag and five clear change flags end the records; the shape then ends
  // on a byte boundary.
  Bits& End() { return UB(6, 0).Align(); }

  std::string bytes;

 private:
  // Bits already used in the last byte; 0 means the next bit opens a new byte.
  int used_ = 0;
};

// Parses with character id 7 and checks that the parser stopped exactly at the end of the bytes
// written.
std::shared_ptr<const Shape> Parse(int tag, const std::string& bytes) {
  vlm::swf::Stream s(bytes);
  auto shape = vlm::swf::ParseShape(tag, s, 7);
  EXPECT_TRUE(s.AtEnd()) << "tag " << tag << " stopped at " << s.Pos() << " of " << s.Size();
  return shape;
}

void ExpectEdge(const vlm::swf::Edge& e, double x0, double y0, double x1, double y1) {
  EXPECT_EQ(e.x0, x0);
  EXPECT_EQ(e.y0, y0);
  EXPECT_EQ(e.x1, x1);
  EXPECT_EQ(e.y1, y1);
}

// DefineShape: a 400 x 300 twip rectangle at (100, 200), filled and outlined,
// using each straight edge encoding.
std::string RectangleShape() {
  Bits b;
  b.Rect(90, 510, 190, 510);
  // Fill count 1, then fill type 0x00 (solid) with an RGB colour.
  b.U8(1).U8(0x00).Rgb({255, 0, 0, 255});  // one solid fill
  // Line count 1, width 40 twips, then an RGB colour.
  b.U8(1).U16(40).Rgb({0, 0, 255, 255});   // one line
  // Index 1 fits in one bit for both fills and lines.
  b.Align().StyleBits(1, 1);
  // The pen starts at (100, 200); HLine 400 reaches (500, 200), VLine 300 reaches (500, 500),
  // Line(-400, 0) reaches (100, 500) and VLine -300 returns to (100, 200).
  b.Change(std::pair{100, 200}, std::nullopt, 1, 1).HLine(400).VLine(300).Line(-400, 0).VLine(-300).End();
  return b.bytes;
}

TEST(ShapeParse, RectangleEdgesAndStyles) {
  auto shape = Parse(2, RectangleShape());
  // The id is the one Parse passes, not a value read from the bytes.
  EXPECT_EQ(shape->id, 7);
  EXPECT_EQ(shape->bounds.xmin, 90);
  EXPECT_EQ(shape->bounds.ymax, 510);
  EXPECT_FALSE(shape->nonZeroWinding);
  ASSERT_EQ(shape->styles.size(), 1u);
  ASSERT_EQ(shape->styles[0].fills.size(), 1u);
  EXPECT_EQ(shape->styles[0].fills[0].kind, FillStyle::Kind::Solid);
  EXPECT_EQ(shape->styles[0].fills[0].color, (Rgba{255, 0, 0, 255}));
  ASSERT_EQ(shape->styles[0].lines.size(), 1u);
  EXPECT_EQ(shape->styles[0].lines[0].width, 40);
  EXPECT_EQ(shape->styles[0].lines[0].color, (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(shape->styles[0].lines[0].join, LineStyle::Join::Round);

  ASSERT_EQ(shape->paths.size(), 1u);
  const auto& p = shape->paths[0];
  // fill0 is never set in the change record, so it reads as 0.
  EXPECT_EQ(p.fill0, 0);
  EXPECT_EQ(p.fill1, 1);
  EXPECT_EQ(p.line, 1);
  ASSERT_EQ(p.edges.size(), 4u);
  ExpectEdge(p.edges[0], 100, 200, 500, 200);
  ExpectEdge(p.edges[1], 500, 200, 500, 500);
  ExpectEdge(p.edges[2], 500, 500, 100, 500);
  ExpectEdge(p.edges[3], 100, 500, 100, 200);
  for (const auto& e : p.edges) EXPECT_FALSE(e.curved);
}

// DefineShape3: an extended fill count, RGBA colours, a gradient and a
// bitmap fill, a curve, and a second style table midway.
std::string Shape3() {
  Bits b;
  b.Rect(0, 1000, 0, 1000);
  // 0xFF marks an extended count, which follows as a U16: three fills.
  b.U8(0xFF).U16(3);
  b.U8(0x00).Rgba4({1, 2, 3, 4});
  // Type 0x10 is a linear gradient; its matrix precedes the gradient record.
  b.U8(0x10).Matrix(0.5, 0.25, 100, -100);
  // Spread 0 and interpolation 0, then a count of two gradient records.
  b.Align().UB(2, 0).UB(2, 0).UB(4, 2);
  b.U8(0).Rgba4({255, 0, 0, 255}).U8(255).Rgba4({0, 0, 255, 128});
  // Type 0x41 is the bitmap fill the test expects to be clipped and smoothed; it uses bitmap id 33
  // and a 20x scale.
  b.U8(0x41).U16(33).Matrix(20, 20, 0, 0);
  b.U8(1).U16(20).Rgba4({9, 8, 7, 6});
  // Two bits are needed for fill indices up to 3.
  b.Align().StyleBits(2, 1);
  // From (10, 20), the control point is at (110, 20) and the anchor at (110, 120).
  b.Change(std::pair{10, 20}, 2, 3, std::nullopt).Curve(100, 0, 0, 100);
  b.Change(std::nullopt, std::nullopt, std::nullopt, std::nullopt, /*newStyles=*/true);
  // The new table has one RGBA solid fill and a line count of 0.
  b.U8(1).U8(0x00).Rgba4({5, 6, 7, 8}).U8(0);
  // Line index width 0, since the new table has no lines.
  b.Align().StyleBits(1, 0);
  // The pen stays at (110, 120), so Line(-50, -60) ends at (60, 60).
  b.Change(std::nullopt, std::nullopt, 1, std::nullopt).Line(-50, -60).End();
  return b.bytes;
}

TEST(ShapeParse, Shape3StylesCurvesAndNewStyles) {
  auto shape = Parse(32, Shape3());
  ASSERT_EQ(shape->styles.size(), 2u);
  const auto& fills = shape->styles[0].fills;
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].color, (Rgba{1, 2, 3, 4}));

  EXPECT_EQ(fills[1].kind, FillStyle::Kind::LinearGradient);
  EXPECT_DOUBLE_EQ(fills[1].matrix.a, 0.5);
  EXPECT_DOUBLE_EQ(fills[1].matrix.d, 0.25);
  EXPECT_DOUBLE_EQ(fills[1].matrix.tx, 100);
  EXPECT_DOUBLE_EQ(fills[1].matrix.ty, -100);
  ASSERT_EQ(fills[1].gradient.records.size(), 2u);
  EXPECT_EQ(fills[1].gradient.records[1].ratio, 255);
  EXPECT_EQ(fills[1].gradient.records[1].color, (Rgba{0, 0, 255, 128}));
  EXPECT_EQ(fills[1].color, (Rgba{255, 0, 0, 255}));  // first colour stands in

  EXPECT_EQ(fills[2].kind, FillStyle::Kind::Bitmap);
  EXPECT_EQ(fills[2].bitmapId, 33);
  EXPECT_FALSE(fills[2].bitmapRepeat);
  EXPECT_TRUE(fills[2].bitmapSmoothed);
  EXPECT_DOUBLE_EQ(fills[2].matrix.a, 20);

  ASSERT_EQ(shape->styles[0].lines.size(), 1u);
  EXPECT_EQ(shape->styles[0].lines[0].color, (Rgba{9, 8, 7, 6}));
  ASSERT_EQ(shape->styles[1].fills.size(), 1u);
  EXPECT_EQ(shape->styles[1].fills[0].color, (Rgba{5, 6, 7, 8}));
  EXPECT_TRUE(shape->styles[1].lines.empty());

  ASSERT_EQ(shape->paths.size(), 2u);
  const auto& curve = shape->paths[0];
  EXPECT_EQ(curve.styleSet, 0u);
  EXPECT_EQ(curve.fill0, 2);
  EXPECT_EQ(curve.fill1, 3);
  ASSERT_EQ(curve.edges.size(), 1u);
  EXPECT_TRUE(curve.edges[0].curved);
  EXPECT_EQ(curve.edges[0].cx, 110);
  EXPECT_EQ(curve.edges[0].cy, 20);
  ExpectEdge(curve.edges[0], 10, 20, 110, 120);
  // After new styles, indices select from the new table and the pen stays
  // where it was.
  const auto& second = shape->paths[1];
  EXPECT_EQ(second.styleSet, 1u);
  EXPECT_EQ(second.fill0, 0);
  EXPECT_EQ(second.fill1, 1);
  ExpectEdge(second.edges[0], 110, 120, 60, 60);
}

// DefineShape4: edge bounds, the winding flag, focal gradients and both
// kinds of LINESTYLE2.
std::string Shape4() {
  Bits b;
  // Shape bounds, then edge bounds, then a flags byte; 0x04 is the bit the test reads as non-zero
  // winding.
  b.Rect(-20, 420, -20, 420).Rect(0, 400, 0, 400).U8(0x04);
  // Type 0x13, a focal gradient, with an identity matrix.
  b.U8(1).U8(0x13).Matrix(1, 1, 0, 0);
  // The focal point is 8.8 fixed point: 0x0080 / 256 = 0.5.
  b.Align().UB(2, 1).UB(2, 1).UB(4, 1).U8(128).Rgba4({1, 1, 1, 255}).U16(0x0080);  // focal 0.5
  b.U8(2);
  // Square start cap, miter join, filled, no vertical scaling, no close, no end cap.
  b.U16(60).UB(2, 2).UB(2, 2).UB(1, 1).UB(1, 0).UB(1, 1).UB(1, 0).UB(5, 0).UB(1, 1).UB(2, 1);
  // Also 8.8 fixed point: 0x0280 = 640, and 640 / 256 = 2.5.
  b.U16(0x0280);  // miter limit 2.5
  // Because the fill flag is set, a fill style takes the place of the colour.
  b.U8(0x00).Rgba4({10, 20, 30, 40});
  b.U16(0).UB(2, 0).UB(2, 1).UB(1, 0).UB(1, 0).UB(1, 0).UB(1, 1).UB(5, 0).UB(1, 0).UB(2, 0);  // bevel, hinted
  b.Rgba4({50, 60, 70, 80});
  // Two bits are needed for line index 2.
  b.Align().StyleBits(1, 2);
  b.Change(std::pair{0, 0}, 1, std::nullopt, 2).Line(400, 400).End();
  return b.bytes;
}

TEST(ShapeParse, Shape4LineStyles) {
  auto shape = Parse(83, Shape4());
  EXPECT_TRUE(shape->nonZeroWinding);
  EXPECT_EQ(shape->bounds.xmin, -20);
  EXPECT_EQ(shape->edgeBounds.xmin, 0);
  EXPECT_EQ(shape->edgeBounds.ymax, 400);

  const auto& fill = shape->styles[0].fills.at(0);
  EXPECT_EQ(fill.kind, FillStyle::Kind::FocalGradient);
  EXPECT_EQ(fill.gradient.spread, Gradient::Spread::Reflect);
  EXPECT_EQ(fill.gradient.interpolation, Gradient::Interpolation::LinearRgb);
  EXPECT_DOUBLE_EQ(fill.gradient.focal, 0.5);

  const auto& lines = shape->styles[0].lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].width, 60);
  EXPECT_EQ(lines[0].startCap, LineStyle::Cap::Square);
  EXPECT_EQ(lines[0].endCap, LineStyle::Cap::None);
  EXPECT_EQ(lines[0].join, LineStyle::Join::Miter);
  EXPECT_DOUBLE_EQ(lines[0].miterLimit, 2.5);
  EXPECT_TRUE(lines[0].hasFill);
  EXPECT_FALSE(lines[0].noHScale);
  EXPECT_TRUE(lines[0].noVScale);
  EXPECT_TRUE(lines[0].noClose);
  EXPECT_EQ(lines[0].fill.color, (Rgba{10, 20, 30, 40}));
  EXPECT_EQ(lines[1].join, LineStyle::Join::Bevel);
  EXPECT_TRUE(lines[1].pixelHinting);
  EXPECT_FALSE(lines[1].hasFill);
  EXPECT_EQ(lines[1].color, (Rgba{50, 60, 70, 80}));

  ASSERT_EQ(shape->paths.size(), 1u);
  EXPECT_EQ(shape->paths[0].fill0, 1);
  EXPECT_EQ(shape->paths[0].line, 2);
}

TEST(ShapeParse, StyleIndicesPastTheTablesSelectNothing) {
  Bits b;
  // One fill and no lines; 3-bit and 2-bit widths let indices past the tables be written.
  b.Rect(0, 100, 0, 100).U8(1).U8(0).Rgb({1, 2, 3, 255}).U8(0).Align().StyleBits(3, 2);
  b.Change(std::pair{0, 0}, 5, 1, 3).Line(100, 100).End();
  auto shape = Parse(22, b.bytes);
  ASSERT_EQ(shape->paths.size(), 1u);
  EXPECT_EQ(shape->paths[0].fill0, 0);
  EXPECT_EQ(shape->paths[0].fill1, 1);
  EXPECT_EQ(shape->paths[0].line, 0);
}

TEST(ShapeParse, TruncatedOrMalformedDataThrows) {
  const std::pair<int, std::string> shapes[] = {{2, RectangleShape()}, {32, Shape3()}, {83, Shape4()}};
  for (const auto& [tag, bytes] : shapes) {
    // Every strict prefix, down to empty, must throw rather than return a partial shape.
    for (size_t len = 0; len < bytes.size(); ++len) {
      vlm::swf::Stream s(reinterpret_cast<const uint8_t*>(bytes.data()), len);
      EXPECT_THROW(vlm::swf::ParseShape(tag, s, 1), vlm::swf::SwfError) << "tag " << tag << " length " << len;
    }
  }
  Bits unknownFill;
  // Fill type 0x20 is outside the fill kinds this test treats as valid.
  unknownFill.Rect(0, 1, 0, 1).U8(1).U8(0x20);
  vlm::swf::Stream s(unknownFill.bytes);
  EXPECT_THROW(vlm::swf::ParseShape(2, s, 1), vlm::swf::SwfError);
  vlm::swf::Stream rect(RectangleShape());
  EXPECT_THROW(vlm::swf::ParseShape(46, rect, 1), vlm::swf::SwfError);  // a morph shape is not a shape
}

}  // namespace

// DefineMorphShape2: a red 200 x 200 square with a 20-twip blue outline
// that becomes a green square of 400 x 400 moved by (100, 100) whose last
// side is a curve, outline 60 twips wide. Halfway, every number is halfway.
TEST(MorphShape, DecodedEndsAndEveryRatioBetween) {
  Bits b;
  // The test reads this id itself before parsing, and passes 5 to ParseMorphShape.
  b.U16(5);  // character id
  // Start bounds, end bounds, start edge bounds, end edge bounds.
  b.Rect(0, 200, 0, 200).Rect(100, 500, 100, 500).Rect(0, 200, 0, 200).Rect(100, 500, 100, 500);
  b.U8(0x01);  // uses scaling strokes
  b.U8(0).U8(0).U8(0).U8(0);  // offset of the end edges (not needed to read them)
  // A morph fill carries both a start colour and an end colour.
  b.U8(1).U8(0x00).Rgba4({255, 0, 0, 255}).Rgba4({0, 255, 0, 255});  // one solid fill
  // Start width 20 and end width 60; all cap, join and flag bits are 0, so no fill style follows,
  // only the two colours.
  b.U8(1).U16(20).U16(60).UB(2, 0).UB(2, 0).UB(1, 0).UB(3, 0).UB(5, 0).UB(1, 0).UB(2, 0);
  b.Rgba4({0, 0, 255, 255}).Rgba4({0, 0, 255, 255});
  b.Align().StyleBits(1, 1);
  b.Change(std::pair{0, 0}, std::nullopt, 1, 1).HLine(200).VLine(200).HLine(-200).VLine(-200).End();
  // End edges carry no style indices, so both widths are 0.
  b.Align().StyleBits(0, 0);
  // The end square spans (100, 100) to (500, 500). The curve leaves (100, 500) with control (50,
  // 300) and anchor (100, 100), matched against the start's straight side from (0, 200) to (0, 0).
  b.Change(std::pair{100, 100}, std::nullopt, std::nullopt, std::nullopt)
      .HLine(400).VLine(400).HLine(-400).Curve(-50, -200, 50, -200).End();
  vlm::swf::Stream s(b.bytes);
  s.U16();
  const auto morph = vlm::swf::ParseMorphShape(84, s, 5);
  EXPECT_TRUE(s.AtEnd()) << s.Pos() << " of " << s.Size();

  const auto start = vlm::swf::MorphAt(*morph, 0), end = vlm::swf::MorphAt(*morph, 65535),
             half = vlm::swf::MorphAt(*morph, 32768);
  ASSERT_EQ(half->paths.size(), 1u);
  ASSERT_EQ(half->paths[0].edges.size(), 4u);
  ExpectEdge(start->paths[0].edges[1], 200, 0, 200, 200);
  ExpectEdge(end->paths[0].edges[1], 500, 100, 500, 500);
  const auto& e = half->paths[0].edges[1];
  // Halfway between x = 200 and x = 500 is 350.
  EXPECT_NEAR(e.x0, 350, 0.01);
  EXPECT_NEAR(e.y1, 350, 0.01);
  // A straight side paired with a curve bends halfway.
  const auto& last = half->paths[0].edges[3];
  EXPECT_TRUE(last.curved);
  // A straight side behaves as a curve with its control point at the midpoint, (0, 100), so the
  // control moves halfway toward (50, 300).
  EXPECT_NEAR(last.cx, (0 + 50) / 2.0, 0.01);
  EXPECT_NEAR(last.cy, (100 + 300) / 2.0, 0.01);
  EXPECT_EQ(half->styles[0].fills[0].color, (Rgba{127, 128, 0, 255}));  // 32768 is just past halfway
  // (20 + 60) / 2.
  EXPECT_EQ(half->styles[0].lines[0].width, 40);
  EXPECT_EQ(start->styles[0].fills[0].color, (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(end->styles[0].fills[0].color, (Rgba{0, 255, 0, 255}));
  EXPECT_NEAR(half->extent.xmax, 350, 1);
}
