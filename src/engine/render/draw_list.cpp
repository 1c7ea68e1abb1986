#include "render/draw_list.h"

#include <algorithm>
#include <cmath>

#include "render/blend.h"
#include "render/filters.h"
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
      shape != o.shape || characterId != o.characterId || blend != o.blend || !(color == o.color) || !(glyphs == o.glyphs) ||
      smoothed != o.smoothed) {
    return false;
  }
  if (filters != o.filters && !(filters && o.filters && *filters == *o.filters)) return false;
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
  // Under an uneven scale a stroke reaches as far as the largest scale.
  double largestScale, smallestScale;
  SingularValues(m, largestScale, smallestScale);
  const double halfWidth = std::max(shape.maxLineWidth * largestScale, 1.0) / 2;
  const double reach = halfWidth * std::max(shape.maxMiter, 1.5) * 1.1 + 2;
  const double x0 = *std::min_element(xs, xs + 4) - reach, x1 = *std::max_element(xs, xs + 4) + reach;
  const double y0 = *std::min_element(ys, ys + 4) - reach, y1 = *std::max_element(ys, ys + 4) + reach;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return {};
  constexpr double kLimit = 1 << 30;
  auto pixel = [&](double v) { return static_cast<int>(std::clamp(v, -kLimit, kLimit)); };
  return {pixel(std::floor(x0)), pixel(std::floor(y0)), pixel(std::ceil(x1)), pixel(std::ceil(y1))};
}

namespace {

void PlayRange(const std::vector<DrawEntry>& es, size_t begin, size_t end, const Library& library,
               const Surface& target, bool antialias, int nesting);

// The index of the entry that closes the group opened at `i` (or `end`).
size_t GroupEnd(const std::vector<DrawEntry>& es, size_t i, size_t end) {
  int open = 0;
  for (size_t j = i; j < end; ++j) {
    const auto k = es[j].kind;
    if (k == DrawEntry::Kind::PushMask || k == DrawEntry::Kind::PushLayer) ++open;
    if ((k == DrawEntry::Kind::PopMask || k == DrawEntry::Kind::PopLayer) && --open == 0) return j;
  }
  return end;
}

// A group: its content drawn on a clear canvas of the target's size (only
// inside the area it can touch), then put back through its mask or blend
// mode. A mask draws as coverage: its shapes count fully opaque, whatever
// their colours.
void PlayGroup(const DrawEntry& push, const std::vector<DrawEntry>& es, size_t begin, size_t end,
               const Library& library, const Surface& target, bool antialias, int nesting) {
  // Alpha keeps what lies below only where the group draws: it reaches
  // over everything below it, not just its own pixels.
  const bool alpha = push.kind == DrawEntry::Kind::PushLayer && push.blend == static_cast<uint8_t>(BlendMode::Alpha);
  const PixelRect area = alpha && nesting > 0 ? target.clip : target.clip.Intersect(push.bounds);
  if (area.Empty()) return;
  Canvas layer;
  layer.Resize(target.canvas.width, target.canvas.height);
  if (push.filters && !push.filters->empty()) {
    // Filters spread pixels: draw what lies within their reach of the area.
    const PixelRect g = FilterReach(*push.filters);
    const int grow = std::max({g.x0, g.y0, g.x1, g.y1});
    const PixelRect source =
        PixelRect{area.x0 - grow, area.y0 - grow, area.x1 + grow, area.y1 + grow}.Intersect(layer.Area());
    PlayRange(es, begin, end, library, Surface{layer, source}, antialias, nesting + 1);
    ApplyFilters(layer, source, *push.filters);
  } else {
    PlayRange(es, begin, end, library, Surface{layer, area}, antialias, nesting + 1);
  }
  if (push.kind == DrawEntry::Kind::PushMask) {
    Canvas coverage;
    coverage.Resize(target.canvas.width, target.canvas.height);
    if (push.mask) {
      DrawList opaque = *push.mask;
      for (DrawEntry& e : opaque.entries) e.cxform = ColorTransform{0, 0, 0, 0, 255, 255, 255, 255};
      PlayRange(opaque.entries, 0, opaque.entries.size(), library, Surface{coverage, area}, antialias, nesting + 1);
    }
    CompositeLayer(layer, &coverage, target.canvas, area, BlendMode::Normal, nesting == 0);
  } else {
    const BlendMode mode = push.blend <= 1 ? BlendMode::Normal : static_cast<BlendMode>(std::min<int>(push.blend, 14));
    CompositeLayer(layer, nullptr, target.canvas, area, mode, nesting == 0);
  }
}

void PlayRange(const std::vector<DrawEntry>& es, size_t begin, size_t end, const Library& library,
               const Surface& target, bool antialias, int nesting) {
  for (size_t i = begin; i < end; ++i) {
    const DrawEntry& e = es[i];
    if (e.kind == DrawEntry::Kind::PushMask || e.kind == DrawEntry::Kind::PushLayer) {
      const size_t close = GroupEnd(es, i, end);
      PlayGroup(e, es, i + 1, close, library, target, antialias, nesting);
      i = close;
      continue;
    }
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
      default:
        break;  // a stray PopMask or PopLayer
    }
  }
}

}  // namespace

void Play(const DrawList& list, const Library& library, const Surface& surface, bool antialias) {
  const Surface target{surface.canvas, surface.clip.Intersect(surface.canvas.Area())};
  if (target.clip.Empty()) return;
  PlayRange(list.entries, 0, list.entries.size(), library, target, antialias, 0);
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
