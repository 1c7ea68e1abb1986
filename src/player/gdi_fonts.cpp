#include "player/gdi_fonts.h"

#include <vector>

#include "framework/text.h"
#include "text/device_fonts.h"

namespace vlm::player {

namespace {

constexpr int kEm = 1024;  // the engine's glyph units per em

double Fixed(const FIXED& f) { return f.value + f.fract / 65536.0; }

// The Windows font a movie's font name stands for: the generic names map to
// the usual fonts; named fonts go to GDI as they are (it substitutes fonts
// that are not installed).
std::wstring FaceName(const std::string& font) {
  if (font == "_sans") return L"Arial";
  if (font == "_serif") return L"Times New Roman";
  if (font == "_typewriter") return L"Courier New";
  if (font.empty() || font[0] == '_') {
    switch (text::DeviceFamily(font)) {
      case text::Family::Serif: return L"Times New Roman";
      case text::Family::Mono: return L"Courier New";
      case text::Family::Sans: return L"Arial";
    }
  }
  return vcl::Widen(font, CP_UTF8);
}

}  // namespace

GdiFonts::GdiFonts() : dc_(CreateCompatibleDC(nullptr)) {}

GdiFonts::~GdiFonts() {
  if (dc_) DeleteDC(dc_);
  for (auto& [key, font] : fonts_)
    if (font) DeleteObject(font);
}

bool GdiFonts::Select(const std::string& font, bool bold, bool italic) {
  if (!dc_) return false;
  auto key = std::make_tuple(font, bold, italic);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    std::wstring face = FaceName(font);
    if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
    LOGFONTW lf{};
    lf.lfHeight = -kEm;  // negative: the em, not the cell, is kEm pixels
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    it = fonts_.emplace(key, CreateFontIndirectW(&lf)).first;
  }
  return it->second && SelectObject(dc_, it->second);
}

std::optional<engine::FontMetrics> GdiFonts::Metrics(const std::string& font, bool bold, bool italic) {
  if (!Select(font, bold, italic)) return std::nullopt;
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc_, &tm)) return std::nullopt;
  return engine::FontMetrics{static_cast<double>(tm.tmAscent) / kEm, static_cast<double>(tm.tmDescent) / kEm, 0};
}

std::optional<engine::GlyphOutline> GdiFonts::Glyph(const std::string& font, bool bold, bool italic, char32_t ch) {
  auto key = std::make_tuple(font, bold, italic, ch);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  std::optional<engine::GlyphOutline>& slot = glyphs_[key];
  if (ch > 0xFFFF || !Select(font, bold, italic)) return slot;
  WCHAR wc = static_cast<WCHAR>(ch);
  WORD index = 0;
  if (GetGlyphIndicesW(dc_, &wc, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || index == 0xFFFF) return slot;
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyphOutlineW(dc_, wc, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &identity);
  if (size == GDI_ERROR) return slot;
  engine::GlyphOutline out;
  out.advance = gm.gmCellIncX;
  std::vector<char> buf(size);
  if (size > 0 && GetGlyphOutlineW(dc_, wc, GGO_NATIVE | GGO_UNHINTED, &gm, size, buf.data(), &identity) == GDI_ERROR)
    return slot;
  // TTPOLYGONHEADER contours of TTPOLYCURVE records, y up: lines are runs
  // of on-curve points, quadratic splines runs of control points ending on
  // the curve (two controls in a row imply the point between them).
  size_t pos = 0;
  while (pos + sizeof(TTPOLYGONHEADER) <= buf.size()) {
    const auto* header = reinterpret_cast<const TTPOLYGONHEADER*>(buf.data() + pos);
    const size_t end = pos + header->cb;
    if (header->cb < sizeof(TTPOLYGONHEADER) || end > buf.size()) break;
    std::vector<engine::GlyphOutline::Point> contour;
    contour.push_back({Fixed(header->pfxStart.x), -Fixed(header->pfxStart.y), true});
    size_t at = pos + sizeof(TTPOLYGONHEADER);
    while (at + sizeof(WORD) * 2 <= end) {
      const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(buf.data() + at);
      const size_t bytes = sizeof(WORD) * 2 + sizeof(POINTFX) * curve->cpfx;
      if (at + bytes > end) break;
      for (WORD i = 0; i < curve->cpfx; ++i) {
        const bool on = curve->wType == TT_PRIM_LINE || i + 1 == curve->cpfx;
        contour.push_back({Fixed(curve->apfx[i].x), -Fixed(curve->apfx[i].y), on});
      }
      at += bytes;
    }
    if (contour.size() > 1 && contour.back().onCurve && contour.back().x == contour.front().x &&
        contour.back().y == contour.front().y)
      contour.pop_back();
    out.contours.push_back(std::move(contour));
    pos = end;
  }
  slot = std::move(out);
  return slot;
}

}  // namespace vlm::player
