#include "render/draw_list.h"

#include <algorithm>
#include <cmath>

#include "render/shape.h"

namespace vlm::render {

namespace {

bool IsStructure(const DrawEntry& e) {
  return e.kind == DrawEntry::Kind::PushMask || e.kind == DrawEntry::Kind::PopMask ||
         e.kind == DrawEntry::Kind::PushLayer || e.kind == DrawEntry::Kind::PopLayer;
}

// A rectangle the size of a bitmap, in bitmap pixels, filled with it.
Shape BitmapRectangle(int id, const Bitmap& bitmap, bool smoothed) {
  Shape s;
  s.styles.emplace_back();
  FillStyle fill;
  fill.kind = FillStyle::Kind::Bitmap;
  fill.bitmapId = id;
  fill.bitmapRepeat = false;
  fill.bitmapSmoothed = smoothed;
  s.styles[0].fills.push_back(fill);
  Path p;
  p.fill1 = 1;
  const double w = bitmap.width, h = bitmap.height;
  const double xs[] = {0, w, w, 0, 0}, ys[] = {0, 0, h, h, 0};
  for (int i = 0; i < 4; ++i) {
    p.edges.push_back({xs[i], ys[i], (xs[i] + xs[i + 1]) / 2, (ys[i] + ys[i + 1]) / 2, xs[i + 1], ys[i + 1], false});
  }
  s.paths.push_back(std::move(p));
  return s;
}

}  // namespace

bool DrawEntry::operator==(const DrawEntry& o) const {
  if (kind != o.kind || !(bounds == o.bounds) || !(matrix == o.matrix) || !(cxform == o.cxform) ||
      shape != o.shape || characterId != o.characterId || !(color == o.color) || !(glyphs == o.glyphs) || smoothed != o.smoothed) {
    return false;
  }
  if (mask == o.mask) return true;
  return mask && o.mask && *mask == *o.mask;
}

PixelRect ShapeDeviceBounds(const swf::Shape& shape, const Matrix& m) {
  if (!shape.hasEdges) return {};
  const swf::Rect& r = shape.extent;
  double xs[4], ys[4];
  m.Apply(r.xmin, r.ymin, xs[0], ys[0]);
  m.Apply(r.xmax, r.ymin, xs[1], ys[1]);
  m.Apply(r.xmin, r.ymax, xs[2], ys[2]);
  m.Apply(r.xmax, r.ymax, xs[3], ys[3]);
  // Strokes reach half their device width past the edges (at least half a
  // pixel for hairlines), further at miter joins and square caps; round
  // joins and caps are drawn slightly outside their circle. Two pixels more
  // hold the anti-aliasing fringe and rounding to pixel centres.
  const double det = std::fabs(m.a * m.d - m.b * m.c);
  const double halfWidth = std::max(shape.maxLineWidth * std::sqrt(det), 1.0) / 2;
  const double reach = halfWidth * std::max(shape.maxMiter, 1.5) * 1.1 + 2;
  const double x0 = *std::min_element(xs, xs + 4) - reach, x1 = *std::max_element(xs, xs + 4) + reach;
  const double y0 = *std::min_element(ys, ys + 4) - reach, y1 = *std::max_element(ys, ys + 4) + reach;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return {};
  constexpr double kLimit = 1 << 30;
  auto pixel = [&](double v) { return static_cast<int>(std::clamp(v, -kLimit, kLimit)); };
  return {pixel(std::floor(x0)), pixel(std::floor(y0)), pixel(std::ceil(x1)), pixel(std::ceil(y1))};
}

void Play(const DrawList& list, const Library& library, const Surface& surface, bool antialias) {
  const Surface target{surface.canvas, surface.clip.Intersect(surface.canvas.Area())};
  if (target.clip.Empty()) return;
  for (const DrawEntry& e : list.entries) {
    if (!e.bounds.Intersects(target.clip)) continue;
    switch (e.kind) {
      case DrawEntry::Kind::Shape:
        if (e.shape) DrawShape(*e.shape, e.matrix, e.cxform, target, antialias, &library);
        break;
      case DrawEntry::Kind::Bitmap:
        if (const Bitmap* bitmap = library.FindBitmap(e.characterId)) {
          DrawShape(BitmapRectangle(e.characterId, *bitmap, e.smoothed), e.matrix, e.cxform, target, antialias, &library);
        }
        break;
      case DrawEntry::Kind::GlyphRun: {
        // Glyphs take the run's colour whatever fill their outline has.
        ColorTransform paint{0, 0, 0, 0, static_cast<double>(e.color.r), static_cast<double>(e.color.g),
                             static_cast<double>(e.color.b), static_cast<double>(e.color.a)};
        paint = e.cxform * paint;
        for (const PlacedGlyph& g : e.glyphs) {
          const swf::Shape* glyph = library.FindGlyph(e.characterId, g.index);
          if (!glyph) continue;
          DrawShape(*glyph, e.matrix * Matrix{g.scale, 0, 0, g.scale, g.x, g.y}, paint, target, antialias);
        }
        break;
      }
      case DrawEntry::Kind::PushMask:
      case DrawEntry::Kind::PopMask:
      case DrawEntry::Kind::PushLayer:
      case DrawEntry::Kind::PopLayer:
        break;
    }
  }
}

PixelRect ChangedArea(const DrawList& before, const DrawList& after) {
  const auto& a = before.entries;
  const auto& b = after.entries;
  PixelRect out;
  // Same length and the same masks and layers at the same places: every
  // entry keeps its place in the nesting, so only the entries that differ
  // count.
  if (a.size() == b.size()) {
    bool nestingKept = true;
    for (size_t i = 0; i < a.size() && nestingKept; ++i) {
      if (!(a[i] == b[i])) {
        nestingKept = !IsStructure(a[i]) && !IsStructure(b[i]);
        out = out.Union(a[i].bounds).Union(b[i].bounds);
      }
    }
    if (nestingKept) return out;
    out = {};
  }
  // Otherwise what both lists start with is unchanged, and so are the plain
  // entries both end with (after the last mask or layer they are drawn at
  // the top level in both); everything between changed.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t endA = a.size(), endB = b.size();
  while (endA > head && endB > head && !IsStructure(a[endA - 1]) && a[endA - 1] == b[endB - 1]) {
    --endA;
    --endB;
  }
  for (size_t i = head; i < endA; ++i) out = out.Union(a[i].bounds);
  for (size_t i = head; i < endB; ++i) out = out.Union(b[i].bounds);
  return out;
}

}  // namespace vlm::render
