#pragma once
// Device fonts for the headless player: the Liberation fonts, whose metrics
// match the Windows fonts movies name, read from their TrueType files.
#include <map>
#include <memory>
#include <string>

#include "host.h"

namespace vlmplay {

class LiberationFonts : public vlm::engine::FontService {
 public:
  // `dir` holds the LiberationSans-Regular.ttf family of files.
  explicit LiberationFonts(std::string dir);
  ~LiberationFonts() override;
  std::optional<vlm::engine::FontMetrics> Metrics(const std::string& font, bool bold, bool italic) override;
  std::optional<vlm::engine::GlyphOutline> Glyph(const std::string& font, bool bold, bool italic,
                                                  char32_t ch) override;

 private:
  struct Face;
  Face* Open(const std::string& font, bool bold, bool italic);
  std::string dir_;
  std::map<std::string, std::unique_ptr<Face>> faces_;  // by file name; null when it would not load
};

}  // namespace vlmplay
