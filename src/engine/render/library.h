#pragma once
// What the draw list refers to by character id and the rasterizer looks up
// while it plays the list: bitmaps, and the glyph outlines of fonts.
#include <map>
#include <memory>
#include <vector>

#include "render/types.h"
#include "swf/shape.h"

namespace vlm::render {

class Library {
 public:
  void AddBitmap(int id, std::shared_ptr<const Bitmap> bitmap) { bitmaps_[id] = std::move(bitmap); }
  void RemoveBitmap(int id) { bitmaps_.erase(id); }
  const Bitmap* FindBitmap(int id) const {
    auto it = bitmaps_.find(id);
    return it == bitmaps_.end() ? nullptr : it->second.get();
  }

  // A font's glyph outlines, in font order (glyph index = position).
  void AddFont(int id, std::vector<std::shared_ptr<const swf::Shape>> glyphs) { fonts_[id] = std::move(glyphs); }
  const swf::Shape* FindGlyph(int fontId, int index) const {
    auto it = fonts_.find(fontId);
    if (it == fonts_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return nullptr;
    return it->second[index].get();
  }

 private:
  std::map<int, std::shared_ptr<const Bitmap>> bitmaps_;
  std::map<int, std::vector<std::shared_ptr<const swf::Shape>>> fonts_;
};

}  // namespace vlm::render
