#pragma once
// Shapes: parsed from DefineShape 1-4 into edge lists, drawn by the
// rasterizer, and hit-tested for buttons and the mouse.
#include <memory>
#include <vector>

#include "render/types.h"
#include "swf/stream.h"

namespace vlm::render {

struct FillStyle {
  enum class Kind { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap } kind = Kind::Solid;
  Rgba color;  // solid fills; the other kinds are drawn as their first colour for now
};

struct LineStyle {
  uint16_t width = 20;  // twips
  Rgba color;
};

// One straight or quadratic edge in shape coordinates (twips).
struct Edge {
  double x0, y0, cx, cy, x1, y1;
  bool curved;
};

// Edges that share a fill style on their left (fill0) or right (fill1) side,
// or a line style; fills and lines index the style tables of the shape,
// 0 meaning none.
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
  swf::Rect bounds;
  std::vector<StyleSet> styles;
  std::vector<Path> paths;
};

// Parses the body of DefineShape (tag 2), DefineShape2 (22), DefineShape3
// (32) or DefineShape4 (83), starting right after the character id.
// Throws swf::SwfError on malformed data.
std::shared_ptr<const Shape> ParseShape(int tagCode, swf::Stream& body, int id);

// Draws the shape through `toDevice` (shape twips -> canvas pixels) with a
// colour transform, blending over the canvas. Anti-aliased when asked.
void DrawShape(const Shape& shape, const Matrix& toDevice, const ColorTransform& cx, Canvas& canvas,
               bool antialias);

// True when the point (shape twips) lies inside a filled area of the shape
// (or on a stroke).
bool HitTestShape(const Shape& shape, double x, double y);

}  // namespace vlm::render
