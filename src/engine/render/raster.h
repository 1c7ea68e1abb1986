#pragma once
// The scanline rasterizer behind DrawShape: polygons go in as line segments in
// device pixels, tagged with the style they bound; Fill() turns them into
// coverage and composites the styles' paints over the canvas.
//
// Coverage is accumulated per pixel cell as signed area and cover (each
// segment adds, for every cell it crosses, the area of the cell to its right
// and the height it spans), so anti-aliased coverage is the exact area of the
// pixel inside the polygon for non-overlapping outlines. Without
// anti-aliasing, segments are sampled once per row at pixel centres and a
// pixel is in or out by its centre.
//
// All styles of one layer are rasterized together and composited in one pass,
// so two fills meeting along an edge share the edge pixels by area instead of
// letting the background show through between them.
#include <array>
#include <cstdint>
#include <vector>

#include "render/library.h"
#include "render/shape.h"
#include "render/types.h"

namespace vlm::render {

enum class FillRule { EvenOdd, NonZero };

// What colour a covered pixel takes: a solid colour, a gradient or a bitmap,
// through the colour transform, premultiplied.
struct Paint {
  enum class Kind { Solid, Linear, Radial, Focal, Bitmap } kind = Kind::Solid;
  std::array<float, 4> color{};  // solid: premultiplied a, r, g, b in 0..255
  uint32_t argb = 0;             // solid: the same packed as a canvas pixel
  // Gradients: device pixel -> gradient square scaled to -1..1.
  Matrix toGradient;
  Gradient::Spread spread = Gradient::Spread::Pad;
  double focal = 0;
  std::vector<std::array<float, 4>> ramp;  // 256 premultiplied a, r, g, b entries
  // Bitmaps: device pixel -> bitmap pixel, sampled at the nearest pixel or,
  // smoothed, between the four nearest; outside the bitmap it repeats or its
  // edge pixels stretch on.
  const Bitmap* bitmap = nullptr;
  Matrix toBitmap;
  bool repeat = true;
  bool smooth = false;
  ColorTransform cx;
  bool plainColors = true;  // cx changes nothing
  mutable std::array<float, 4> sample{};

  static Paint Solid(Rgba c);
  // The paint for a fill style drawn through `toDevice` and `cx`. Bitmap
  // fills look their bitmap up in the library; one that is not there or has
  // no pixels yet draws in a neutral grey. Smoothed bitmap fills are
  // sampled bilinearly only with `smoothing` (the quality allows it).
  static Paint ForFill(const FillStyle& fill, const Matrix& toDevice, const ColorTransform& cx,
                       const Library* library = nullptr, bool smoothing = true);
};

class Rasterizer {
 public:
  // Starts a new layer on `canvas`, changing only pixels inside `clip`
  // (which is kept within the canvas); any pending segments are dropped.
  void Begin(Canvas& canvas, bool antialias, PixelRect clip);

  // A segment of a polygon outline. It bounds style `right` on one side and
  // `left` on the other: when a style's segments are collected, those naming
  // it as `left` count reversed. -1 names no style. Segments may lie anywhere:
  // they are clipped to the clip rectangle.
  void AddLine(double x0, double y0, double x1, double y1, int right, int left = -1);

  // Composites the layer: paints[i] is style i. Where styles overlap, higher
  // indices are on top. Clears the segments.
  void Fill(const std::vector<Paint>& paints, FillRule rule);

  bool Empty() const { return cells_.empty(); }

 private:
  struct Cell {
    int32_t y, x, style;
    float cover, area;
  };
  void AddClippedLine(double x0, double y0, double x1, double y1, float dir, int right, int left);
  void AddRowSpan(int row, double xa, double xb, float dy, int right, int left);
  void AddCell(int row, int x, float cover, float area, int right, int left);
  void CompositeRow(int y, size_t begin, size_t end, const std::vector<Paint>& paints, FillRule rule);
  void CompositeRowSolid(int y, size_t begin, size_t end, uint32_t argb, FillRule rule);

  Canvas* canvas_ = nullptr;
  PixelRect clip_;
  bool antialias_ = true;
  std::vector<Cell> cells_;
  std::vector<Cell> sorted_;  // cells_ ordered by row, then x
  std::vector<uint32_t> rowStart_, rowNext_;
  // Per-row sweep state, indexed by style.
  std::vector<float> acc_, cellCover_, cellArea_;
  std::vector<uint8_t> active_;
  std::vector<int> live_;
};

}  // namespace vlm::render
