#pragma once
// Shapes (DefineShape 1-4) decoded into typed characters: style tables and
// paths of edges. The rasterizer draws these and the display list hit-tests
// them; neither sees the tag bytes.
//
// Edges follow the two-sided fill model of the format: every edge names the
// fill on its left (fill0) and on its right (fill1) as it is traversed. A
// fill is drawn from all edges that carry it on either side, so areas bounded
// by edges authored in any order and direction fill correctly.
#include <cstdint>
#include <memory>
#include <vector>

#include "geom.h"
#include "swf/stream.h"

namespace vlm::swf {

struct GradientRecord {
  uint8_t ratio = 0;  // position along the gradient, 0..255
  Rgba color;
};

struct Gradient {
  enum class Spread : uint8_t { Pad, Reflect, Repeat };
  enum class Interpolation : uint8_t { Rgb, LinearRgb };
  Spread spread = Spread::Pad;
  Interpolation interpolation = Interpolation::Rgb;
  double focal = 0;  // focal gradients: -1..1 along the x axis of the gradient square
  std::vector<GradientRecord> records;
};

struct FillStyle {
  enum class Kind { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap } kind = Kind::Solid;
  // Solid fills: the colour. Gradients: their first colour, a stand-in for
  // code that needs a single colour.
  Rgba color;
  // Gradients: maps the gradient square (-16384..16384 twips on both axes)
  // to shape space. Bitmaps: maps bitmap pixels (in twips) to shape space.
  Matrix matrix;
  Gradient gradient;
  int bitmapId = 0;
  bool bitmapRepeat = true;
  bool bitmapSmoothed = true;
};

struct LineStyle {
  enum class Cap : uint8_t { Round, None, Square };
  enum class Join : uint8_t { Round, Bevel, Miter };
  uint16_t width = 20;  // twips; 0 draws a hairline
  Rgba color;
  // The remaining fields come from DefineShape4; older shapes always have
  // round caps and joins.
  Cap startCap = Cap::Round;
  Cap endCap = Cap::Round;
  Join join = Join::Round;
  double miterLimit = 3;  // miter length over half the width, above which a miter becomes a bevel
  bool noHScale = false;
  bool noVScale = false;
  bool pixelHinting = false;
  bool noClose = false;  // closed outlines keep end caps instead of joining
  bool hasFill = false;  // stroke painted with `fill` in place of `color`
  FillStyle fill;
};

// One straight or quadratic edge in shape coordinates (twips).
struct Edge {
  double x0, y0, cx, cy, x1, y1;
  bool curved;
};

// A run of connected edges (each starts where the previous one ended) that
// share a fill style on their left (fill0) and right (fill1) side and a line
// style. fill0/fill1/line index the style tables of `styleSet` from 1; 0
// means none. Indices past the end of the tables are stored as 0.
struct Path {
  int fill0 = 0, fill1 = 0, line = 0;
  size_t styleSet = 0;  // which style table (shapes may start new ones)
  std::vector<Edge> edges;
};

struct StyleSet {
  std::vector<FillStyle> fills;  // index 1.. in Path; element 0 is fill 1
  std::vector<LineStyle> lines;
};

struct Shape {
  int id = 0;
  Rect bounds;
  Rect edgeBounds;  // DefineShape4: bounds without strokes; otherwise == bounds
  // Fill rule: even-odd unless a DefineShape4 asks for non-zero winding.
  bool nonZeroWinding = false;
  // Style sets draw as layers in order: the fills of a set, then its lines,
  // then the next set on top.
  std::vector<StyleSet> styles;
  std::vector<Path> paths;
  // What the drawing can reach, whatever the declared bounds say: the box of
  // every edge's points (control points included), and the widest line and
  // largest miter reach of its line styles. ParseShape fills these; shapes
  // built by hand call UpdateExtent once their paths are in.
  Rect extent;
  bool hasEdges = false;
  uint16_t maxLineWidth = 0;
  double maxMiter = 1;

  void UpdateExtent();
};

// Decodes the body of DefineShape (tag 2), DefineShape2 (22), DefineShape3
// (32) or DefineShape4 (83), starting right after the character id.
// Throws SwfError on malformed data.
std::shared_ptr<const Shape> ParseShape(int tagCode, Stream& body, int id);

// One edge record of a shape, after its type bit (1: an edge), starting at
// (x, y) in twips.
Edge ReadEdgeRecord(Stream& s, double x, double y);

}  // namespace vlm::swf
