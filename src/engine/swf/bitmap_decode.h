#pragma once
// Bitmap characters decoded into premultiplied pixels: the JPEG tags (with
// the movie's shared JPEG tables, PNG and GIF data where later versions
// allow them, and separate alpha planes) and the zlib-compressed lossless
// tags (palette, 15-bit and 24/32-bit pixels). Image files loaded at run
// time go through the same decoders.
//
// Decoding never throws: damaged or hostile data gives no bitmap and a
// reason, so that the character still exists and draws nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "render/types.h"

namespace vlm::swf {

// Largest bitmap the decoders make: 8191 pixels on a side and 16,777,215
// pixels in all, the most the original player creates. A shared engine limits
// header does not exist yet, so the figures live here.
constexpr int kMaxBitmapSide = 8191;
constexpr int64_t kMaxBitmapPixels = 16777215;

struct DecodedBitmap {
  std::shared_ptr<render::Bitmap> bitmap;  // null when the data could not be decoded
  std::string error;                       // why, when bitmap is null
};

// True when a bitmap of this size may be created.
bool BitmapSizeAllowed(int64_t width, int64_t height);

// The body of a bitmap definition tag after its character id. `jpegTables`
// is the movie's JPEGTables data (DefineBits only; may be empty).
DecodedBitmap DecodeBitmapTag(int tagCode, const uint8_t* body, size_t size, const std::string& jpegTables);

// A JPEG, PNG or GIF file (the first frame of a GIF).
DecodedBitmap DecodeImageFile(const std::string& bytes);

// The JPEG stream a decoder accepts from a movie's pieces: the tables and
// the image data joined, with the stray end-of-image/start-of-image markers
// old movies put before the first frame header removed.
std::string CleanJpeg(const std::string& tables, const std::string& data);

}  // namespace vlm::swf
