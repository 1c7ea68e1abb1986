#pragma once
// Writers for the primitive SWF data types: little-endian integers, strings,
// colours, bit fields and the records built from bit fields (RECT, MATRIX),
// and tag headers. Everything here works on already-validated values: a value
// that does not fit its field throws std::out_of_range, which the assembler
// reports against the source line that asked for it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace swfasm {

using Bytes = std::vector<uint8_t>;

// Bits needed to hold v as a two's-complement signed field (SB/FB). Zero needs
// no bits at all, which is what a RECT of all zeros uses.
int SignedBits(int64_t v);
// Bits needed to hold v as an unsigned field (UB). Zero needs none.
int UnsignedBits(uint64_t v);

// Fields packed most significant bit first, as all SWF bit-field records are.
class BitWriter {
 public:
  void WriteUB(uint32_t value, int bits);
  void WriteSB(int32_t value, int bits);
  // 16.16 fixed point; stored exactly like a signed field.
  void WriteFB(int32_t value, int bits) { WriteSB(value, bits); }
  // Pads with zero bits to the next byte boundary.
  void Align();
  size_t BitCount() const { return bitCount_; }
  // The bytes written so far, padded to a byte boundary.
  const Bytes& Finish();

 private:
  Bytes bytes_;
  size_t bitCount_ = 0;
};

struct Rect {
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A placement matrix. Scale and skew terms are 16.16 fixed point; translation
// is in twips. A term group is written only when its flag is set.
struct Matrix {
  bool hasScale = false;
  int32_t scaleX = 0x10000, scaleY = 0x10000;
  bool hasRotate = false;
  int32_t rotateSkew0 = 0, rotateSkew1 = 0;
  int32_t translateX = 0, translateY = 0;
};

// A colour transform with alpha (CXFORMWITHALPHA). Multipliers are 8.8 fixed
// point (256 leaves a channel as it is), added terms plain integers; channels
// in the order red, green, blue, alpha. A term group is written only when its
// flag is set.
struct ColourTransform {
  bool hasMult = false;
  int32_t mult[4] = {256, 256, 256, 256};
  bool hasAdd = false;
  int32_t add[4] = {0, 0, 0, 0};
};

// Byte-level output. Bit-field records are built in a BitWriter and appended
// whole, so every record starts on a byte boundary as the format requires.
class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Append(BitWriter& bits) { Append(bits.Finish()); }
  // A STRING: the bytes followed by a terminating zero. The text must not
  // contain a zero byte itself.
  void String(std::string_view s);
  void Rgb(const Rgba& c);
  void RgbaColour(const Rgba& c);
  void RectRecord(const Rect& r);
  void MatrixRecord(const Matrix& m);
  void ColourTransformRecord(const ColourTransform& c);
  // Overwrites a UI16 already written at `offset` (a size or offset field
  // whose value is known only after what follows it).
  void PatchU8(size_t offset, uint8_t v);
  void PatchU16(size_t offset, uint16_t v);
  // Tag header: the short form (one UI16 of code << 6 | length) when the
  // length is below 63 and the long form is not forced, else the long form
  // (length field 63 followed by a UI32 length).
  void TagHeader(uint16_t code, size_t length, bool forceLong = false);

  const Bytes& Data() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }
  size_t Size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// Largest tag code a header can carry (10 bits).
constexpr uint16_t kMaxTagCode = 0x3FF;

}  // namespace swfasm
