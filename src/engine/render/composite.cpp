/*
 * Copies a rectangle of a premultiplied canvas into a caller's row-major pixel buffer, either
 * forced opaque or blended over what the buffer holds. Both functions first clip the rectangle to
 * the canvas height and to the narrower of the canvas and buffer widths.
 */
#include "render/composite.h"

#include <algorithm>

namespace vlm::render {

namespace {

PixelRect Within(const Canvas& src, int dstWidth, const PixelRect& r) {
  return r.Intersect({0, 0, std::min(src.width, dstWidth), src.height});
}

}  // namespace

void CopyOpaque(const Canvas& src, uint32_t* dst, int dstWidth, const PixelRect& r) {
  const PixelRect c = Within(src, dstWidth, r);
  if (c.Empty()) return;
  for (int y = c.y0; y < c.y1; ++y) {
    const uint32_t* s = src.pixels.data() + static_cast<size_t>(y) * src.width;
    uint32_t* d = dst + static_cast<size_t>(y) * dstWidth;
    for (int x = c.x0; x < c.x1; ++x) d[x] = s[x] | 0xFF000000u;
  }
}

void BlendOver(const Canvas& src, uint32_t* dst, int dstWidth, const PixelRect& r) {
  const PixelRect c = Within(src, dstWidth, r);
  if (c.Empty()) return;
  for (int y = c.y0; y < c.y1; ++y) {
    const uint32_t* srow = src.pixels.data() + static_cast<size_t>(y) * src.width;
    uint32_t* drow = dst + static_cast<size_t>(y) * dstWidth;
    for (int x = c.x0; x < c.x1; ++x) {
      const uint32_t s = srow[x];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      const uint32_t d = drow[x];
      auto ch = [&](int shift) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Integer division truncates: a source channel of 0 with alpha 128 turns a destination 255
        // into 127.
        return (sc + dc * (255 - a) / 255) & 0xFF;
      };
      drow[x] = 0xFF000000u | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  }
}

}  // namespace vlm::render
