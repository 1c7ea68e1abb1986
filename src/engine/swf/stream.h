#pragma once
// Reading SWF primitives from a byte range. Every read is bounds-checked: past
// the end a read throws SwfError naming what was being read and where, so a
// truncated or corrupt movie can never make the engine read out of bounds.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "geom.h"

namespace vlm::swf {

class SwfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using geom::ColorTransform;
using geom::Matrix;
using geom::Rect;
using geom::Rgba;

class Stream {
 public:
  Stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  Stream(const std::string& bytes)  // NOLINT: a view of bytes owned elsewhere
      : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  const uint8_t* Data() const { return data_; }
  void Seek(size_t pos);
  void Skip(size_t n);

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t S16() { return static_cast<int16_t>(U16()); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  float F32();
  double F64();          // AVM1's byte order: the two 32-bit halves swapped
  double Fixed8();       // 8.8 fixed point
  double Fixed16();      // 16.16 fixed point
  uint32_t EncodedU32();
  std::string CString();  // up to and excluding a NUL; the NUL is consumed
  void SkipCString();     // steps over a string and its NUL
  std::string Bytes(size_t n);
  // A view of the next n bytes, consumed.
  Stream Sub(size_t n);

  // Bit fields, most significant bit first. Byte reads realign first.
  void Align() { bitCount_ = 0; }
  uint32_t UB(int n);
  int32_t SB(int n);
  double FB(int n);  // signed 16.16 fixed point in n bits

  Rect ReadRect();
  Matrix ReadMatrix();  // in twips
  ColorTransform ReadCxform(bool withAlpha);
  Rgba ReadRgb();
  Rgba ReadRgba();

  [[noreturn]] void Fail(const char* what) const;

 private:
  void Need(size_t n, const char* what) const {
    if (n > size_ - pos_) Fail(what);
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint8_t bitBuf_ = 0;
  int bitCount_ = 0;
};

}  // namespace vlm::swf
