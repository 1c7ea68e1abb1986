// Font and static text tags.
#include "swf/font.h"

#include <algorithm>

#include "swf/text.h"

namespace vlm::swf {

namespace {

// A glyph is a shape without style tables whose outline fills with style 1.
// Reading it as a DefineShape with one solid fill in front keeps a single
// decoder for edges: an empty bounds rectangle (one byte), one fill (type,
// RGB), no lines, then the glyph's own bits.
std::shared_ptr<const Shape> ParseGlyph(const uint8_t* data, size_t size) {
  std::string bytes = {'\0', '\1', '\0', '\0', '\0', '\0', '\0'};
  bytes.append(reinterpret_cast<const char*>(data), size);
  // A glyph may be cut short by the next one's offset: an end record
  // after it stops the reader at the edges it has.
  bytes.append(2, '\0');
  Stream s(bytes);
  return ParseShape(2, s, 0);
}

std::string FontName(int version, std::string raw) {
  // Names are stored with a trailing NUL by most tools.
  auto nul = raw.find('\0');
  if (nul != std::string::npos) raw.resize(nul);
  return MovieTextToUtf8(version, raw);
}

}  // namespace

void FontDef::BuildLookup() {
  lookup.clear();
  for (size_t i = 0; i < codes.size() && i < glyphs.size(); ++i) lookup.emplace(codes[i], static_cast<int>(i));
}

int FontDef::GlyphFor(char32_t ch) const {
  auto it = lookup.find(ch);
  return it == lookup.end() ? -1 : it->second;
}

double FontDef::Advance(int glyph) const {
  if (glyph < 0) return 0;
  if (hasLayout && static_cast<size_t>(glyph) < advances.size()) return advances[glyph];
  if (static_cast<size_t>(glyph) < glyphs.size() && glyphs[glyph] && glyphs[glyph]->hasEdges)
    return glyphs[glyph]->extent.xmax;
  return 0;
}

double FontDef::Kerning(char32_t a, char32_t b) const {
  if (kerning.empty() || a > 0xFFFF || b > 0xFFFF) return 0;
  auto it = kerning.find({static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
  return it == kerning.end() ? 0 : it->second;
}

std::shared_ptr<FontDef> ParseFont(int tagCode, Stream& s, int version) {
  auto font = std::make_shared<FontDef>();
  font->tagCode = tagCode;
  font->id = s.U16();
  if (tagCode == 10) {
    // DefineFont: an offset table whose first entry tells its own length.
    const size_t base = s.Pos();
    if (s.AtEnd()) return font;
    const size_t first = s.U16();
    const size_t count = first / 2;
    std::vector<size_t> offsets{first};
    for (size_t i = 1; i < count; ++i) offsets.push_back(s.U16());
    const size_t end = s.Size() - base;
    for (size_t i = 0; i < count; ++i) {
      size_t from = offsets[i], to = i + 1 < count ? offsets[i + 1] : end;
      if (from > end || to > end || to < from) throw SwfError("DefineFont: glyph offset out of range");
      font->glyphs.push_back(ParseGlyph(s.Data() + base + from, to - from));
    }
    s.Seek(s.Size());
    return font;
  }
  const uint8_t flags = s.U8();
  font->hasLayout = flags & 0x80;
  font->smallText = flags & 0x20;
  const bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
  font->italic = flags & 0x02;
  font->bold = flags & 0x01;
  s.U8();  // language
  font->name = FontName(version, s.Bytes(s.U8()));
  if (tagCode == 75) font->emSquare = 20480;
  const size_t count = s.U16();
  const size_t base = s.Pos();
  std::vector<size_t> offsets;
  for (size_t i = 0; i < count; ++i) offsets.push_back(wideOffsets ? s.U32() : s.U16());
  size_t codeTable = s.Pos() - base;
  if (count > 0 || !s.AtEnd()) codeTable = wideOffsets ? s.U32() : s.U16();
  const size_t limit = s.Size() - base;
  for (size_t i = 0; i < count; ++i) {
    size_t from = offsets[i], to = i + 1 < count ? offsets[i + 1] : codeTable;
    if (from > limit || to > limit || to < from) throw SwfError("DefineFont2: glyph offset out of range");
    font->glyphs.push_back(ParseGlyph(s.Data() + base + from, to - from));
  }
  if (codeTable > limit) throw SwfError("DefineFont2: code table out of range");
  s.Seek(base + codeTable);
  for (size_t i = 0; i < count; ++i) font->codes.push_back(wideCodes ? s.U16() : s.U8());
  if (font->hasLayout && !s.AtEnd()) {
    font->ascent = s.U16();
    font->descent = s.U16();
    font->leading = s.S16();
    // Advances are unsigned: wide glyphs past 32767 units keep their width.
    for (size_t i = 0; i < count; ++i) font->advances.push_back(s.U16());
    for (size_t i = 0; i < count; ++i) s.ReadRect();
    const size_t kerns = s.U16();
    for (size_t i = 0; i < kerns; ++i) {
      uint16_t a = wideCodes ? s.U16() : s.U8();
      uint16_t b = wideCodes ? s.U16() : s.U8();
      font->kerning[{a, b}] = s.S16();
    }
  }
  font->BuildLookup();
  return font;
}

void ApplyFontInfo(int tagCode, Stream& s, int version, FontDef& font) {
  font.name = FontName(version, s.Bytes(s.U8()));
  const uint8_t flags = s.U8();
  font.smallText = flags & 0x20;
  font.italic = flags & 0x04;
  font.bold = flags & 0x02;
  const bool wideCodes = flags & 0x01;
  if (tagCode == 62) s.U8();  // language
  font.codes.clear();
  for (size_t i = 0; i < font.glyphs.size() && s.Remaining() >= (wideCodes ? 2u : 1u); ++i)
    font.codes.push_back(wideCodes ? s.U16() : s.U8());
  font.BuildLookup();
}

std::shared_ptr<StaticTextDef> ParseStaticText(int tagCode, Stream& s, int id) {
  auto text = std::make_shared<StaticTextDef>();
  text->id = id;
  text->bounds = s.ReadRect();
  text->matrix = s.ReadMatrix();
  const int glyphBits = s.U8(), advanceBits = s.U8();
  if (glyphBits > 32 || advanceBits > 32) throw SwfError("DefineText: bad bit counts");
  TextRecord state;
  while (!s.AtEnd()) {
    const uint8_t flags = s.U8();
    if (flags == 0) break;
    TextRecord r = state;
    r.glyphs.clear();
    if (flags & 0x80) {
      if (flags & 0x08) r.fontId = s.U16();
      if (flags & 0x04) r.color = tagCode == 33 ? s.ReadRgba() : s.ReadRgb();
      if (flags & 0x01) r.x = s.S16();
      if (flags & 0x02) r.y = s.S16();
      if (flags & 0x08) r.height = s.U16();
    }
    const int n = s.U8();
    double x = r.x;
    for (int i = 0; i < n; ++i) {
      TextRecord::Glyph g;
      g.index = static_cast<int>(s.UB(glyphBits));
      g.advance = s.SB(advanceBits);
      x += g.advance;
      r.glyphs.push_back(g);
    }
    s.Align();
    state = r;
    state.x = x;  // the next record goes on where this one ended
    text->records.push_back(std::move(r));
  }
  return text;
}

}  // namespace vlm::swf
