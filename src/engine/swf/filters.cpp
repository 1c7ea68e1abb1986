#include "swf/filters.h"

#include <string>

#include "swf/stream.h"

namespace vlm::swf {

namespace {

// The flags byte of shadows and glows: inner, knockout, composite source,
// then the pass count.
void ReadShadowFlags(Stream& s, Filter& f) {
  const uint8_t b = s.U8();
  f.inner = b & 0x80;
  f.knockout = b & 0x40;
  f.hideObject = !(b & 0x20);  // composite source clear: the object itself is not drawn
  f.passes = b & 0x1F;
}

}  // namespace

std::vector<Filter> ReadFilters(Stream& s) {
  std::vector<Filter> out;
  const int count = s.U8();
  for (int i = 0; i < count; ++i) {
    Filter f;
    const int id = s.U8();
    switch (id) {
      case 0: {  // drop shadow
        f.kind = Filter::Kind::DropShadow;
        f.color = s.ReadRgba();
        f.blurX = s.Fixed16();
        f.blurY = s.Fixed16();
        f.angle = s.Fixed16();
        f.distance = s.Fixed16();
        f.strength = s.Fixed8();
        ReadShadowFlags(s, f);
        out.push_back(f);
        break;
      }
      case 1:  // blur
        f.blurX = s.Fixed16();
        f.blurY = s.Fixed16();
        f.passes = s.U8() >> 3;
        out.push_back(f);
        break;
      case 2: {  // glow
        f.kind = Filter::Kind::Glow;
        f.color = s.ReadRgba();
        f.blurX = s.Fixed16();
        f.blurY = s.Fixed16();
        f.strength = s.Fixed8();
        ReadShadowFlags(s, f);
        f.hideObject = false;  // glows always draw the object
        out.push_back(f);
        break;
      }
      case 3: s.Skip(27); break;  // bevel
      case 4:                     // gradient glow
      case 7: {                   // gradient bevel
        const int n = s.U8();
        s.Skip(static_cast<size_t>(n) * 5 + 19);
        break;
      }
      case 5: {  // convolution
        const int x = s.U8();
        const int y = s.U8();
        s.Skip(8 + static_cast<size_t>(x) * y * 4 + 5);
        break;
      }
      case 6:  // colour matrix
        f.kind = Filter::Kind::ColorMatrix;
        for (float& v : f.matrix) v = s.F32();
        out.push_back(f);
        break;
      default:
        throw SwfError("unknown filter type " + std::to_string(id));
    }
  }
  return out;
}

}  // namespace vlm::swf
