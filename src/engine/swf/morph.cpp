/*
 * Decodes a morph shape tag into a start shape and an end shape that share one path layout, and
 * builds the shape drawn at any ratio between them. ParseMorphShape reads paired style tables with
 * ReadFill and ReadLine, reads both edge lists with ReadEdges, then writes the end edges one by
 * one into a copy of the start's paths. MorphAt copies the start shape and replaces every number
 * with a linear blend of the two ends. It indexes both shapes by the same path, edge and style
 * positions, so it relies on the one-for-one pairing that ParseMorphShape builds.
 */
#include "swf/morph.h"

#include <cmath>
#include <algorithm>
#include <cmath>
#include <string>

#include "swf/stream.h"

namespace vlm::swf {

namespace {

// Maps a two-bit cap code: 1 gives None, 2 gives Square, and 0, 3 or anything else gives Round.
LineStyle::Cap CapOf(uint32_t v) {
  return v == 1 ? LineStyle::Cap::None : v == 2 ? LineStyle::Cap::Square : LineStyle::Cap::Round;
}

// A count byte of 0xFF is an escape: the real count follows as a U16, so 0xFF itself can only be
// expressed that way.
size_t Count(Stream& s) {
  size_t n = s.U8();
  if (n == 0xFF) n = s.U16();
  return n;
}

// One morph fill style: its start and end forms.
void ReadFill(Stream& s, FillStyle& a, FillStyle& b) {
  // The start and end forms always share one type byte, so kind, bitmap id and flags are set on
  // both together and only colours and matrices are read twice.
  const uint8_t type = s.U8();
  if (type == 0x00) {
    a.color = s.ReadRgba();
    b.color = s.ReadRgba();
    return;
  }
  if (type == 0x10 || type == 0x12 || type == 0x13) {
    a.kind = b.kind = type == 0x10 ? FillStyle::Kind::LinearGradient
                      : type == 0x12 ? FillStyle::Kind::RadialGradient
                                     : FillStyle::Kind::FocalGradient;
    a.matrix = s.ReadMatrix();
    b.matrix = s.ReadMatrix();
    // Only the low four bits count gradient stops, so at most 15 pairs are read. Each pair
    // interleaves start and end, and the records stay index-aligned for MixFill.
    const int n = s.U8() & 0x0F;
    for (int i = 0; i < n; ++i) {
      GradientRecord ra, rb;
      ra.ratio = s.U8();
      ra.color = s.ReadRgba();
      rb.ratio = s.U8();
      rb.color = s.ReadRgba();
      a.gradient.records.push_back(ra);
      b.gradient.records.push_back(rb);
    }
    if (n == 0) throw SwfError("a morph gradient without colours");
    return;
  }
  // The four bitmap codes split by two flags: 0x40 repeats and smooths, 0x41 only smooths, 0x42
  // only repeats, 0x43 does neither.
  if (type >= 0x40 && type <= 0x43) {
    a.kind = b.kind = FillStyle::Kind::Bitmap;
    a.bitmapId = b.bitmapId = s.U16();
    a.matrix = s.ReadMatrix();
    b.matrix = s.ReadMatrix();
    a.bitmapRepeat = b.bitmapRepeat = type == 0x40 || type == 0x42;
    a.bitmapSmoothed = b.bitmapSmoothed = type == 0x40 || type == 0x41;
    return;
  }
  throw SwfError("unknown morph fill type " + std::to_string(type));
}

// The first form has only widths and two colours. The second adds one shared set of flag bits, an
// optional miter limit and either a fill or a colour pair.
void ReadLine(Stream& s, bool v2, LineStyle& a, LineStyle& b) {
  a.width = s.U16();
  b.width = s.U16();
  if (!v2) {
    a.color = s.ReadRgba();
    b.color = s.ReadRgba();
    return;
  }
  // The flag bits start on a byte boundary after the two widths.
  s.Align();
  a.startCap = CapOf(s.UB(2));
  const uint32_t join = s.UB(2);
  a.join = join == 1 ? LineStyle::Join::Bevel : join == 2 ? LineStyle::Join::Miter : LineStyle::Join::Round;
  a.hasFill = s.UB(1);
  a.noHScale = s.UB(1);
  a.noVScale = s.UB(1);
  a.pixelHinting = s.UB(1);
  s.UB(5);
  a.noClose = s.UB(1);
  a.endCap = CapOf(s.UB(2));
  // The limit is read only for miter joins; as 8.8 fixed point a stored 768 becomes 3.0.
  if (a.join == LineStyle::Join::Miter) a.miterLimit = s.U16() / 256.0;
  // Both widths are saved because the `b = a` copies below overwrite b's width with a's; restoring
  // them keeps the two end widths distinct.
  const uint16_t wa = a.width, wb = b.width;
  // Caps, join and flags are copied to the end form before its fill is read, so both ends share
  // them. The colours are taken from the fill's colour, which ReadFill sets only for a solid fill.
  if (a.hasFill) {
    b = a;
    ReadFill(s, a.fill, b.fill);
    a.color = a.fill.color;
    b.color = b.fill.color;
  } else {
    a.color = s.ReadRgba();
    const Rgba end = s.ReadRgba();
    b = a;
    b.color = end;
  }
  a.width = wa;
  b.width = wb;
}

// The edge records of a SHAPE: style changes (start shape only) start new
// paths; with `paths` null only the edges are kept, in order.
void ReadEdges(Stream& s, std::vector<Path>* paths, std::vector<Edge>& edges, size_t fills, size_t lines) {
  // The fill and line index widths in bits come first, byte-aligned; every index in style-change
  // records below is read with these widths.
  s.Align();
  const int fillBits = static_cast<int>(s.UB(4));
  const int lineBits = static_cast<int>(s.UB(4));
  double x = 0, y = 0;
  Path current;
  auto flush = [&] {
    if (paths && !current.edges.empty()) paths->push_back(current);
    current.edges.clear();
  };
  for (;;) {
    // A zero first bit marks a style-change record, and all five flag bits zero marks the end of
    // the edges.
    if (s.UB(1) == 0) {
      const uint32_t flags = s.UB(5);
      if (flags == 0) break;
      // A single style table serves the whole morph, so a record that would add style tables is
      // rejected and the whole shape fails.
      if (flags & 0x10) throw SwfError("new styles inside a morph shape");
      // Any style change closes the current path before its settings change, so each Path has one
      // fill0, fill1 and line.
      flush();
      if (flags & 0x01) {
        const int bits = static_cast<int>(s.UB(5));
        x = s.SB(bits);
        y = s.SB(bits);
      }
      // An index above the table size falls back to 0. With three fills, index 5 becomes 0, while
      // 3 is kept because indices count from 1.
      auto pick = [](uint32_t v, size_t n) { return v <= n ? static_cast<int>(v) : 0; };
      if (flags & 0x02) current.fill0 = pick(s.UB(fillBits), fills);
      if (flags & 0x04) current.fill1 = pick(s.UB(fillBits), fills);
      if (flags & 0x08) current.line = pick(s.UB(lineBits), lines);
      continue;
    }
    // Edges are read relative to the running pen position, which is advanced to each edge's end
    // point.
    const Edge e = ReadEdgeRecord(s, x, y);
    x = e.x1;
    y = e.y1;
    current.edges.push_back(e);
    edges.push_back(e);
  }
  flush();
}

// Linear blend: t 0 gives a, t 1 gives b. Mix8 rounds to the nearest integer, so 0 and 255 at t
// 0.5 give 128.
double Mix(double a, double b, double t) { return a + (b - a) * t; }
uint8_t Mix8(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(Mix(a, b, t))); }
Rgba MixColour(const Rgba& a, const Rgba& b, double t) {
  return {Mix8(a.r, b.r, t), Mix8(a.g, b.g, t), Mix8(a.b, b.b, t), Mix8(a.a, b.a, t)};
}
Matrix MixMatrix(const Matrix& a, const Matrix& b, double t) {
  return {Mix(a.a, b.a, t), Mix(a.b, b.b, t), Mix(a.c, b.c, t), Mix(a.d, b.d, t), Mix(a.tx, b.tx, t), Mix(a.ty, b.ty, t)};
}
// Everything but colour, matrix and gradient stops comes from the start form. Stops are blended
// pairwise up to the shorter list, which ReadFill keeps equal.
FillStyle MixFill(const FillStyle& a, const FillStyle& b, double t) {
  FillStyle f = a;
  f.color = MixColour(a.color, b.color, t);
  f.matrix = MixMatrix(a.matrix, b.matrix, t);
  for (size_t i = 0; i < f.gradient.records.size() && i < b.gradient.records.size(); ++i) {
    f.gradient.records[i].ratio = Mix8(a.gradient.records[i].ratio, b.gradient.records[i].ratio, t);
    f.gradient.records[i].color = MixColour(a.gradient.records[i].color, b.gradient.records[i].color, t);
  }
  return f;
}

}  // namespace

// Tag 84 adds separate edge bounds and a flag byte; otherwise the edge bounds repeat the outer
// bounds.
std::shared_ptr<const MorphShape> ParseMorphShape(int tagCode, Stream& s, int id) {
  const bool v2 = tagCode == 84;
  auto m = std::make_shared<MorphShape>();
  m->start.id = m->end.id = id;
  m->start.bounds = m->start.edgeBounds = s.ReadRect();
  m->end.bounds = m->end.edgeBounds = s.ReadRect();
  if (v2) {
    m->start.edgeBounds = s.ReadRect();
    m->end.edgeBounds = s.ReadRect();
    s.U8();  // stroke scaling flags
  }
  // The end edges are read straight after the start edges, so this offset is skipped unused.
  s.U32();  // offset of the end edges
  StyleSet a, b;
  const size_t fills = Count(s);
  for (size_t i = 0; i < fills; ++i) {
    a.fills.emplace_back();
    b.fills.emplace_back();
    ReadFill(s, a.fills.back(), b.fills.back());
  }
  const size_t lines = Count(s);
  for (size_t i = 0; i < lines; ++i) {
    a.lines.emplace_back();
    b.lines.emplace_back();
    ReadLine(s, v2, a.lines.back(), b.lines.back());
  }
  // Each end gets a single StyleSet, the one MorphAt reads as styles[0].
  m->start.styles = {a};
  m->end.styles = {b};
  std::vector<Edge> startEdges, endEdges;
  ReadEdges(s, &m->start.paths, startEdges, fills, lines);
  ReadEdges(s, nullptr, endEdges, fills, lines);
  // The end edges follow the start's paths one for one; a straight edge
  // paired with a curve bends through its midpoint.
  m->end.paths = m->start.paths;
  // k walks the end edges in the order the start's paths hold them. For example, 3 start edges
  // across two paths take end edges 0, 1 and 2.
  size_t k = 0;
  for (Path& p : m->end.paths)
    for (Edge& e : p.edges) {
      if (k < endEdges.size()) e = endEdges[k];
      ++k;
    }
  // A count mismatch either way restores the start's paths. With 4 start edges and 3 end edges, k
  // reaches 4, so the end stays identical to the start.
  if (k != endEdges.size()) m->end.paths = m->start.paths;  // outlines that do not pair: no motion
  m->start.UpdateExtent();
  m->end.UpdateExtent();
  return m;
}

std::shared_ptr<const Shape> MorphAt(const MorphShape& m, int ratio) {
  // Ratios outside 0 to 65535 are clamped first. Ratio 32768 gives t of about 0.500008.
  const double t = std::clamp(ratio, 0, 65535) / 65535.0;
  // The result starts as a full copy of the start shape, so ids, path styles and style kinds come
  // from the start and only numbers are replaced below.
  auto out = std::make_shared<Shape>(m.start);
  StyleSet& set = out->styles[0];
  const StyleSet& a = m.start.styles[0];
  const StyleSet& b = m.end.styles[0];
  for (size_t i = 0; i < set.fills.size(); ++i) set.fills[i] = MixFill(a.fills[i], b.fills[i], t);
  for (size_t i = 0; i < set.lines.size(); ++i) {
    // A width is blended and rounded, so 20 and 40 at t 0.5 give 30.
    set.lines[i].width = static_cast<uint16_t>(std::lround(Mix(a.lines[i].width, b.lines[i].width, t)));
    set.lines[i].color = MixColour(a.lines[i].color, b.lines[i].color, t);
    if (set.lines[i].hasFill) set.lines[i].fill = MixFill(a.lines[i].fill, b.lines[i].fill, t);
  }
  // The same index runs over both shapes, which relies on the end having the start's path and edge
  // counts. An edge is curved if either end is.
  for (size_t p = 0; p < out->paths.size(); ++p)
    for (size_t i = 0; i < out->paths[p].edges.size(); ++i) {
      const Edge& ea = m.start.paths[p].edges[i];
      const Edge& eb = m.end.paths[p].edges[i];
      out->paths[p].edges[i] = {Mix(ea.x0, eb.x0, t), Mix(ea.y0, eb.y0, t), Mix(ea.cx, eb.cx, t), Mix(ea.cy, eb.cy, t),
                                Mix(ea.x1, eb.x1, t), Mix(ea.y1, eb.y1, t), ea.curved || eb.curved};
    }
  // Each bound is blended and rounded to whole units, the same way widths are.
  auto mixRect = [&](const Rect& ra, const Rect& rb) {
    return Rect{static_cast<int32_t>(std::lround(Mix(ra.xmin, rb.xmin, t))),
                static_cast<int32_t>(std::lround(Mix(ra.xmax, rb.xmax, t))),
                static_cast<int32_t>(std::lround(Mix(ra.ymin, rb.ymin, t))),
                static_cast<int32_t>(std::lround(Mix(ra.ymax, rb.ymax, t)))};
  };
  out->bounds = mixRect(m.start.bounds, m.end.bounds);
  out->edgeBounds = mixRect(m.start.edgeBounds, m.end.edgeBounds);
  // The extent is recomputed from the blended edges and bounds, since the copy still holds the
  // start's.
  out->UpdateExtent();
  return out;
}

}  // namespace vlm::swf
