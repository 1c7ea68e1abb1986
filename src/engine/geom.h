#pragma once
// Geometry and colour values shared by the SWF decoder, the display list and
// the rasterizer. Kept apart from all three so that none of them has to
// include another to name a matrix or a colour.
#include <algorithm>
#include <cstdint>

namespace vlm::geom {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
// Movie content is in twips; the view matrix maps twips to device pixels.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // this * other: apply `other` first, then this.
  Matrix operator*(const Matrix& o) const {
    return {a * o.a + c * o.b,       b * o.a + d * o.b,       a * o.c + c * o.d,
            b * o.c + d * o.d,       a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  bool operator==(const Matrix&) const = default;
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + tx;
    oy = b * x + d * y + ty;
  }
  bool Invert(Matrix& out) const;
};

// Colour transform: channel' = channel * mult + add, clamped to 0..255.
struct ColorTransform {
  double rMul = 1, gMul = 1, bMul = 1, aMul = 1;
  double rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

  ColorTransform operator*(const ColorTransform& inner) const;  // apply inner first
  bool operator==(const ColorTransform&) const = default;
  Rgba Apply(Rgba c) const;
};

// A rectangle in twips, as the format stores it.
struct Rect {
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// A rectangle of device pixels: columns x0..x1-1, rows y0..y1-1. Empty when
// it holds no pixel.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelRect&) const = default;
  // The smallest rectangle holding both; an empty side adds nothing.
  PixelRect Union(const PixelRect& o) const {
    if (o.Empty()) return *this;
    if (Empty()) return o;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  PixelRect Intersect(const PixelRect& o) const {
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.Empty() ? PixelRect{} : r;
  }
  bool Intersects(const PixelRect& o) const { return !Intersect(o).Empty(); }
};

}  // namespace vlm::geom
