#include "bridge/window_shape.h"

#include <algorithm>

namespace bridge {

MaskPicture BlankMask() {
  MaskPicture m;
  m.width = m.height = kBlankMaskSize;
  m.pixels.assign(static_cast<size_t>(kBlankMaskSize) * kBlankMaskSize, kBlankMaskColour);
  return m;
}

void CopyMaskSquare(const MaskPicture& from, MaskPicture& onto, int32_t x, int32_t y) {
  const int32_t w = std::min(kMaskSquare, from.width), h = std::min(kMaskSquare, from.height);
  for (int32_t sy = 0; sy < h; ++sy) {
    const int64_t dy = static_cast<int64_t>(y) + sy;
    if (dy < 0 || dy >= onto.height) continue;
    for (int32_t sx = 0; sx < w; ++sx) {
      const int64_t dx = static_cast<int64_t>(x) + sx;
      if (dx < 0 || dx >= onto.width) continue;
      onto.pixels[static_cast<size_t>(dy) * onto.width + static_cast<size_t>(dx)] = from.At(sx, sy);
    }
  }
}

std::vector<MaskRect> MaskRegion(const MaskPicture& mask) {
  std::vector<MaskRect> out;
  if (mask.Empty()) return out;
  const uint32_t key = mask.At(0, 0);
  std::vector<MaskRect> open;  // runs of the previous row, still growing
  for (int32_t y = 0; y < mask.height; ++y) {
    std::vector<MaskRect> row;
    for (int32_t x = 0; x < mask.width;) {
      if (mask.At(x, y) == key) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < mask.width && mask.At(x, y) != key) ++x;
      row.push_back({start, y, x, y + 1});
    }
    // A run the same as one above it extends that rectangle downwards.
    std::vector<MaskRect> next;
    for (MaskRect& r : row) {
      auto same = std::find_if(open.begin(), open.end(),
                               [&](const MaskRect& o) { return o.left == r.left && o.right == r.right; });
      if (same != open.end()) {
        same->bottom = y + 1;
        next.push_back(*same);
        open.erase(same);
      } else {
        next.push_back(r);
      }
    }
    out.insert(out.end(), open.begin(), open.end());
    open = std::move(next);
  }
  out.insert(out.end(), open.begin(), open.end());
  std::sort(out.begin(), out.end(), [](const MaskRect& a, const MaskRect& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return out;
}

}  // namespace bridge
