/*
 * Holds the mask picture's pixel logic and the bitmap screening behind the mask commands.
 * BlankMask gives the starting picture and CopyMaskSquare stamps up to a 40 x 40 square of another
 * picture onto it. MaskRegion turns the picture into rectangles, reading the key colour afresh
 * from (0, 0) at each call. ValidBitmapFile checks only header fields and sizes in the raw bytes,
 * never the pixel data.
 */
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
  // The square shrinks to a smaller source: a 10 x 60 source copies 10 x 40.
  const int32_t w = std::min(kMaskSquare, from.width), h = std::min(kMaskSquare, from.height);
  for (int32_t sy = 0; sy < h; ++sy) {
    // Sums are taken in 64 bits, so a position near the int32 limits cannot overflow; negative
    // targets are clipped.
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
  // The key is read after any edits, so a square copied onto (0, 0) can change which colour counts
  // as hidden.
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
      // Only a run with the same left and right edges continues a rectangle; an open rectangle is
      // removed once matched, so it cannot be taken by two runs.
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
    // Open rectangles that no run of this row continued are finished here.
    out.insert(out.end(), open.begin(), open.end());
    open = std::move(next);
  }
  out.insert(out.end(), open.begin(), open.end());
  // Rectangles are ordered by top, then left; two rows with the run [2, 5) come out as one
  // rectangle {2, 0, 5, 2}.
  std::sort(out.begin(), out.end(), [](const MaskRect& a, const MaskRect& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return out;
}

namespace {

// Reads little-endian with no bounds check; each caller first makes sure the bytes are there.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

bool ValidBitmapFile(const std::string& b) {
  constexpr size_t kFileHeader = 14;
  // 26 bytes cover the 14-byte file header and a 12-byte core header, which hold every field read
  // before the size check below.
  if (b.size() < kFileHeader + 12 || b[0] != 'B' || b[1] != 'M') return false;
  const uint64_t offBits = U32(b, 10);
  const uint32_t infoSize = U32(b, 14);
  int64_t width = 0, height = 0;
  uint16_t planes = 0, bpp = 0;
  uint32_t compression = 0;
  // The core header has unsigned 16-bit sizes, so its height is never negative and its picture is
  // never top-down.
  if (infoSize == 12) {  // the old core header
    width = U16(b, 18);
    height = U16(b, 20);
    planes = U16(b, 22);
    bpp = U16(b, 24);
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
    // The longer headers must lie wholly inside the file before fields up to byte 33 are read.
    if (b.size() < kFileHeader + infoSize) return false;
    width = static_cast<int32_t>(U32(b, 18));
    height = static_cast<int32_t>(U32(b, 22));
    planes = U16(b, 26);
    bpp = U16(b, 28);
    compression = U32(b, 30);
  } else {
    return false;
  }
  const bool topDown = height < 0;
  // Height is held in 64 bits, so negating the most negative int32 does not overflow.
  if (topDown) height = -height;
  // Both sides are at most 32768, so the product in int64 is at most 2^30 and the pixel limit
  // compares it exactly.
  if (planes != 1 || width <= 0 || height <= 0 || width > kMaxMaskSide || height > kMaxMaskSide ||
      width * height > kMaxMaskPixels)
    return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const bool rle = compression == 1 || compression == 2;
  if (compression > 3 || (compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) ||
      (compression == 3 && bpp != 16 && bpp != 32) || (rle && topDown))
    return false;
  // The palette (and bit masks) lie between the headers and the pixels.
  const uint64_t headers = kFileHeader + infoSize + (compression == 3 && infoSize == 40 ? 12 : 0);
  if (offBits < headers || offBits >= b.size()) return false;
  // At least two palette entries must fit: 2 x 3 bytes after a core header, 2 x 4 bytes after the
  // others.
  if (bpp <= 8 && offBits - headers < (infoSize == 12 ? 3u : 4u) * 2) return false;
  if (rle) return true;  // run-length data has no fixed size; it starts inside the file
  // Rows are padded to 32 bits: width 10 at 24 bpp is 240 bits, (240 + 31) / 32 = 8 words, so 32
  // bytes per row.
  const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  return offBits + stride * static_cast<uint64_t>(height) <= b.size();
}

}  // namespace bridge
