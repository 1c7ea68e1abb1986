/*
 * Reads little-endian integers, floats, strings and most-significant-bit-first bit fields from a
 * borrowed byte range; Fail throws SwfError before any read would pass the end. Each byte-level
 * read calls Align first, which drops the unread bits of a partly read byte, so a byte read after
 * a bit-field run starts on the next whole byte. Rectangles, matrices and colour transforms are
 * built from UB and SB and align before and after. Sub returns a nested Stream over the same
 * memory, so that memory must outlive it.
 */
#include "swf/stream.h"

#include <cstring>

namespace vlm::swf {

void Stream::Fail(const char* what) const {
  throw SwfError(std::string("unexpected end of data reading ") + what + " at offset " + std::to_string(pos_) +
                 " of " + std::to_string(size_));
}

void Stream::Seek(size_t pos) {
  // A seek to exactly size_ is allowed and leaves the stream at its end; any pending bits are
  // dropped.
  if (pos > size_) Fail("a seek target");
  pos_ = pos;
  bitCount_ = 0;
}

void Stream::Skip(size_t n) {
  Align();
  Need(n, "skipped bytes");
  pos_ += n;
}

uint8_t Stream::U8() {
  Align();
  Need(1, "a byte");
  return data_[pos_++];
}

uint16_t Stream::U16() {
  Align();
  Need(2, "a 16-bit value");
  // The low byte comes first: bytes 0x34 0x12 give 0x1234.
  uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t Stream::U32() {
  Align();
  Need(4, "a 32-bit value");
  uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
               (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

float Stream::F32() {
  uint32_t bits = U32();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

double Stream::F64() {
  // Doubles in actions are stored as two little-endian 32-bit words, high
  // word first.
  uint64_t hi = U32();
  uint64_t lo = U32();
  uint64_t bits = (hi << 32) | lo;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

double Stream::Fixed8() { return S16() / 256.0; }

double Stream::Fixed16() { return S32() / 65536.0; }

// Takes seven bits per byte, lowest group first, while the top bit is set, for at most five bytes:
// 0x96 0x01 gives 0x16 | 1 << 7 = 150. Bits of a fifth byte that would fall past bit 31 are lost.
uint32_t Stream::EncodedU32() {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    uint8_t b = U8();
    v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return v;
}

std::string Stream::CString() {
  Align();
  // The NUL must lie inside the range; a string that runs to the end throws instead of reading
  // past it.
  const void* end = std::memchr(data_ + pos_, 0, size_ - pos_);
  if (!end) Fail("a string");
  size_t len = static_cast<const uint8_t*>(end) - (data_ + pos_);
  std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
  pos_ += len + 1;
  return s;
}

void Stream::SkipCString() {
  Align();
  const void* end = std::memchr(data_ + pos_, 0, size_ - pos_);
  if (!end) Fail("a string");
  pos_ = static_cast<size_t>(static_cast<const uint8_t*>(end) - data_) + 1;
}

std::string Stream::Bytes(size_t n) {
  Align();
  Need(n, "a block of bytes");
  std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return s;
}

Stream Stream::Sub(size_t n) {
  Align();
  Need(n, "a nested block");
  // The nested stream points into this stream's bytes without copying them, and starts with its
  // own position and bit state.
  Stream s(data_ + pos_, n);
  pos_ += n;
  return s;
}

// Loads one byte at a time and takes its bits from high to low: from 0xB4 (10110100), UB(2) gives
// 2 and a following UB(4) gives 13.
uint32_t Stream::UB(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (bitCount_ == 0) {
      Need(1, "a bit field");
      bitBuf_ = data_[pos_++];
      bitCount_ = 8;
    }
    --bitCount_;
    v = (v << 1) | ((bitBuf_ >> bitCount_) & 1u);
  }
  return v;
}

int32_t Stream::SB(int n) {
  // A width of 0 gives 0 without reading anything, which also keeps 1u << (n - 1) from shifting by
  // a negative amount.
  if (n == 0) return 0;
  uint32_t v = UB(n);
  // For n = 4 and bits 1110, v is 14 and the sign bit is set, so the high bits are filled and the
  // result is -2.
  if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;  // sign-extend
  return static_cast<int32_t>(v);
}

double Stream::FB(int n) { return SB(n) / 65536.0; }

Rect Stream::ReadRect() {
  Align();
  // One 5-bit width is used for all four coordinates, which are stored in the order xmin, xmax,
  // ymin, ymax.
  int n = static_cast<int>(UB(5));
  Rect r;
  r.xmin = SB(n);
  r.xmax = SB(n);
  r.ymin = SB(n);
  r.ymax = SB(n);
  Align();
  return r;
}

Matrix Stream::ReadMatrix() {
  Align();
  Matrix m;
  // The scale terms and the rotate/skew terms each sit behind a flag bit and keep Matrix's
  // defaults when absent; the translation is always stored.
  if (UB(1)) {
    int n = static_cast<int>(UB(5));
    m.a = FB(n);
    m.d = FB(n);
  }
  if (UB(1)) {
    int n = static_cast<int>(UB(5));
    m.b = FB(n);
    m.c = FB(n);
  }
  int n = static_cast<int>(UB(5));
  m.tx = SB(n);
  m.ty = SB(n);
  Align();
  return m;
}

ColorTransform Stream::ReadCxform(bool withAlpha) {
  Align();
  ColorTransform cx;
  // The add flag is stored before the multiply flag, but the multiply terms are read first.
  // Multipliers are 8.8 values, so 256 means 1.
  bool hasAdd = UB(1);
  bool hasMul = UB(1);
  int n = static_cast<int>(UB(4));
  if (hasMul) {
    cx.rMul = SB(n) / 256.0;
    cx.gMul = SB(n) / 256.0;
    cx.bMul = SB(n) / 256.0;
    if (withAlpha) cx.aMul = SB(n) / 256.0;
  }
  if (hasAdd) {
    cx.rAdd = SB(n);
    cx.gAdd = SB(n);
    cx.bAdd = SB(n);
    if (withAlpha) cx.aAdd = SB(n);
  }
  Align();
  return cx;
}

Rgba Stream::ReadRgb() {
  Rgba c;
  c.r = U8();
  c.g = U8();
  c.b = U8();
  c.a = 255;
  return c;
}

Rgba Stream::ReadRgba() {
  Rgba c;
  c.r = U8();
  c.g = U8();
  c.b = U8();
  c.a = U8();
  return c;
}

}  // namespace vlm::swf
