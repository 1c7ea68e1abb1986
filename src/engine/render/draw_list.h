#pragma once
// The draw list: a frame as a flat sequence of things to draw, in painting
// order, each already placed on the device. The display list makes it
// (display/draw_list.cpp); the rasterizer plays it onto a surface, within a
// clip rectangle; the engine compares two frames' lists to find the
// rectangle that changed.
#include <memory>
#include <vector>

#include "render/library.h"
#include "render/types.h"
#include "swf/filters.h"
#include "swf/shape.h"

namespace vlm::render {

// One glyph of a glyph run: the glyph's index in its font and where its
// origin sits in the run's space, with the scale from font units.
struct PlacedGlyph {
  int index = 0;
  double x = 0, y = 0;
  double scale = 1;
  bool operator==(const PlacedGlyph&) const = default;
};

struct DrawList;

struct DrawEntry {
  enum class Kind : uint8_t {
    Shape,     // `shape` through `matrix` (twips -> device)
    Bitmap,    // bitmap `characterId` through `matrix` (bitmap pixels -> device)
    GlyphRun,  // `glyphs` of font `characterId` in `color`, through `matrix`
    // Entries up to the matching PopMask are seen only where `mask` draws
    // (its shapes as coverage, their colours ignored).
    PushMask,
    PopMask,
    // Entries up to the matching PopLayer form one group, drawn offscreen
    // and composited as a whole with blend mode `blend`.
    PushLayer,
    PopLayer,
  };
  Kind kind = Kind::Shape;
  Matrix matrix;
  ColorTransform cxform;
  // The device pixels the entry can touch (conservative). For a mask, the
  // pixels its content can touch.
  PixelRect bounds;
  std::shared_ptr<const swf::Shape> shape;
  int characterId = 0;
  std::vector<PlacedGlyph> glyphs;
  Rgba color;
  bool smoothed = false;  // Bitmap: sampled bilinearly where the quality allows
  std::shared_ptr<const DrawList> mask;  // PushMask: the mask's own entries
  uint8_t blend = 0;                     // PushLayer: the blend mode (render/blend.h)
  // PushLayer: filters drawn over the group's picture before it is put back.
  std::shared_ptr<const std::vector<swf::Filter>> filters;

  // Entries are equal when they draw the same pixels.
  bool operator==(const DrawEntry& o) const;
};

struct DrawList {
  std::vector<DrawEntry> entries;
  bool operator==(const DrawList& o) const { return entries == o.entries; }
};

// The device pixels a shape can touch through `toDevice`: its edges, its
// widest stroke and the anti-aliasing fringe. Empty for a shape without
// edges or a matrix that does not map to finite coordinates.
PixelRect ShapeDeviceBounds(const swf::Shape& shape, const Matrix& toDevice);

// Draws the list over the surface; pixels outside its clip stay as they
// are. Entries whose bounds miss the clip cost nothing.
void Play(const DrawList& list, const Library& library, const Surface& surface, bool antialias);

// The rectangle in which two lists draw differently: the bounds of every
// entry that is not in both at the same place in the painting order. Empty
// when the lists draw the same.
PixelRect ChangedArea(const DrawList& before, const DrawList& after);

}  // namespace vlm::render
