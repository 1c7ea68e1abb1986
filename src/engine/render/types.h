#pragma once
// Value types shared by the reader, the display list and the rasterizer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlm::render {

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
  Rgba Apply(Rgba c) const;
};

// An RGBA pixel buffer, rows top to bottom, each pixel premultiplied and
// stored as 0xAARRGGBB in a uint32_t (the layout a 32-bit Windows DIB uses).
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  void Resize(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  }
  void Clear(uint32_t argb) { pixels.assign(pixels.size(), argb); }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace vlm::render
