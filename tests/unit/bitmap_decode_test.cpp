// Bitmap tags decoded into premultiplied pixels: the lossless formats with
// their row padding, JPEG with shared tables and stray markers, alpha
// planes, PNG inside a JPEG tag, and damaged or oversized data refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "swf/bitmap_decode.h"
#include "swf/movie.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using vlm::swf::DecodeBitmapTag;
using vlm::swf::DecodedBitmap;

std::string Zlib(const std::string& raw) {
  uLongf n = compressBound(raw.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(n);
  return out;
}

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

DecodedBitmap Decode(int code, const std::string& body, const std::string& tables = {}) {
  return DecodeBitmapTag(code, reinterpret_cast<const uint8_t*>(body.data()), body.size(), tables);
}

// A lossless tag body: format, width, height (16-bit), extra header bytes,
// then the zlib data.
std::string Lossless(int format, int w, int h, const std::string& extra, const std::string& raw) {
  return Bytes({format, w & 0xFF, w >> 8, h & 0xFF, h >> 8}) + extra + Zlib(raw);
}

// Images written by stb_image_write into memory.
void Append(void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); }

// A w x h RGB image: left half red, right half blue.
std::vector<uint8_t> TwoColours(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
    }
  }
  return rgb;
}

std::string Jpeg(int w, int h) {
  std::string out;
  const auto rgb = TwoColours(w, h);
  stbi_write_jpg_to_func(Append, &out, w, h, 3, rgb.data(), 100);
  return out;
}

// Channel c (24 alpha, 16 red, 8 green, 0 blue) of a pixel.
int Ch(uint32_t px, int c) { return (px >> c) & 0xFF; }

TEST(BitmapDecode, LosslessFormatsWithRowPadding) {
  // 3 x 2 pixels, so that 8-bit and 15-bit rows need padding to 4 bytes.
  const std::string pad1 = Bytes({0}), pad2 = Bytes({0, 0});
  const struct {
    const char* name;
    int code;
    std::string body;
    std::vector<uint32_t> want;
  } cases[] = {
      {"palette rgb", 20,
       Lossless(3, 3, 2, Bytes({1}), Bytes({255, 0, 0, 0, 0, 255}) + Bytes({0, 1, 0}) + pad1 + Bytes({1, 1, 0}) + pad1),
       {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}},
      {"palette rgba, index past the table", 36,
       Lossless(3, 3, 2, Bytes({1}), Bytes({128, 0, 0, 128, 0, 0, 0, 0}) + Bytes({0, 1, 7}) + pad1 + Bytes({0, 0, 0}) + pad1),
       {0x80800000, 0, 0, 0x80800000, 0x80800000, 0x80800000}},
      {"15-bit", 20,
       Lossless(4, 3, 2, "", Bytes({0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F}) + pad2 + Bytes({0x00, 0x00, 0x7F, 0xFF, 0x42, 0x10}) + pad2),
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF848484}},
      {"24-bit", 20,
       Lossless(5, 3, 2, "", Bytes({0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 9, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9})),
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF010203, 0xFF040506, 0xFF070809}},
      {"32-bit premultiplied, channels above alpha clamped", 36,
       Lossless(5, 3, 2, "", Bytes({255, 255, 0, 0, 128, 0, 128, 0, 0, 0, 0, 0, 64, 200, 10, 64, 255, 1, 2, 3, 10, 10, 10, 10})),
       {0xFFFF0000, 0x80008000, 0x00000000, 0x40400A40, 0xFF010203, 0x0A0A0A0A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedBitmap d = Decode(c.code, c.body);
    ASSERT_TRUE(d.bitmap) << d.error;
    EXPECT_EQ(d.bitmap->width, 3);
    EXPECT_EQ(d.bitmap->height, 2);
    EXPECT_EQ(d.bitmap->pixels, c.want);
  }
}

TEST(BitmapDecode, DamagedAndOversizedDataIsRefused) {
  const std::string jpeg = Jpeg(16, 8);
  // The same JPEG claiming 60000 x 60000 pixels in its frame header.
  std::string huge = jpeg;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0xEA);
  huge[sof + 6] = huge[sof + 8] = static_cast<char>(0x60);
  const std::string rgb = std::string(4 * 4, '\x7F');
  const struct {
    const char* name;
    int code;
    std::string body;
  } cases[] = {
      {"lossless over the side limit", 20, Lossless(5, 8192, 1, "", rgb)},
      {"lossless over the pixel limit", 20, Lossless(5, 8000, 8000, "", rgb)},
      {"lossless without pixels", 20, Lossless(5, 0, 4, "", rgb)},
      {"lossless data short", 20, Lossless(5, 4, 4, "", rgb.substr(0, 10))},
      {"lossless data not zlib", 20, Bytes({5, 1, 0, 1, 0, 1, 2, 3, 4, 5})},
      {"lossless header cut", 36, Bytes({5, 1, 0})},
      {"unknown lossless format", 20, Lossless(6, 1, 1, "", rgb)},
      {"15-bit with alpha", 36, Lossless(4, 1, 1, "", rgb)},
      {"jpeg frame over the limit", 21, huge},
      {"jpeg cut short", 21, jpeg.substr(0, jpeg.size() / 3)},
      {"not an image", 21, "hello, world"},
      {"alpha offset past the end", 35, Bytes({0xFF, 0xFF, 0, 0}) + jpeg},
      {"jpeg3 header cut", 35, Bytes({1, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedBitmap d = Decode(c.code, c.body);
    EXPECT_FALSE(d.bitmap);
    EXPECT_FALSE(d.error.empty());
  }
}

// Splits a JPEG into tables (quantisation and Huffman segments) and the rest,
// each wrapped the way old movies store them: tables between SOI and EOI, the
// image data starting with a stray EOI and SOI before its own SOI.
void SplitJpeg(const std::string& jpeg, std::string& tables, std::string& image) {
  tables = "\xFF\xD8";
  image = "\xFF\xD9\xFF\xD8\xFF\xD8";
  size_t i = 2;
  while (i + 4 <= jpeg.size()) {
    const auto m = static_cast<uint8_t>(jpeg[i + 1]);
    if (m == 0xDA) break;
    const size_t len = 2 + (static_cast<uint8_t>(jpeg[i + 2]) << 8 | static_cast<uint8_t>(jpeg[i + 3]));
    (m == 0xDB || m == 0xC4 ? tables : image) += jpeg.substr(i, len);
    i += len;
  }
  tables += "\xFF\xD9";
  image += jpeg.substr(i);
}

TEST(BitmapDecode, JpegTagsAndSharedTables) {
  const std::string jpeg = Jpeg(16, 8);
  const DecodedBitmap whole = Decode(21, Bytes({0xFF, 0xD9, 0xFF, 0xD8}) + jpeg);
  ASSERT_TRUE(whole.bitmap) << whole.error;
  ASSERT_EQ(whole.bitmap->width, 16);
  ASSERT_EQ(whole.bitmap->height, 8);
  const uint32_t left = whole.bitmap->pixels[2 * 16 + 2], right = whole.bitmap->pixels[2 * 16 + 13];
  EXPECT_EQ(Ch(left, 24), 255);
  EXPECT_GT(Ch(left, 16), 230);
  EXPECT_LT(Ch(left, 0), 25);
  EXPECT_GT(Ch(right, 0), 230);
  EXPECT_LT(Ch(right, 16), 25);

  std::string tables, image;
  SplitJpeg(jpeg, tables, image);
  ASSERT_EQ(image.find("\xFF\xDB"), std::string::npos);  // the tables really are apart
  const DecodedBitmap shared = Decode(6, image, tables);
  ASSERT_TRUE(shared.bitmap) << shared.error;
  EXPECT_EQ(shared.bitmap->pixels, whole.bitmap->pixels);
}

TEST(BitmapDecode, AlphaPlanesAndPng) {
  const std::string jpeg = Jpeg(16, 8);
  std::string alpha(16 * 8, '\xFF');
  for (int y = 0; y < 8; ++y) alpha[y * 16 + 2] = static_cast<char>(0x80);  // column 2 half transparent
  auto offset = [](size_t n) { return Bytes({static_cast<int>(n & 0xFF), static_cast<int>(n >> 8 & 0xFF), 0, 0}); };
  const DecodedBitmap j3 = Decode(35, offset(jpeg.size()) + jpeg + Zlib(alpha));
  const DecodedBitmap j4 = Decode(90, offset(jpeg.size()) + Bytes({0, 0}) + jpeg + Zlib(alpha));
  const DecodedBitmap damaged = Decode(35, offset(jpeg.size()) + jpeg + "nonsense");
  for (const DecodedBitmap* d : {&j3, &j4}) {
    ASSERT_TRUE(d->bitmap) << d->error;
    const uint32_t half = d->bitmap->pixels[3 * 16 + 2], full = d->bitmap->pixels[3 * 16 + 3];
    EXPECT_EQ(Ch(half, 24), 0x80);
    EXPECT_NEAR(Ch(half, 16), Ch(full, 16) / 2, 2);  // premultiplied
    EXPECT_EQ(Ch(full, 24), 255);
  }
  ASSERT_TRUE(damaged.bitmap);  // a damaged plane leaves the image opaque
  EXPECT_EQ(Ch(damaged.bitmap->pixels[3 * 16 + 2], 24), 255);

  // A PNG with its own alpha; the tag's alpha plane does not apply to it.
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 64, 0, 255, 0, 0, 255, 255, 255, 128};
  std::string png;
  stbi_write_png_to_func(Append, &png, 2, 2, 4, rgba, 8);
  const DecodedBitmap p = Decode(35, offset(png.size()) + png + Zlib(std::string(4, '\0')));
  ASSERT_TRUE(p.bitmap) << p.error;
  EXPECT_EQ(p.bitmap->pixels, (std::vector<uint32_t>{0xFFFF0000, 0x40000040, 0x00000000, 0x80808080}));
  EXPECT_EQ(vlm::swf::DecodeImageFile(png).bitmap->pixels, p.bitmap->pixels);
}

}  // namespace
