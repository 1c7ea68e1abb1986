#include "shape.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace swfasm {
namespace {

// A style count is one byte; DefineShape2 and later may extend it to a UI16
// after a 0xFF marker.
void WriteStyleCount(ByteWriter& w, size_t count, int version) {
  if (count < 0xFF) {
    w.U8(static_cast<uint8_t>(count));
  } else if (version >= 2 && count <= 0xFFFF) {
    w.U8(0xFF);
    w.U16(static_cast<uint16_t>(count));
  } else {
    throw std::out_of_range("too many styles (" + std::to_string(count) + ") for DefineShape" +
                            (version > 1 ? std::to_string(version) : ""));
  }
}

void WriteColour(ByteWriter& w, const Rgba& c, int version) {
  if (version >= 3)
    w.RgbaColour(c);
  else
    w.Rgb(c);
}

void WriteStyleChange(BitWriter& bits, const StyleChange& s, int fillBits, int lineBits) {
  // With every flag clear the record would read as the end of the shape.
  if (!s.moveTo && !s.fill0 && !s.fill1 && !s.line)
    throw std::logic_error("style change record changes nothing");
  bits.WriteUB(0, 1);  // non-edge record
  bits.WriteUB(0, 1);  // no new styles
  bits.WriteUB(s.line ? 1 : 0, 1);
  bits.WriteUB(s.fill1 ? 1 : 0, 1);
  bits.WriteUB(s.fill0 ? 1 : 0, 1);
  bits.WriteUB(s.moveTo ? 1 : 0, 1);
  if (s.moveTo) {
    int moveBits = std::max(SignedBits(s.moveTo->first), SignedBits(s.moveTo->second));
    bits.WriteUB(static_cast<uint32_t>(moveBits), 5);
    bits.WriteSB(s.moveTo->first, moveBits);
    bits.WriteSB(s.moveTo->second, moveBits);
  }
  if (s.fill0) bits.WriteUB(*s.fill0, fillBits);
  if (s.fill1) bits.WriteUB(*s.fill1, fillBits);
  if (s.line) bits.WriteUB(*s.line, lineBits);
}

void WriteStraightEdge(BitWriter& bits, const StraightEdge& e) {
  bool general = e.dx != 0 && e.dy != 0;
  // The field width is stored minus 2 in four bits, so edges use 2..17 bits.
  int n = std::max({2, SignedBits(e.dx), SignedBits(e.dy)});
  if (n > 17) throw std::out_of_range("edge longer than 65535 twips");
  bits.WriteUB(1, 1);  // edge record
  bits.WriteUB(1, 1);  // straight
  bits.WriteUB(static_cast<uint32_t>(n - 2), 4);
  bits.WriteUB(general ? 1 : 0, 1);
  if (general) {
    bits.WriteSB(e.dx, n);
    bits.WriteSB(e.dy, n);
    return;
  }
  bool vertical = e.dx == 0;
  bits.WriteUB(vertical ? 1 : 0, 1);
  bits.WriteSB(vertical ? e.dy : e.dx, n);
}

}  // namespace

uint16_t ShapeTagCode(int version) {
  switch (version) {
    case 1: return 2;
    case 2: return 22;
    case 3: return 32;
  }
  throw std::out_of_range("no DefineShape version " + std::to_string(version));
}

void AddRectangle(ShapeDefinition& shape, int32_t x, int32_t y, int32_t width, int32_t height,
                  std::optional<uint32_t> fill1, std::optional<uint32_t> line) {
  ShapeRecord move{ShapeRecord::Kind::StyleChange, {}, {}};
  move.style.moveTo = std::make_pair(x, y);
  move.style.fill1 = fill1;
  move.style.line = line;
  shape.records.push_back(move);
  const StraightEdge edges[] = {{width, 0}, {0, height}, {-width, 0}, {0, -height}};
  for (const StraightEdge& e : edges)
    shape.records.push_back(ShapeRecord{ShapeRecord::Kind::StraightEdge, {}, e});
}

Bytes EncodeShape(const ShapeDefinition& shape) {
  ShapeTagCode(shape.version);  // rejects an unknown version
  ByteWriter w;
  w.U16(shape.id);
  w.RectRecord(shape.bounds);
  WriteStyleCount(w, shape.fills.size(), shape.version);
  for (const FillStyle& f : shape.fills) {
    w.U8(0x00);  // solid fill
    WriteColour(w, f.colour, shape.version);
  }
  WriteStyleCount(w, shape.lines.size(), shape.version);
  for (const LineStyle& l : shape.lines) {
    w.U16(l.width);
    WriteColour(w, l.colour, shape.version);
  }
  int fillBits = UnsignedBits(shape.fills.size());
  int lineBits = UnsignedBits(shape.lines.size());
  if (fillBits > 15 || lineBits > 15) throw std::out_of_range("too many styles");
  BitWriter bits;
  bits.WriteUB(static_cast<uint32_t>(fillBits), 4);
  bits.WriteUB(static_cast<uint32_t>(lineBits), 4);
  for (const ShapeRecord& r : shape.records) {
    if (r.kind == ShapeRecord::Kind::StyleChange)
      WriteStyleChange(bits, r.style, fillBits, lineBits);
    else
      WriteStraightEdge(bits, r.edge);
  }
  bits.WriteUB(0, 6);  // end of shape
  w.Append(bits);
  return w.Take();
}

}  // namespace swfasm
