/*
 * Turns bitmap tag bodies and loaded image files into render bitmaps of premultiplied ARGB pixels.
 * JPEG data first goes through CleanJpeg. DecodeImage then checks the size with BitmapSizeAllowed
 * before stb_image decodes to RGBA, and each pixel is premultiplied. DefineBitsJPEG3/4 may add a
 * zlib alpha plane that is applied after decoding. Lossless tags are inflated to an exact byte
 * count and converted per format. Failures return a null bitmap with a reason instead of throwing.
 */
#include "swf/bitmap_decode.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "swf/movie.h"

// The image decoders of stb_image, JPEG, PNG and GIF only, reading from
// memory. Its own size check is kept below ours so that ours decides.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS (1 << 24)
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace vlm::swf {

namespace {

DecodedBitmap Fail(std::string why) { return {nullptr, std::move(why)}; }

// Scales each colour by alpha/255, rounded to nearest: a=128, r=255 gives (255*128+127)/255 = 128.
// Opaque pixels skip the multiply.
uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

// Already premultiplied data: channels above alpha are brought down to it,
// which is what compositing relies on.
uint32_t ClampToAlpha(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | std::min(r, a) << 16 | std::min(g, a) << 8 | std::min(b, a);
}

std::shared_ptr<render::Bitmap> NewBitmap(int w, int h) {
  auto bmp = std::make_shared<render::Bitmap>();
  bmp->width = w;
  bmp->height = h;
  // The product is taken in size_t so large sides cannot overflow int; pixels start as transparent
  // black.
  bmp->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return bmp;
}

// Inflates zlib data into exactly `size` bytes; false when the stream is
// damaged or ends short.
bool Inflate(const uint8_t* data, size_t n, size_t size, std::vector<uint8_t>& out) {
  out.assign(size, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  // zlib's counter is 32-bit, so longer input is cut to UINT32_MAX bytes.
  z.avail_in = static_cast<uInt>(std::min<size_t>(n, UINT32_MAX));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(size);
  int rc = Z_OK;
  while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_SYNC_FLUSH);
  inflateEnd(&z);
  // Input left after `size` bytes is ignored; only a completely filled buffer counts as success.
  return z.avail_out == 0;
}

bool IsPng(const uint8_t* d, size_t n) { return n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsGif(const uint8_t* d, size_t n) { return n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0); }

// Decodes a JPEG (already cleaned), PNG or GIF with stb_image.
DecodedBitmap DecodeImage(const uint8_t* d, size_t n) {
  if (n == 0) return Fail("no image data");
  // stb_image takes an int length, so larger data is refused rather than cut.
  if (n > INT32_MAX) return Fail("image data too large");
  int w = 0, h = 0, comp = 0;
  // Only the header is read here, so an oversized image is refused before stb allocates its
  // pixels.
  if (!stbi_info_from_memory(d, static_cast<int>(n), &w, &h, &comp)) {
    return Fail(std::string("unreadable image: ") + stbi_failure_reason());
  }
  if (!BitmapSizeAllowed(w, h)) {
    return Fail("image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is over the size limit");
  }
  // Asking for 4 channels makes stb return RGBA whatever the file holds.
  stbi_uc* px = stbi_load_from_memory(d, static_cast<int>(n), &w, &h, &comp, 4);
  if (!px) return Fail(std::string("undecodable image: ") + stbi_failure_reason());
  auto bmp = NewBitmap(w, h);
  const size_t count = bmp->pixels.size();
  for (size_t i = 0; i < count; ++i) {
    const stbi_uc* p = px + i * 4;
    // stb's R,G,B,A bytes are reordered into ARGB while premultiplying.
    bmp->pixels[i] = Premultiplied(p[3], p[0], p[1], p[2]);
  }
  stbi_image_free(px);
  return {bmp, {}};
}

// The JPEG, PNG or GIF of a DefineBitsJPEG2/3/4 tag, with the alpha plane
// of 3 and 4 applied to a JPEG (PNG and GIF carry their own).
DecodedBitmap DecodeJpegTag(const uint8_t* image, size_t n, const uint8_t* alpha, size_t alphaSize) {
  // Anything that is neither PNG nor GIF is taken as JPEG without further checks.
  const bool jpeg = !IsPng(image, n) && !IsGif(image, n);
  DecodedBitmap out;
  if (jpeg) {
    const std::string cleaned = CleanJpeg({}, std::string(reinterpret_cast<const char*>(image), n));
    out = DecodeImage(reinterpret_cast<const uint8_t*>(cleaned.data()), cleaned.size());
  } else {
    out = DecodeImage(image, n);
  }
  // The plane applies only to JPEG data, and only when bytes follow the image.
  if (!out.bitmap || !jpeg || alphaSize == 0) return out;
  std::vector<uint8_t> a;
  if (!Inflate(alpha, alphaSize, out.bitmap->pixels.size(), a)) return out;  // damaged plane: stays opaque
  for (size_t i = 0; i < a.size(); ++i) {
    const uint32_t p = out.bitmap->pixels[i];
    // Decoded JPEG pixels are opaque, so their channels are raw colour and can be premultiplied by
    // the plane's alpha directly.
    out.bitmap->pixels[i] = Premultiplied(a[i], (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  return out;
}

DecodedBitmap DecodeLossless(bool withAlpha, const uint8_t* body, size_t size) {
  // Five header bytes: format, then little-endian 16-bit width and height.
  if (size < 5) return Fail("lossless bitmap header is truncated");
  const int format = body[0];
  const int w = body[1] | body[2] << 8, h = body[3] | body[4] << 8;
  if (w == 0 || h == 0) return Fail("lossless bitmap has no pixels");
  if (!BitmapSizeAllowed(w, h)) {
    return Fail("bitmap of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is over the size limit");
  }
  size_t pos = 5;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto bmp = NewBitmap(w, h);
  std::vector<uint8_t> data;
  switch (format) {
    case 3: {  // palette: colours, then one index a pixel, rows padded to 4 bytes
      if (size < 6) return Fail("lossless bitmap header is truncated");
      // The stored byte is the table size minus one: 0 means one colour, 255 means 256.
      const size_t colors = static_cast<size_t>(body[5]) + 1;
      pos = 6;
      const size_t entry = withAlpha ? 4 : 3;
      // Rounds the row width up to a multiple of 4: w=5 gives stride 8.
      const size_t stride = (static_cast<size_t>(w) + 3) & ~size_t{3};
      // The inflated block is the colour table followed by h padded rows, and it must be filled
      // completely.
      if (!Inflate(body + pos, size - pos, colors * entry + stride * h, data)) {
        return Fail("lossless bitmap data is damaged or short");
      }
      std::vector<uint32_t> palette(256, 0);  // indices past the table are transparent
      for (size_t i = 0; i < colors; ++i) {
        const uint8_t* c = &data[i * entry];
        // Alpha entries are RGBA that is already premultiplied, so they are only clamped. RGB
        // entries become opaque.
        palette[i] = withAlpha ? ClampToAlpha(c[3], c[0], c[1], c[2]) : Premultiplied(255, c[0], c[1], c[2]);
      }
      const uint8_t* idx = data.data() + colors * entry;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) bmp->pixels[static_cast<size_t>(y) * w + x] = palette[idx[y * stride + x]];
      }
      break;
    }
    case 4: {  // 15-bit: big-endian 0RRRRRGGGGGBBBBB, rows padded to 4 bytes
      if (withAlpha) return Fail("15-bit pixels cannot carry alpha");
      // Two bytes a pixel, then padding: w=3 gives 6 bytes, rounded up to 8.
      const size_t stride = (static_cast<size_t>(w) * 2 + 3) & ~size_t{3};
      if (!Inflate(body + pos, size - pos, stride * h, data)) return Fail("lossless bitmap data is damaged or short");
      // Widens 5 bits to 8 by repeating the top bits: 31 becomes 255, 16 becomes 132.
      auto expand = [](uint32_t v) { return v << 3 | v >> 2; };
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint32_t v = data[y * stride + x * 2] << 8 | data[y * stride + x * 2 + 1];
          bmp->pixels[static_cast<size_t>(y) * w + x] =
              Premultiplied(255, expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
        }
      }
      break;
    }
    case 5: {  // 24-bit (a pad byte first) or premultiplied 32-bit ARGB
      // Both variants have four bytes a pixel and no row padding, in A,R,G,B order. Without alpha,
      // the first byte is ignored.
      if (!Inflate(body + pos, size - pos, pixels * 4, data)) return Fail("lossless bitmap data is damaged or short");
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &data[i * 4];
        bmp->pixels[i] = withAlpha ? ClampToAlpha(p[0], p[1], p[2], p[3]) : Premultiplied(255, p[1], p[2], p[3]);
      }
      break;
    }
    default:
      return Fail("unknown lossless bitmap format " + std::to_string(format));
  }
  return {bmp, {}};
}

}  // namespace

bool BitmapSizeAllowed(int64_t width, int64_t height) {
  // All three bounds must hold: 8191x8191 passes the side checks but is 67,092,481 pixels, over
  // the pixel limit.
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         width * height <= kMaxBitmapPixels;
}

std::string CleanJpeg(const std::string& tables, const std::string& data) {
  // The tables go first, so their segments precede the image's own.
  const std::string in = tables + data;
  const auto* b = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  // Exactly one start-of-image marker begins the output, since those in the input are dropped.
  std::string out = "\xFF\xD8";
  size_t i = 0;
  while (i + 1 < n) {
    if (b[i] != 0xFF) break;  // not a marker: leave the rest to the decoder
    const uint8_t m = b[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (m == 0xD8 || m == 0xD9) {  // start/end of image before the frame: dropped
      i += 2;
      continue;
    }
    // These markers have no length field, so only their two bytes are copied.
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) {
      out.append(in, i, 2);
      i += 2;
      continue;
    }
    if (i + 3 >= n) break;
    // The length counts itself but not the marker: a length of 16 spans 18 bytes from the marker.
    const size_t segment = 2 + (static_cast<size_t>(b[i + 2]) << 8 | b[i + 3]);
    // The scan header is not copied here; the append after the loop copies it and all that
    // follows.
    if (m == 0xDA) break;  // start of scan: the entropy-coded data follows as it is
    // A segment running past the end is copied only up to the end, and i then passes n, ending the
    // loop.
    out.append(in, i, std::min(segment, n - i));
    i += segment;
  }
  if (i < n) out.append(in, i, std::string::npos);
  return out;
}

DecodedBitmap DecodeImageFile(const std::string& bytes) {
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  // PNG and GIF go straight to stb; everything else is cleaned as JPEG with no tables.
  if (IsPng(d, bytes.size()) || IsGif(d, bytes.size())) return DecodeImage(d, bytes.size());
  const std::string cleaned = CleanJpeg({}, bytes);
  return DecodeImage(reinterpret_cast<const uint8_t*>(cleaned.data()), cleaned.size());
}

DecodedBitmap DecodeBitmapTag(int tagCode, const uint8_t* body, size_t size, const std::string& jpegTables) {
  auto u32 = [&](size_t at) {
    return static_cast<size_t>(body[at]) | static_cast<size_t>(body[at + 1]) << 8 |
           static_cast<size_t>(body[at + 2]) << 16 | static_cast<size_t>(body[at + 3]) << 24;
  };
  switch (tagCode) {
    // DefineBits holds only the image; the movie's JPEGTables are joined in front of it.
    case kDefineBits: {
      const std::string cleaned = CleanJpeg(jpegTables, std::string(reinterpret_cast<const char*>(body), size));
      return DecodeImage(reinterpret_cast<const uint8_t*>(cleaned.data()), cleaned.size());
    }
    case kDefineBitsJpeg2:
      return DecodeJpegTag(body, size, nullptr, 0);
    case kDefineBitsJpeg3:
    case kDefineBitsJpeg4: {
      // Both tags begin with the 32-bit image length; DefineBitsJPEG4 has two more bytes before
      // the image.
      const size_t head = tagCode == kDefineBitsJpeg3 ? 4 : 6;
      if (size < head) return Fail("bitmap header is truncated");
      const size_t imageSize = u32(0);
      // Comparing against size - head cannot overflow. The bytes after the image form the alpha
      // plane, which may be empty.
      if (imageSize > size - head) return Fail("image data runs past the end of its tag");
      const uint8_t* image = body + head;
      return DecodeJpegTag(image, imageSize, image + imageSize, size - head - imageSize);
    }
    case kDefineBitsLossless:
    case kDefineBitsLossless2:
      // Lossless2 carries alpha; Lossless is opaque.
      return DecodeLossless(tagCode == kDefineBitsLossless2, body, size);
    default:
      return Fail("not a bitmap tag");
  }
}

}  // namespace vlm::swf
