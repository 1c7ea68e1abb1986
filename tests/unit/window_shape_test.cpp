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
