#pragma once
// The window shape of the mask commands, without any window: the mask
// picture as 32-bit pixels, the 40 x 40 square that velmora.maskadd copies
// onto it, and the rectangles of the visible region (every pixel whose colour
// differs from the key colour, the colour of the top-left pixel).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bridge {

struct MaskPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom

  bool Empty() const { return width <= 0 || height <= 0; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The square velmora.maskadd copies, and the blank picture it starts from
// when no mask was loaded (the size of the hidden image the mask lives in).
constexpr int32_t kMaskSquare = 40;
constexpr int32_t kBlankMaskSize = 25;
// White: the blank picture is all key colour, so it shows nothing of itself.
constexpr uint32_t kBlankMaskColour = 0xFFFFFF;

MaskPicture BlankMask();

// Copies the square (0, 0)-(40, 40) of `from` onto `onto` at (x, y), pixel
// for pixel; what falls outside either picture is clipped.
void CopyMaskSquare(const MaskPicture& from, MaskPicture& onto, int32_t x, int32_t y);

struct MaskRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
  bool operator==(const MaskRect&) const = default;
};

// The visible part of the mask as rectangles: runs of non-key pixels per
// row, equal runs of consecutive rows merged. Empty for an empty picture.
std::vector<MaskRect> MaskRegion(const MaskPicture& mask);

// Whether the bytes are a Windows bitmap file the mask commands can take:
// a BM header, an info header of a known size, 1, 4, 8, 16, 24 or 32 bits
// per pixel with a compression that fits them, a picture of at most 32768
// pixels a side and 64 M pixels in all, and pixel data (and palette) that
// lie inside the file. Anything else, hostile files included, is "Bitmap
// image is not valid" before the system's loader sees it.
bool ValidBitmapFile(const std::string& bytes);

constexpr int64_t kMaxMaskSide = 32768;
constexpr int64_t kMaxMaskPixels = int64_t{64} << 20;

}  // namespace bridge
