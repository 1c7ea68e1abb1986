// Text on stage: static text's glyph runs, text fields' boxes and laid-out
// glyphs, and the fonts fields are laid out with (the movie's embedded fonts
// by name, the host's device fonts).
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "display/clip_props.h"
#include "display/player.h"
#include "text/text_field.h"

namespace vlm::display {

namespace {

// A device glyph's contours as a shape of one fill, 1024 units per em.
// Contours follow TrueType's rule: two control points in a row have an
// implied on-curve point between them.
std::shared_ptr<const swf::Shape> OutlineShape(const engine::GlyphOutline& g) {
  auto shape = std::make_shared<swf::Shape>();
  shape->styles.emplace_back();
  shape->styles[0].fills.emplace_back();
  // Every path uses fill 1 under the non-zero winding rule, so counters and overlaps follow the
  // contours' directions.
  shape->nonZeroWinding = true;
  for (const auto& contour : g.contours) {
    const size_t n = contour.size();
    // A contour of fewer than two points cannot form an edge and is dropped.
    if (n < 2) continue;
    // Start at an on-curve point (or the midpoint of the first two).
    size_t start = 0;
    while (start < n && !contour[start].onCurve) ++start;
    using P = engine::GlyphOutline::Point;
    std::vector<P> pts;
    // With every point off-curve, for example A, B and C, the walk starts at the midpoint of A and
    // B and then visits B, C and A, closing back at that midpoint.
    if (start == n) {
      pts.push_back({(contour[0].x + contour[1].x) / 2, (contour[0].y + contour[1].y) / 2, true});
      for (size_t i = 1; i <= n; ++i) pts.push_back(contour[i % n]);
    } else {
      // Otherwise the start point is repeated at the end so that the last edge closes the contour.
      for (size_t i = 0; i <= n; ++i) pts.push_back(contour[(start + i) % n]);
    }
    swf::Path path;
    path.fill0 = 1;
    P cur = pts[0];
    for (size_t i = 1; i < pts.size(); ++i) {
      const P& p = pts[i];
      if (p.onCurve) {
        // A straight segment is stored as an edge with its midpoint as the control point and the
        // curve flag false.
        path.edges.push_back({cur.x, cur.y, (cur.x + p.x) / 2, (cur.y + p.y) / 2, p.x, p.y, false});
        cur = p;
        continue;
      }
      // An off-curve point is the control point of a quadratic that ends at the next on-curve
      // point, or at the implied midpoint when the next point is off-curve too; controls at (0,0)
      // and then (10,0) give the end (5,0).
      P next = i + 1 < pts.size() ? pts[i + 1] : pts[0];
      P end = next.onCurve ? next : P{(p.x + next.x) / 2, (p.y + next.y) / 2, true};
      path.edges.push_back({cur.x, cur.y, p.x, p.y, end.x, end.y, true});
      cur = end;
      // When the end was a real on-curve point it is consumed here, so it does not also become a
      // straight edge.
      if (next.onCurve) ++i;
    }
    if (!path.edges.empty()) shape->paths.push_back(std::move(path));
  }
  shape->UpdateExtent();
  return shape;
}

// Embedded requests are answered from the movie's font characters, scaled to fractions of an em;
// device requests go to the host font service and are cached per face and style, and per character
// for glyphs, misses included.
class MovieFonts : public text::FontSource {
 public:
  MovieFonts(const swf::Movie& movie, engine::FontService& device) : movie_(movie), device_(device) {}

  std::optional<text::FontMetrics> Metrics(const std::string& face, bool bold, bool italic, bool embedded) override {
    if (embedded) {
      const swf::FontDef* f = Embedded(face, bold, italic);
      if (!f) return std::nullopt;
      text::FontMetrics m;
      if (f->hasLayout) {
        // Layout values divided by emSquare become fractions of an em; a font without layout data
        // gets default-constructed metrics.
        m.ascent = f->ascent / f->emSquare;
        m.descent = f->descent / f->emSquare;
        m.leading = f->leading / f->emSquare;
      }
      return m;
    }
    auto key = std::make_tuple(face, bold, italic);
    auto it = metrics_.find(key);
    // A miss is stored as nullopt as well, so the host is asked only once for each face and style.
    if (it == metrics_.end()) {
      std::optional<text::FontMetrics> m;
      if (auto dm = device_.Metrics(face, bold, italic)) m = text::FontMetrics{dm->ascent, dm->descent, dm->leading};
      it = metrics_.emplace(key, m).first;
    }
    return it->second;
  }

  std::optional<text::Glyph> GlyphOf(const std::string& face, bool bold, bool italic, bool embedded,
                                     char32_t ch) override {
    if (embedded) {
      const swf::FontDef* f = Embedded(face, bold, italic);
      if (!f) return std::nullopt;
      const int index = f->GlyphFor(ch);
      if (index < 0) return std::nullopt;
      text::Glyph g;
      g.shape = f->glyphs[index];
      g.em = f->emSquare;
      // The advance is in ems; fontId and index let the draw step name the embedded glyph instead
      // of carrying its shape.
      g.advance = f->Advance(index) / f->emSquare;
      g.fontId = f->id;
      g.index = index;
      return g;
    }
    auto key = std::make_tuple(face, bold, italic, ch);
    auto it = glyphs_.find(key);
    if (it == glyphs_.end()) {
      std::optional<text::Glyph> g;
      if (auto outline = device_.Glyph(face, bold, italic, ch)) {
        // Device outlines use 1024 units per em, so advance / 1024 is in ems; index -1 marks the
        // glyph as a device glyph, which AddGlyphEntries draws as a separate shape.
        g = text::Glyph{OutlineShape(*outline), 1024, outline->advance / 1024, 0, -1};
      }
      it = glyphs_.emplace(key, g).first;
    }
    return it->second;
  }

  double Kerning(const std::string& face, bool bold, bool italic, bool embedded, char32_t a, char32_t b) override {
    // Only embedded fonts are kerned; device text always gets 0.
    if (!embedded) return 0;
    const swf::FontDef* f = Embedded(face, bold, italic);
    return f ? f->Kerning(a, b) / f->emSquare : 0;
  }

 private:
  // The embedded font of that name, preferring the same style.
  const swf::FontDef* Embedded(const std::string& face, bool bold, bool italic) {
    const swf::FontDef* best = nullptr;
    for (const auto& [id, ch] : movie_.characters) {
      if (!ch.font || ch.font->name != face) continue;
      // An exact style match returns at once; otherwise the same-named font with the most glyphs
      // is used, and the first one found wins a tie.
      if (ch.font->bold == bold && ch.font->italic == italic) return ch.font.get();
      if (!best || ch.font->glyphs.size() > best->glyphs.size()) best = ch.font.get();
    }
    return best;
  }

  const swf::Movie& movie_;
  engine::FontService& device_;
  std::map<std::tuple<std::string, bool, bool>, std::optional<text::FontMetrics>> metrics_;
  std::map<std::tuple<std::string, bool, bool, char32_t>, std::optional<text::Glyph>> glyphs_;
};

// A rectangle filled with fill style `style`, in twips.
swf::Path RectanglePath(int style, double x0, double y0, double x1, double y1) {
  auto edge = [](double ax, double ay, double bx, double by) {
    return swf::Edge{ax, ay, (ax + bx) / 2, (ay + by) / 2, bx, by, false};
  };
  swf::Path path;
  path.fill0 = style;
  // Four straight sides from (x0,y0) through (x1,y0), (x1,y1) and (x0,y1) back to the start form a
  // closed path filled on its fill0 side.
  path.edges = {edge(x0, y0, x1, y0), edge(x1, y0, x1, y1), edge(x1, y1, x0, y1), edge(x0, y1, x0, y0)};
  return path;
}

// Rounds the field's box to whole twips.
swf::Rect FieldBox(const text::TextField& f) {
  return {static_cast<int32_t>(std::lround(f.xmin)), static_cast<int32_t>(std::lround(f.xmax)),
          static_cast<int32_t>(std::lround(f.ymin)), static_cast<int32_t>(std::lround(f.ymax))};
}

// Zero multipliers with the RGB as add terms turn any source colour into that colour before cx
// applies; for example, 0x336699 gives the add terms 51, 102 and 153.
render::ColorTransform Paint(const render::ColorTransform& cx, uint32_t rgb, double alpha) {
  render::ColorTransform paint{0, 0, 0, 0, static_cast<double>((rgb >> 16) & 0xFF),
                               static_cast<double>((rgb >> 8) & 0xFF), static_cast<double>(rgb & 0xFF), alpha};
  return cx * paint;
}

}  // namespace

const swf::FontDef* Player::FontFor(int characterId) const {
  auto c = movie_->characters.find(characterId);
  return c == movie_->characters.end() ? nullptr : c->second.font.get();
}

text::FontSource& Player::Fonts() {
  if (!fonts_) fonts_ = std::make_shared<MovieFonts>(*movie_, host_.Fonts());
  return *fonts_;
}

bool StaticTextObject::LocalBounds(swf::Rect& out) {
  if (!def) return false;
  out = def->bounds;
  return true;
}

void StaticTextObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m,
                                      const render::ColorTransform& cx) {
  if (!def) return;
  // Record positions are in text space, so the text's own matrix is applied before the object's
  // matrix.
  const render::Matrix textToDevice = m * def->matrix;
  for (const swf::TextRecord& r : def->records) {
    const swf::FontDef* font = player.FontFor(r.fontId);
    if (!font || r.glyphs.empty()) continue;
    render::DrawEntry e;
    e.kind = render::DrawEntry::Kind::GlyphRun;
    e.matrix = textToDevice;
    e.cxform = cx;
    e.characterId = r.fontId;
    e.color = r.color;
    // Glyph shapes are in font units: a height of 240 twips on a 1024-unit em gives a scale of
    // about 0.234.
    const double scale = r.height / font->emSquare;
    double x = r.x;
    for (const auto& g : r.glyphs) {
      // An index that is out of range or names an empty glyph draws nothing but still moves the
      // pen by its advance.
      if (g.index >= 0 && static_cast<size_t>(g.index) < font->glyphs.size() && font->glyphs[g.index]) {
        e.glyphs.push_back({g.index, x, r.y, scale});
        e.bounds = e.bounds.Union(
            render::ShapeDeviceBounds(*font->glyphs[g.index], textToDevice * render::Matrix{scale, 0, 0, scale, x, r.y}));
      }
      x += g.advance;
    }
    // Each record becomes one entry, and a record whose glyphs all lie outside the device area is
    // dropped.
    if (!e.glyphs.empty() && !e.bounds.Empty()) out.entries.push_back(std::move(e));
  }
}

// The field is built from the definition on first use; later calls return the same field.
text::TextField& TextObject::Field() {
  if (field) return *field;
  field = std::make_shared<text::TextField>();
  text::TextField& f = *field;
  if (def) {
    f.xmin = def->bounds.xmin;
    f.xmax = def->bounds.xmax;
    f.ymin = def->bounds.ymin;
    f.ymax = def->bounds.ymax;
    f.multiline = def->multiline;
    f.wordWrap = def->wordWrap;
    f.password = def->password;
    f.html = def->html;
    f.border = f.background = def->border;
    f.input = !def->readOnly && def->id != 0;
    f.selectable = !def->noSelect;
    f.maxChars = def->maxLength;
    f.embedFonts = def->useOutlines;
    if (def->autoSize) f.autoSize = "left";
    text::Format nf;
    if (const swf::FontDef* font = def->fontId ? player.FontFor(def->fontId) : nullptr) {
      nf.font = font->name;
      nf.bold = font->bold;
      nf.italic = font->italic;
    } else if (!def->fontClass.empty()) {
      nf.font = def->fontClass;
    }
    // fontHeight is in twips, so 240 gives size 12; the size is set only when the definition names
    // a font.
    if (def->fontId || !def->fontClass.empty()) nf.size = def->fontHeight / 20;
    if (def->color) nf.color = (def->color->r << 16) | (def->color->g << 8) | def->color->b;
    if (def->hasLayout) {
      static const char* const aligns[] = {"left", "right", "center", "justify"};
      // Masking with 3 keeps the index inside the four alignment names.
      nf.align = aligns[def->align & 3];
      nf.leftMargin = def->leftMargin / 20;
      nf.rightMargin = def->rightMargin / 20;
      nf.indent = def->indent / 20;
      nf.leading = def->leading / 20;
    }
    f.SetNewFormat(nf);
    if (f.html) f.SetHtmlText(text);
    else f.SetText(text::FromUtf8(text));
  }
  return f;
}

// Sets the box width or height from a size given in the parent's space by dividing out the
// object's own scale; a width of 200 at xscale 50 gives 400 local units.
void ResizeTextField(TextObject* t, bool width, double size) {
  text::TextField& f = t->Field();
  t->CacheTransform();
  const double scale = std::fabs((width ? t->xscale : t->yscale) / 100);
  // A zero scale or a non-finite size leaves the field as it is, and a negative size is clamped to
  // an empty box below.
  if (scale == 0 || !std::isfinite(size)) return;
  const double local = std::max(0.0, size / scale);
  if (width) f.xmax = f.xmin + local;
  else f.ymax = f.ymin + local;
  f.Invalidate();
}

bool TextObject::LocalBounds(swf::Rect& out) {
  text::TextField& f = Field();
  f.GetLayout(player.Fonts());  // autoSize may move the box
  out = FieldBox(f);
  return true;
}

void TextObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  text::TextField& f = Field();
  // A field bound to a variable takes that variable's text at draw time, parsed as HTML when the
  // field is html.
  if (!variable.empty()) {
    const std::string bound = TextFieldText(player.rt(), this);
    if (bound != text) {
      text = bound;
      if (f.html) f.SetHtmlText(bound);
      else f.SetText(text::FromUtf8(bound));
    }
  }
  const text::Layout& layout = f.GetLayout(player.Fonts());
  const swf::Rect box = FieldBox(f);

  if (f.border || f.background) {
    const auto key = std::make_tuple(box.xmin, box.xmax, box.ymin, box.ymax, f.border, f.background,
                                     f.borderColor, f.backgroundColor);
    // The box shape is rebuilt only when the box, the flags or the colours change since the last
    // draw.
    if (!boxShape_ || boxKey_ != key) {
      // The background fills the box; the border is a one-pixel frame whose
      // right and bottom sides lie just past the box, filled rather than
      // stroked so that it lands on whole pixels as the original draws it.
      auto shape = std::make_shared<swf::Shape>();
      shape->styles.emplace_back();
      auto fill = [&](uint32_t rgb) {
        swf::FillStyle f;
        f.color = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255};
        shape->styles[0].fills.push_back(f);
        // Style indices are 1-based, as a path's fill0 expects.
        return static_cast<int>(shape->styles[0].fills.size());
      };
      auto rect = [&](int style, double x0, double y0, double x1, double y1) {
        shape->paths.push_back(RectanglePath(style, x0, y0, x1, y1));
      };
      const double x0 = box.xmin, x1 = box.xmax, y0 = box.ymin, y1 = box.ymax;
      if (f.background) rect(fill(f.backgroundColor), x0, y0, x1, y1);
      if (f.border) {
        const int style = fill(f.borderColor);
        rect(style, x0, y0, x1 + 20, y1 + 20);
        // The inner rectangle, inset by one pixel, is added only when the box is more than one
        // pixel wide and tall; the frame is what lies between it and the outer rectangle.
        if (x1 - x0 > 20 && y1 - y0 > 20) rect(style, x0 + 20, y0 + 20, x1, y1);
      }
      shape->bounds = box;
      shape->edgeBounds = box;
      shape->UpdateExtent();
      boxShape_ = std::move(shape);
      boxKey_ = key;
    }
    render::DrawEntry e;
    e.kind = render::DrawEntry::Kind::Shape;
    e.bounds = render::ShapeDeviceBounds(*boxShape_, m);
    e.matrix = m;
    e.cxform = cx;
    e.shape = boxShape_;
    if (!e.bounds.Empty()) out.entries.push_back(std::move(e));
  }

  if (layout.lines.empty()) return;
  const int first = std::clamp(f.scroll, 1, static_cast<int>(layout.lines.size())) - 1;
  const double top = layout.lines[first].top;
  AddGlyphEntries(out, m, cx, first, top);
  // The caret of the focused input field: a one-pixel bar as tall as its line.
  if (player.focusText == this && f.input && player.caret < layout.charX.size()) {
    const text::Line& line = layout.lines[layout.charLine[player.caret]];
    // Layout positions are in pixels, so they are scaled by 20 into twips; the two-pixel offset
    // matches the glyph placement in AddGlyphEntries.
    const double x = f.xmin + (layout.charX[player.caret] - f.hscroll) * 20;
    const double y = f.ymin + (line.top - top + 2) * 20;
    // A caret outside the box is not drawn, and its height is cut at the box bottom.
    if (x >= f.xmin && x <= f.xmax && y >= f.ymin && y < f.ymax) {
      auto caret = std::make_shared<swf::Shape>();
      caret->styles.emplace_back();
      caret->styles[0].fills.emplace_back();
      caret->paths.push_back(RectanglePath(1, x, y, x + 20, std::min(y + (line.ascent + line.descent) * 20, f.ymax)));
      caret->UpdateExtent();
      render::DrawEntry e;
      e.kind = render::DrawEntry::Kind::Shape;
      e.matrix = m;
      e.cxform = cx;
      e.shape = std::move(caret);
      e.bounds = render::ShapeDeviceBounds(*e.shape, m);
      if (!e.bounds.Empty()) out.entries.push_back(std::move(e));
    }
  }
}

void TextObject::AddGlyphEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx,
                                 int first, double top) {
  text::TextField& f = *field;
  const text::Layout& layout = f.GetLayout(player.Fonts());
  // Lines from the scroll position down, as far as the box reaches.
  const double visible = f.Height() - 2;
  render::DrawEntry* run = nullptr;
  for (size_t li = first; li < layout.lines.size(); ++li) {
    const text::Line& line = layout.lines[li];
    if (line.top - top >= visible && li > static_cast<size_t>(first)) break;
    for (size_t gi = line.firstGlyph; gi < line.firstGlyph + line.glyphCount; ++gi) {
      const text::PlacedGlyph& g = layout.glyphs[gi];
      if (!g.glyph.shape) continue;
      const double x = f.xmin + (g.x - f.hscroll) * 20;
      const double y = f.ymin + (g.baseline - top + 2) * 20;
      const double scale = g.size * 20 / g.glyph.em;
      // A glyph starting past the right edge is skipped, but later glyphs on the line are still
      // checked.
      if (x > f.xmax) continue;
      const render::Matrix place{scale, 0, 0, scale, x, y};
      const render::PixelRect bounds = render::ShapeDeviceBounds(*g.glyph.shape, m * place);
      if (bounds.Empty()) continue;
      if (g.glyph.index >= 0) {
        const render::Rgba color{static_cast<uint8_t>(g.color >> 16), static_cast<uint8_t>(g.color >> 8),
                                 static_cast<uint8_t>(g.color), 255};
        // Consecutive embedded glyphs share one GlyphRun while the font and colour match and the
        // run is still the last entry in the list.
        if (!run || run->characterId != g.glyph.fontId || !(run->color == color) || run != &out.entries.back()) {
          render::DrawEntry e;
          e.kind = render::DrawEntry::Kind::GlyphRun;
          e.matrix = m;
          e.cxform = cx;
          e.characterId = g.glyph.fontId;
          e.color = color;
          out.entries.push_back(std::move(e));
          run = &out.entries.back();
        }
        run->glyphs.push_back({g.glyph.index, x, y, scale});
        run->bounds = run->bounds.Union(bounds);
        continue;
      }
      // A device glyph ends any open run and is drawn as its own shape, painted in the glyph's
      // colour through Paint.
      run = nullptr;
      render::DrawEntry e;
      e.kind = render::DrawEntry::Kind::Shape;
      e.matrix = m * place;
      e.cxform = Paint(cx, g.color, 255);
      e.shape = g.glyph.shape;
      e.bounds = bounds;
      out.entries.push_back(std::move(e));
    }
  }
}

}  // namespace vlm::display
