#pragma once
// Device fonts for the player control: glyph outlines of the installed
// Windows fonts through GDI, drawn by the engine's own rasterizer.
#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "host.h"

namespace vlm::player {

class GdiFonts : public engine::FontService {
 public:
  GdiFonts();
  ~GdiFonts() override;
  GdiFonts(const GdiFonts&) = delete;
  GdiFonts& operator=(const GdiFonts&) = delete;

  std::optional<engine::FontMetrics> Metrics(const std::string& font, bool bold, bool italic) override;
  std::optional<engine::GlyphOutline> Glyph(const std::string& font, bool bold, bool italic, char32_t ch) override;

 private:
  // Selects the font, made at one em = 1024 pixels, into the DC; false when
  // it cannot be made.
  bool Select(const std::string& font, bool bold, bool italic);
  HDC dc_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, HFONT> fonts_;
  std::map<std::tuple<std::string, bool, bool, char32_t>, std::optional<engine::GlyphOutline>> glyphs_;
};

}  // namespace vlm::player
