#pragma once
// The rasterizer's pixel buffer, and the shared geometry types under the
// names the display list and the player use.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geom.h"

namespace vlm::render {

using geom::ColorTransform;
using geom::Matrix;
using geom::PixelRect;
using geom::Rgba;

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
  PixelRect Area() const { return {0, 0, width, height}; }
  // Fills the part of `r` inside the canvas with one pixel value.
  void Fill(const PixelRect& r, uint32_t argb);
};

// A bitmap character: premultiplied 0xAARRGGBB pixels, rows top to bottom.
// One without pixels (bitmap tags are not decoded yet) draws in a neutral
// grey the size of the bitmap.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool HasPixels() const {
    return width > 0 && height > 0 && pixels.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
  }
};

// Where drawing goes: a canvas and the rectangle of it that drawing may
// change. Pixels outside the clip are left as they are.
struct Surface {
  Canvas& canvas;
  PixelRect clip;
};

}  // namespace vlm::render
