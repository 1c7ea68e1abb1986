#include "swf_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace swfasm {

int SignedBits(int64_t v) {
  if (v == 0) return 0;
  // A negative value needs as many bits as its complement plus the sign bit.
  uint64_t magnitude = v < 0 ? static_cast<uint64_t>(~v) : static_cast<uint64_t>(v);
  return UnsignedBits(magnitude) + 1;
}

int UnsignedBits(uint64_t v) {
  int bits = 0;
  while (v != 0) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

void BitWriter::WriteUB(uint32_t value, int bits) {
  if (bits < 0 || bits > 32 || (bits < 32 && (static_cast<uint64_t>(value) >> bits) != 0))
    throw std::out_of_range("value " + std::to_string(value) + " does not fit in " +
                            std::to_string(bits) + " unsigned bits");
  for (int i = bits - 1; i >= 0; --i) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
    ++bitCount_;
  }
}

void BitWriter::WriteSB(int32_t value, int bits) {
  if (bits < 0 || bits > 32 || SignedBits(value) > bits)
    throw std::out_of_range("value " + std::to_string(value) + " does not fit in " +
                            std::to_string(bits) + " signed bits");
  uint32_t raw = static_cast<uint32_t>(value);
  if (bits < 32) raw &= (1u << bits) - 1;
  WriteUB(raw, bits);
}

void BitWriter::Align() { bitCount_ = (bitCount_ + 7) / 8 * 8; }

const Bytes& BitWriter::Finish() {
  Align();
  return bytes_;
}

void ByteWriter::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::String(std::string_view s) {
  if (s.find('\0') != std::string_view::npos)
    throw std::out_of_range("a string field cannot contain a zero byte");
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  bytes_.push_back(0);
}

void ByteWriter::Rgb(const Rgba& c) {
  U8(c.r);
  U8(c.g);
  U8(c.b);
}

void ByteWriter::RgbaColour(const Rgba& c) {
  Rgb(c);
  U8(c.a);
}

void ByteWriter::RectRecord(const Rect& r) {
  int bits = std::max({SignedBits(r.xMin), SignedBits(r.xMax), SignedBits(r.yMin),
                       SignedBits(r.yMax)});
  if (bits > 31) throw std::out_of_range("rectangle coordinate needs more than 31 bits");
  BitWriter w;
  w.WriteUB(static_cast<uint32_t>(bits), 5);
  w.WriteSB(r.xMin, bits);
  w.WriteSB(r.xMax, bits);
  w.WriteSB(r.yMin, bits);
  w.WriteSB(r.yMax, bits);
  Append(w);
}

void ByteWriter::MatrixRecord(const Matrix& m) {
  BitWriter w;
  auto pair = [&w](int32_t a, int32_t b, bool fixed) {
    int bits = std::max(SignedBits(a), SignedBits(b));
    if (bits > 31) throw std::out_of_range("matrix term needs more than 31 bits");
    w.WriteUB(static_cast<uint32_t>(bits), 5);
    if (fixed) {
      w.WriteFB(a, bits);
      w.WriteFB(b, bits);
    } else {
      w.WriteSB(a, bits);
      w.WriteSB(b, bits);
    }
  };
  w.WriteUB(m.hasScale ? 1 : 0, 1);
  if (m.hasScale) pair(m.scaleX, m.scaleY, true);
  w.WriteUB(m.hasRotate ? 1 : 0, 1);
  if (m.hasRotate) pair(m.rotateSkew0, m.rotateSkew1, true);
  pair(m.translateX, m.translateY, false);
  Append(w);
}

void ByteWriter::ColourTransformRecord(const ColourTransform& c) {
  int bits = 0;
  for (int i = 0; i < 4; ++i) {
    if (c.hasMult) bits = std::max(bits, SignedBits(c.mult[i]));
    if (c.hasAdd) bits = std::max(bits, SignedBits(c.add[i]));
  }
  if (bits > 15) throw std::out_of_range("colour transform term needs more than 15 bits");
  BitWriter w;
  w.WriteUB(c.hasAdd ? 1 : 0, 1);
  w.WriteUB(c.hasMult ? 1 : 0, 1);
  w.WriteUB(static_cast<uint32_t>(bits), 4);
  if (c.hasMult)
    for (int32_t v : c.mult) w.WriteSB(v, bits);
  if (c.hasAdd)
    for (int32_t v : c.add) w.WriteSB(v, bits);
  Append(w);
}

void ByteWriter::PatchU8(size_t offset, uint8_t v) {
  if (offset >= bytes_.size()) throw std::logic_error("PatchU8 past the end of the output");
  bytes_[offset] = v;
}

void ByteWriter::PatchU16(size_t offset, uint16_t v) {
  if (offset + 2 > bytes_.size()) throw std::logic_error("PatchU16 past the end of the output");
  bytes_[offset] = static_cast<uint8_t>(v);
  bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void ByteWriter::TagHeader(uint16_t code, size_t length, bool forceLong) {
  if (code > kMaxTagCode) throw std::out_of_range("tag code " + std::to_string(code) + " is above 1023");
  if (length > 0xFFFFFFFFu) throw std::out_of_range("tag body longer than 4 GiB");
  if (length < 0x3F && !forceLong) {
    U16(static_cast<uint16_t>(code << 6 | length));
  } else {
    U16(static_cast<uint16_t>(code << 6 | 0x3F));
    U32(static_cast<uint32_t>(length));
  }
}

}  // namespace swfasm
