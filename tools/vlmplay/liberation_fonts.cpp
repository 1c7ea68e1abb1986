#include "liberation_fonts.h"

#include <fstream>
#include <iterator>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "text/device_fonts.h"

namespace vlmplay {

struct LiberationFonts::Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  double unitsPerEm = 2048;
};

LiberationFonts::LiberationFonts(std::string dir) : dir_(std::move(dir)) {}
LiberationFonts::~LiberationFonts() = default;

LiberationFonts::Face* LiberationFonts::Open(const std::string& font, bool bold, bool italic) {
  static const char* const families[] = {"LiberationSans", "LiberationSerif", "LiberationMono"};
  const char* family = families[static_cast<int>(vlm::text::DeviceFamily(font))];
  const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  const std::string file = std::string(family) + "-" + style + ".ttf";
  auto it = faces_.find(file);
  if (it != faces_.end()) return it->second.get();
  auto face = std::make_unique<Face>();
  std::ifstream in(dir_ + "/" + file, std::ios::binary);
  face->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (face->data.empty() || !stbtt_InitFont(&face->info, face->data.data(), 0)) face.reset();
  else face->unitsPerEm = 1 / stbtt_ScaleForMappingEmToPixels(&face->info, 1);
  return (faces_[file] = std::move(face)).get();
}

std::optional<vlm::engine::FontMetrics> LiberationFonts::Metrics(const std::string& font, bool bold, bool italic) {
  Face* f = Open(font, bold, italic);
  if (!f) return std::nullopt;
  // Windows sizes lines by the OS/2 table's Windows ascent and descent.
  vlm::engine::FontMetrics m;
  const stbtt_uint32 os2 = stbtt__find_table(f->data.data(), f->info.fontstart, "OS/2");
  if (os2 && os2 + 78 <= f->data.size()) {
    m.ascent = ttUSHORT(f->data.data() + os2 + 74) / f->unitsPerEm;
    m.descent = ttUSHORT(f->data.data() + os2 + 76) / f->unitsPerEm;
  } else {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&f->info, &ascent, &descent, &gap);
    m.ascent = ascent / f->unitsPerEm;
    m.descent = -descent / f->unitsPerEm;
  }
  return m;
}

std::optional<vlm::engine::GlyphOutline> LiberationFonts::Glyph(const std::string& font, bool bold, bool italic,
                                                                 char32_t ch) {
  Face* f = Open(font, bold, italic);
  if (!f) return std::nullopt;
  const int glyph = stbtt_FindGlyphIndex(&f->info, static_cast<int>(ch));
  if (glyph == 0) return std::nullopt;
  vlm::engine::GlyphOutline out;
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&f->info, glyph, &advance, &bearing);
  const double k = 1024 / f->unitsPerEm;
  out.advance = advance * k;
  stbtt_vertex* v = nullptr;
  const int n = stbtt_GetGlyphShape(&f->info, glyph, &v);
  for (int i = 0; i < n; ++i) {
    const double x = v[i].x * k, y = -v[i].y * k;
    switch (v[i].type) {
      case STBTT_vmove:
        out.contours.emplace_back();
        out.contours.back().push_back({x, y, true});
        break;
      case STBTT_vline:
        if (!out.contours.empty()) out.contours.back().push_back({x, y, true});
        break;
      case STBTT_vcurve:
        if (!out.contours.empty()) {
          out.contours.back().push_back({v[i].cx * k, -v[i].cy * k, false});
          out.contours.back().push_back({x, y, true});
        }
        break;
      default:
        break;
    }
  }
  stbtt_FreeShape(&f->info, v);
  // A contour ends where it started; the closing point is implied.
  for (auto& c : out.contours)
    if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y && c.back().onCurve) c.pop_back();
  return out;
}

}  // namespace vlmplay
