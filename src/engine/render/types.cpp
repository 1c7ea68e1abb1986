/*
 * Fills a rectangle of the canvas with one pixel value, clipped to the canvas first so writes stay
 * inside its rows.
 */
#include "render/types.h"

#include <algorithm>

namespace vlm::render {

void Canvas::Fill(const PixelRect& r, uint32_t argb) {
  const PixelRect c = r.Intersect(Area());
  if (c.Empty()) return;
  for (int y = c.y0; y < c.y1; ++y) {
    uint32_t* row = pixels.data() + static_cast<size_t>(y) * width;
    std::fill(row + c.x0, row + c.x1, argb);
  }
}

}  // namespace vlm::render
