// DefineShape 1-4 decoding.
#include "swf/shape.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vlm::swf {

namespace {

// Reads the fill and line style tables of one shape straight from the caller's Stream. version_ (1
// to 4, from ShapeVersion) decides the colour size, whether 0xFF escapes a count, and the line
// style layout, so ParseShape must call Styles exactly where a table begins.
class ShapeReader {
 public:
  ShapeReader(Stream& s, int version) : s_(s), version_(version) {}

  StyleSet Styles() {
    StyleSet set;
    size_t fills = Count();
    for (size_t i = 0; i < fills; ++i) set.fills.push_back(Fill());
    size_t lines = Count();
    for (size_t i = 0; i < lines; ++i) set.lines.push_back(Line());
    return set;
  }

 private:
  // DefineShape and DefineShape2 store RGB colours, which get opaque alpha; DefineShape3 and 4
  // store RGBA.
  Rgba Color() { return version_ >= 3 ? s_.ReadRgba() : s_.ReadRgb(); }

  // Style counts: a byte, where DefineShape2 and later escape 0xFF to a
  // 16-bit count.
  size_t Count() {
    size_t n = s_.U8();
    // In DefineShape a count byte of 0xFF means 255 styles, not an escape.
    if (n == 0xFF && version_ >= 2) n = s_.U16();
    return n;
  }

  Gradient ReadGradient(bool focal) {
    Gradient g;
    // The gradient header is a set of bit fields that starts on a byte boundary; its 4-bit count
    // allows at most 15 records.
    s_.Align();
    uint32_t spread = s_.UB(2);
    uint32_t interpolation = s_.UB(2);
    uint32_t count = s_.UB(4);
    g.spread = spread == 1 ? Gradient::Spread::Reflect : spread == 2 ? Gradient::Spread::Repeat : Gradient::Spread::Pad;
    g.interpolation = interpolation == 1 ? Gradient::Interpolation::LinearRgb : Gradient::Interpolation::Rgb;
    for (uint32_t i = 0; i < count; ++i) {
      GradientRecord r;
      r.ratio = s_.U8();
      r.color = Color();
      g.records.push_back(r);
    }
    // Only focal gradients (fill type 0x13) store the focal point, as an 8.8 value after the
    // records: a stored 0x0180 gives 1.5, which is clamped to 1.
    if (focal) g.focal = std::clamp(s_.Fixed8(), -1.0, 1.0);
    return g;
  }

  FillStyle Fill() {
    FillStyle f;
    uint8_t type = s_.U8();
    switch (type) {
      case 0x00:
        f.kind = FillStyle::Kind::Solid;
        f.color = Color();
        break;
      case 0x10:
      case 0x12:
      case 0x13:
        f.kind = type == 0x10   ? FillStyle::Kind::LinearGradient
                 : type == 0x12 ? FillStyle::Kind::RadialGradient
                                : FillStyle::Kind::FocalGradient;
        f.matrix = s_.ReadMatrix();
        f.gradient = ReadGradient(type == 0x13);
        // A gradient with no records keeps FillStyle's default colour.
        if (!f.gradient.records.empty()) f.color = f.gradient.records.front().color;
        break;
      case 0x40:
      case 0x41:
      case 0x42:
      case 0x43:
        f.kind = FillStyle::Kind::Bitmap;
        f.bitmapId = s_.U16();
        f.matrix = s_.ReadMatrix();
        // The low two bits of the bitmap types: 0x40 repeats and smooths, 0x41 clips and smooths,
        // 0x42 repeats without smoothing, 0x43 clips without smoothing.
        f.bitmapRepeat = type == 0x40 || type == 0x42;
        f.bitmapSmoothed = type == 0x40 || type == 0x41;
        f.color = Rgba{128, 128, 128, 255};
        break;
      default:
        // The size of an unknown fill type's data cannot be known, so the rest of the shape cannot
        // be read and decoding throws; Pos() - 1 is the offset of the type byte.
        throw SwfError("unknown fill style type " + std::to_string(type) + " at offset " +
                            std::to_string(s_.Pos() - 1));
    }
    return f;
  }

  static LineStyle::Cap Cap(uint32_t v) {
    return v == 1 ? LineStyle::Cap::None : v == 2 ? LineStyle::Cap::Square : LineStyle::Cap::Round;
  }

  LineStyle Line() {
    LineStyle l;
    l.width = s_.U16();
    // Before DefineShape4 a line style is only a width and a colour.
    if (version_ < 4) {
      l.color = Color();
      return l;
    }
    l.startCap = Cap(s_.UB(2));
    uint32_t join = s_.UB(2);
    l.join = join == 1 ? LineStyle::Join::Bevel : join == 2 ? LineStyle::Join::Miter : LineStyle::Join::Round;
    l.hasFill = s_.UB(1);
    l.noHScale = s_.UB(1);
    l.noVScale = s_.UB(1);
    l.pixelHinting = s_.UB(1);
    // Five bits between the pixel hinting and no-close flags are read and discarded.
    s_.UB(5);
    l.noClose = s_.UB(1);
    l.endCap = Cap(s_.UB(2));
    // The miter limit is stored only for miter joins, as an unsigned 8.8 value: 0x0300 gives 3.
    if (l.join == LineStyle::Join::Miter) l.miterLimit = s_.U16() / 256.0;
    // A filled stroke stores no colour of its own, so its colour is copied from the fill's single
    // colour.
    if (l.hasFill) {
      l.fill = Fill();
      l.color = l.fill.color;
    } else {
      l.color = s_.ReadRgba();
    }
    return l;
  }

  Stream& s_;
  int version_;
};

// Maps the four DefineShape tag codes to layout versions 1 to 4. Any other code throws, so
// ParseShape never reads a body whose layout it does not know.
int ShapeVersion(int tagCode) {
  switch (tagCode) {
    case 2:
      return 1;
    case 22:
      return 2;
    case 32:
      return 3;
    case 83:
      return 4;
    default:
      throw SwfError("tag " + std::to_string(tagCode) + " is not a shape definition");
  }
}

}  // namespace

// Reads the 4-bit width (stored minus 2), then deltas relative to the start point. A straight edge
// gets its control point at the midpoint, so every Edge can be drawn as a quadratic. For a curve
// from (100, 0) with control delta (10, 20) and anchor delta (5, -5), the control point is (110,
// 20) and the end is (115, 15), because the anchor delta is relative to the control point.
Edge ReadEdgeRecord(Stream& s, double x, double y) {
  Edge e{};
  e.x0 = x;
  e.y0 = y;
  const bool straight = s.UB(1);
  const int bits = static_cast<int>(s.UB(4)) + 2;
  if (straight) {
    int32_t dx = 0, dy = 0;
    // A straight edge stores either both deltas, or a second flag that selects a vertical line (dy
    // only) or a horizontal one (dx only).
    if (s.UB(1)) {  // general line
      dx = s.SB(bits);
      dy = s.SB(bits);
    } else if (s.UB(1)) {  // vertical
      dy = s.SB(bits);
    } else {
      dx = s.SB(bits);
    }
    e.x1 = x + dx;
    e.y1 = y + dy;
    e.cx = (e.x0 + e.x1) / 2;
    e.cy = (e.y0 + e.y1) / 2;
    e.curved = false;
  } else {
    e.cx = x + s.SB(bits);
    e.cy = y + s.SB(bits);
    e.x1 = e.cx + s.SB(bits);
    e.y1 = e.cy + s.SB(bits);
    e.curved = true;
  }
  return e;
}

std::shared_ptr<const Shape> ParseShape(int tagCode, Stream& s, int id) {
  const int version = ShapeVersion(tagCode);
  auto shape = std::make_shared<Shape>();
  shape->id = id;
  shape->bounds = s.ReadRect();
  shape->edgeBounds = shape->bounds;
  // Only DefineShape4 stores a second rectangle and a flags byte; bit 0x04 of that byte selects
  // non-zero winding.
  if (version == 4) {
    shape->edgeBounds = s.ReadRect();
    uint8_t flags = s.U8();
    shape->nonZeroWinding = (flags & 0x04) != 0;
  }

  ShapeReader reader(s, version);
  shape->styles.push_back(reader.Styles());
  // The 4-bit fill and line index widths follow the style tables and are replaced each time new
  // tables are read.
  s.Align();
  int fillBits = static_cast<int>(s.UB(4));
  int lineBits = static_cast<int>(s.UB(4));

  Path current;
  double x = 0, y = 0;
  // flush drops paths that have no edges or no style. A move leaves the style indices and styleSet
  // in current, so the next path keeps every style that a change record does not name.
  auto flush = [&] {
    if (!current.edges.empty() && (current.fill0 || current.fill1 || current.line)) {
      shape->paths.push_back(std::move(current));
    }
    current.edges.clear();
  };
  // Style indices past the end of the current tables name no style.
  auto checked = [&](uint32_t index, size_t count) { return index <= count ? static_cast<int>(index) : 0; };

  for (;;) {
    // A record whose first bit is 0 changes styles or position; five zero flag bits after it end
    // the shape.
    if (s.UB(1) == 0) {
      const uint32_t flags = s.UB(5);
      if (flags == 0) break;  // end of shape
      const bool newStyles = flags & 0x10, lineChange = flags & 0x08, fill1Change = flags & 0x04,
                 fill0Change = flags & 0x02, moveTo = flags & 0x01;
      // Every style change or move starts a new path, so each path has a single set of styles and
      // connected edges.
      flush();
      if (moveTo) {
        // Move targets are absolute shape coordinates, not deltas from the pen.
        int bits = static_cast<int>(s.UB(5));
        x = s.SB(bits);
        y = s.SB(bits);
      }
      // The indices come before any new tables in the record but select
      // from them; tables that are replaced leave no style selected.
      uint32_t fill0 = fill0Change ? s.UB(fillBits) : 0;
      uint32_t fill1 = fill1Change ? s.UB(fillBits) : 0;
      uint32_t line = lineChange ? s.UB(lineBits) : 0;
      if (newStyles) {
        shape->styles.push_back(reader.Styles());
        s.Align();
        fillBits = static_cast<int>(s.UB(4));
        lineBits = static_cast<int>(s.UB(4));
        current.styleSet = shape->styles.size() - 1;
        current.fill0 = current.fill1 = current.line = 0;
      }
      // The indices are checked against the tables of current.styleSet, which are the new tables
      // when this record brought them.
      const StyleSet& set = shape->styles[current.styleSet];
      if (fill0Change) current.fill0 = checked(fill0, set.fills.size());
      if (fill1Change) current.fill1 = checked(fill1, set.fills.size());
      if (lineChange) current.line = checked(line, set.lines.size());
      continue;
    }
    // The pen moves to each edge's end, so the next edge starts there.
    const Edge e = ReadEdgeRecord(s, x, y);
    x = e.x1;
    y = e.y1;
    current.edges.push_back(e);
  }
  flush();
  s.Align();
  shape->UpdateExtent();
  return shape;
}

// Recomputes extent from every edge point, control points included. A quadratic lies inside the
// hull of its three points, so the box holds the whole curve. With no edges, hasEdges stays false
// and the box is all zeros.
void Shape::UpdateExtent() {
  hasEdges = false;
  maxLineWidth = 0;
  maxMiter = 1;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Path& p : paths) {
    for (const Edge& e : p.edges) {
      const double xs[] = {e.x0, e.cx, e.x1}, ys[] = {e.y0, e.cy, e.y1};
      for (int i = 0; i < 3; ++i) {
        if (!hasEdges) {
          x0 = x1 = xs[i];
          y0 = y1 = ys[i];
          hasEdges = true;
        }
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
      }
    }
  }
  // Coordinates are rounded outward so fractional edge points stay inside the integer box.
  extent = {static_cast<int32_t>(std::floor(x0)), static_cast<int32_t>(std::ceil(x1)),
            static_cast<int32_t>(std::floor(y0)), static_cast<int32_t>(std::ceil(y1))};
  // Widths and miter limits come from every style set, whether or not a path uses them; maxMiter
  // stays 1 when no line has a miter join.
  for (const StyleSet& set : styles) {
    for (const LineStyle& l : set.lines) {
      maxLineWidth = std::max(maxLineWidth, l.width);
      if (l.join == LineStyle::Join::Miter) maxMiter = std::max(maxMiter, l.miterLimit);
    }
  }
}

}  // namespace vlm::swf
