#include "bridge/window_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bridge::MaskPicture;
using bridge::MaskRect;

// A picture from rows of characters: '.' the key colour, '#' another.
MaskPicture Picture(const std::vector<std::string>& rows) {
  MaskPicture m;
  m.height = static_cast<int32_t>(rows.size());
  m.width = static_cast<int32_t>(rows[0].size());
  for (const auto& r : rows)
    for (char c : r) m.pixels.push_back(c == '.' ? 0xFFFFFF : c == '#' ? 0x000000 : 0xFF0000);
  return m;
}

TEST(WindowShape, RegionIsEveryPixelBesidesTheKeyColour) {
  EXPECT_TRUE(bridge::MaskRegion(MaskPicture{}).empty());
  EXPECT_TRUE(bridge::MaskRegion(bridge::BlankMask()).empty());
  // The key is the top-left pixel's colour, whatever it is.
  const auto region = bridge::MaskRegion(Picture({
      "..##..",
      "..##..",
      ".####r",
      "......",
  }));
  EXPECT_EQ(region, (std::vector<MaskRect>{{2, 0, 4, 2}, {1, 2, 6, 3}}));
  const auto inverse = bridge::MaskRegion(Picture({
      "##.",
      "#..",
  }));
  EXPECT_EQ(inverse, (std::vector<MaskRect>{{2, 0, 3, 1}, {1, 1, 3, 2}}));
}

TEST(WindowShape, MaskAddCopiesTheTopLeftSquareClipped) {
  MaskPicture from;
  from.width = from.height = 50;
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 50; ++x) from.pixels.push_back(static_cast<uint32_t>(y * 100 + x));
  MaskPicture onto = bridge::BlankMask();  // 25 x 25, white
  bridge::CopyMaskSquare(from, onto, 10, -5);
  EXPECT_EQ(onto.At(9, 0), bridge::kBlankMaskColour);
  EXPECT_EQ(onto.At(10, 0), 5u * 100 + 0);  // source row 5: rows 0-4 fell above
  EXPECT_EQ(onto.At(24, 24), 29u * 100 + 14);
  // A source smaller than the square copies what it has.
  MaskPicture small = Picture({"#r", "r#"});
  MaskPicture canvas = bridge::BlankMask();
  bridge::CopyMaskSquare(small, canvas, 23, 23);
  EXPECT_EQ(canvas.At(23, 23), 0x000000u);
  EXPECT_EQ(canvas.At(24, 23), 0xFF0000u);
  EXPECT_EQ(canvas.At(22, 22), bridge::kBlankMaskColour);
  // Far outside: nothing changes, nothing faults.
  MaskPicture untouched = bridge::BlankMask();
  bridge::CopyMaskSquare(from, untouched, -1000000, 2000000000);
  EXPECT_EQ(untouched.pixels, bridge::BlankMask().pixels);
}

}  // namespace

namespace {

void Put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A bitmap file with a 40-byte info header, a palette for up to 8 bits,
// bit masks for BITFIELDS, and stride-padded pixel rows.
std::string Bmp(int32_t width, int32_t height, int bpp, uint32_t compression = 0) {
  const uint32_t palette = bpp <= 8 ? (1u << bpp) * 4 : 0;
  const uint32_t masks = compression == 3 ? 12 : 0;
  const uint32_t off = 14 + 40 + palette + masks;
  const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  const uint64_t data = compression == 1 || compression == 2 ? 4 : stride * rows;
  std::string b(off + (data > (1u << 20) ? 16 : data), '\0');  // huge ones stay short: they must be refused
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, off);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bpp));
  Put32(b, 30, compression);
  return b;
}

TEST(WindowShape, BitmapFilesAreCheckedBeforeLoading) {
  const struct {
    std::string bytes;
    bool valid;
    const char* what;
  } cases[] = {
      {Bmp(40, 40, 1), true, "1 bit"},
      {Bmp(41, 7, 4), true, "4 bits, odd width"},
      {Bmp(40, 40, 8), true, "8 bits"},
      {Bmp(33, 40, 24), true, "24 bits, padded rows"},
      {Bmp(40, 40, 32), true, "32 bits"},
      {Bmp(40, -40, 24), true, "top-down"},
      {Bmp(40, 40, 16, 3), true, "16 bits with bit masks"},
      {Bmp(40, 40, 8, 1), true, "RLE8"},
      {Bmp(40, -40, 8, 1), false, "top-down RLE"},
      {Bmp(40, 40, 24, 1), false, "RLE8 at 24 bits"},
      {Bmp(40, 40, 7), false, "7 bits"},
      {Bmp(40, 40, 24, 4), false, "JPEG inside"},
      {Bmp(0, 40, 24), false, "no width"},
      {Bmp(40, 0, 24), false, "no height"},
      {Bmp(100000, 1, 24), false, "too wide"},
      {Bmp(10000, 10000, 1), false, "too many pixels"},
      {Bmp(40, 40, 24).substr(0, 54 + 40 * 120 - 1), false, "pixel data cut short"},
      {"BM", false, "headers cut short"},
      {"GIF89a" + std::string(60, '\0'), false, "no BM"},
      {"not a picture at all, only some words", false, "text"},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::ValidBitmapFile(c.bytes), c.valid) << c.what;
  std::string badOffset = Bmp(40, 40, 24);
  Put32(badOffset, 10, 0x7FFFFFF0);
  EXPECT_FALSE(bridge::ValidBitmapFile(badOffset));
  std::string badHeader = Bmp(40, 40, 24);
  Put32(badHeader, 14, 41);
  EXPECT_FALSE(bridge::ValidBitmapFile(badHeader));
}

}  // namespace
