#pragma once
// Fonts and static text as movies store them: DefineFont with DefineFontInfo
// (and FontInfo2), DefineFont2 and DefineFont3; DefineText and DefineText2.
// Glyph outlines become ordinary shapes with one solid fill, so the
// rasterizer draws text exactly as it draws shapes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "swf/shape.h"
#include "swf/stream.h"

namespace vlm::swf {

struct FontDef {
  int id = 0;
  int tagCode = 0;
  std::string name;  // UTF-8; empty when the movie gave none
  bool bold = false, italic = false, smallText = false;
  // Glyph units per em: 1024, or 20480 for DefineFont3, whose outlines and
  // metrics are twenty times finer.
  double emSquare = 1024;
  std::vector<std::shared_ptr<const Shape>> glyphs;
  // The character of each glyph (DefineFont gets them from DefineFontInfo);
  // shorter than `glyphs` when the movie gave fewer.
  std::vector<uint16_t> codes;
  // Layout (DefineFont2/3 with the layout flag), in glyph units.
  bool hasLayout = false;
  double ascent = 0, descent = 0, leading = 0;
  std::vector<double> advances;
  std::map<std::pair<uint16_t, uint16_t>, double> kerning;  // by character pair

  // The glyph index for a character, -1 when the font has none. When two
  // glyphs claim the same character, the first one wins.
  int GlyphFor(char32_t ch) const;
  // A glyph's advance in glyph units; without layout, the outline's width.
  double Advance(int glyph) const;
  double Kerning(char32_t a, char32_t b) const;

  // Filled in by BuildLookup from `codes`.
  std::map<char32_t, int> lookup;
  void BuildLookup();
};

// Decodes DefineFont, DefineFont2 or DefineFont3 after the tag code; `version`
// is the movie's, for the encoding of the name. Throws SwfError.
std::shared_ptr<FontDef> ParseFont(int tagCode, Stream& body, int version);

// Applies DefineFontInfo or DefineFontInfo2 (after the font id) to a font.
void ApplyFontInfo(int tagCode, Stream& body, int version, FontDef& font);

// One record of static text: glyphs of one font, size and colour on a line.
struct TextRecord {
  int fontId = 0;
  Rgba color{0, 0, 0, 255};
  double x = 0, y = 0;  // twips, the first glyph's origin in the text's space
  double height = 0;    // twips per em
  struct Glyph {
    int index = 0;
    double advance = 0;  // twips
  };
  std::vector<Glyph> glyphs;
};

struct StaticTextDef {
  int id = 0;
  Rect bounds;
  Matrix matrix;
  std::vector<TextRecord> records;
};

// Decodes DefineText (tag 11) or DefineText2 (33) after the character id.
std::shared_ptr<StaticTextDef> ParseStaticText(int tagCode, Stream& body, int id);

}  // namespace vlm::swf
