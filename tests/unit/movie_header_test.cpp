#include "shell/movie_header.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  s.resize(kMovieHeaderSize, '\0');
  return s;
}

TEST(MovieHeader, FrameSizeFromRectangle) {
  const struct {
    std::string header;
    int width, height;
    const char* what;
  } cases[] = {
      {Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}), 550, 400, "550 x 400, mins 0"},
      {Bytes({0x78, 0x00, 0x15, 0x5F, 0x00, 0x00, 0x4F, 0xA0, 0x00}), 550, 400, "mins of 1 twip"},
      // n = 6: Xmin 0, Xmax 39 twips, Ymin 0, Ymax 59 twips -> 1 x 2 pixels.
      // bits: 00110 000000 100111 000000 111011 (padded)
      {Bytes({0x30, 0x13, 0x81, 0xD8}), 1, 2, "twips truncated"},
      {Bytes({0x00}), 0, 0, "n = 0"},
      // n = 31 with every field all ones: (2^31-1)/20.
      {std::string(kMovieHeaderSize, '\xff'), 107374182, 107374182, "n = 31 uses all 17 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MovieFrameWidth(c.header), c.width) << c.what;
    EXPECT_EQ(MovieFrameHeight(c.header), c.height) << c.what;
  }
}

TEST(MovieHeader, BitsCountFromTopOfFirstByte) {
  const std::string h = Bytes({0x80, 0x01});
  EXPECT_TRUE(HeaderBit(h, 0));
  EXPECT_FALSE(HeaderBit(h, 1));
  EXPECT_TRUE(HeaderBit(h, 15));
  EXPECT_FALSE(HeaderBit(h, 1000));  // past the end reads as 0
  EXPECT_EQ(RectFieldBits(h), 16);
}

TEST(MovieHeader, InflatesCompressedPrefix) {
  const std::string plain = Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}) + std::string(500, 'x');
  uLongf len = compressBound(plain.size());
  std::string packed(len, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &len,
                     reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
  packed.resize(len);

  std::string out;
  ASSERT_TRUE(InflateMoviePrefix(packed, kMovieHeaderSize, out));
  EXPECT_EQ(MovieFrameWidth(out), 550);
  EXPECT_EQ(MovieFrameHeight(out), 400);

  // A stream that ends before 17 bytes, and garbage, both fail.
  std::string tiny(5, 'a');
  uLongf tlen = compressBound(tiny.size());
  std::string tpacked(tlen, '\0');
  compress(reinterpret_cast<Bytef*>(tpacked.data()), &tlen, reinterpret_cast<const Bytef*>(tiny.data()), tiny.size());
  tpacked.resize(tlen);
  EXPECT_FALSE(InflateMoviePrefix(tpacked, kMovieHeaderSize, out));
  EXPECT_FALSE(InflateMoviePrefix("not zlib at all", kMovieHeaderSize, out));
  EXPECT_FALSE(InflateMoviePrefix(packed.substr(0, 3), kMovieHeaderSize, out));
}

}  // namespace
