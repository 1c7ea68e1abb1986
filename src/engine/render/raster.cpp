#include "render/raster.h"

#include <algorithm>
#include <cmath>

namespace vlm::render {

namespace {

using Color4 = std::array<float, 4>;  // premultiplied a, r, g, b in 0..255

Color4 Premultiply(float a, float r, float g, float b) { return {a, r * a / 255.f, g * a / 255.f, b * a / 255.f}; }

double SrgbToLinear(double c) {
  c /= 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c) {
  c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return std::clamp(c * 255, 0.0, 255.0);
}

// 256 colours along a gradient: before the first record its colour, after
// the last its colour, linear between records in sRGB or linear light.
std::vector<Color4> BuildRamp(const Gradient& g, const ColorTransform& cx) {
  std::vector<Rgba> colors;
  for (const auto& r : g.records) colors.push_back(cx.Apply(r.color));
  const bool linear = g.interpolation == Gradient::Interpolation::LinearRgb;
  std::vector<Color4> ramp(256);
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    while (k + 1 < g.records.size() && g.records[k + 1].ratio <= i) ++k;
    const Rgba& c0 = colors[k];
    if (k + 1 >= g.records.size() || i <= g.records[k].ratio) {
      ramp[i] = Premultiply(c0.a, c0.r, c0.g, c0.b);
      continue;
    }
    const Rgba& c1 = colors[k + 1];
    const double f = static_cast<double>(i - g.records[k].ratio) / (g.records[k + 1].ratio - g.records[k].ratio);
    auto mix = [&](uint8_t a, uint8_t b) {
      if (!linear) return a + (b - a) * f;
      return LinearToSrgb(SrgbToLinear(a) + (SrgbToLinear(b) - SrgbToLinear(a)) * f);
    };
    const double alpha = c0.a + (c1.a - c0.a) * f;
    ramp[i] = Premultiply(static_cast<float>(alpha), static_cast<float>(mix(c0.r, c1.r)),
                          static_cast<float>(mix(c0.g, c1.g)), static_cast<float>(mix(c0.b, c1.b)));
  }
  return ramp;
}

// The colour of a paint at a device point (a pixel centre).
const Color4& PaintAt(const Paint& p, double x, double y) {
  if (p.kind == Paint::Kind::Solid) return p.color;
  if (p.kind == Paint::Kind::Bitmap) {
    const Matrix& b = p.toBitmap;
    const int w = p.bitmap->width, h = p.bitmap->height;
    auto index = [&](int64_t i, int size) {
      if (p.repeat) return static_cast<int>(((i % size) + size) % size);
      return static_cast<int>(std::clamp<int64_t>(i, 0, size - 1));
    };
    auto cell = [](double v) {
      return std::isfinite(v) ? static_cast<int64_t>(std::floor(std::clamp(v, -1e15, 1e15))) : int64_t{0};
    };
    const double bx = b.a * x + b.c * y + b.tx, by = b.b * x + b.d * y + b.ty;
    uint32_t px;
    if (!p.smooth) {
      px = p.bitmap->pixels[static_cast<size_t>(index(cell(by), h)) * w + index(cell(bx), w)];
    } else {
      // Bilinear: the four pixels whose centres surround the point, weighted
      // by distance in 1/256 steps; premultiplied channels mix without
      // fringes. Two channels are mixed at a time.
      const double fx = bx - 0.5, fy = by - 0.5;
      const int64_t x0 = cell(fx), y0 = cell(fy);
      const uint32_t wx = std::isfinite(fx) ? static_cast<uint32_t>((fx - static_cast<double>(x0)) * 256) : 0;
      const uint32_t wy = std::isfinite(fy) ? static_cast<uint32_t>((fy - static_cast<double>(y0)) * 256) : 0;
      const int u0 = index(x0, w), u1 = index(x0 + 1, w), v0 = index(y0, h), v1 = index(y0 + 1, h);
      const uint32_t* row0 = &p.bitmap->pixels[static_cast<size_t>(v0) * w];
      const uint32_t* row1 = &p.bitmap->pixels[static_cast<size_t>(v1) * w];
      auto mix = [](uint32_t a, uint32_t b, uint32_t t) {
        const uint32_t rb = ((a & 0xFF00FF) * (256 - t) + (b & 0xFF00FF) * t + 0x800080) >> 8 & 0xFF00FF;
        const uint32_t ag = (((a >> 8) & 0xFF00FF) * (256 - t) + ((b >> 8) & 0xFF00FF) * t + 0x800080) & 0xFF00FF00;
        return rb | ag;
      };
      px = mix(mix(row0[u0], row0[u1], wx), mix(row1[u0], row1[u1], wx), wy);
    }
    const float a = static_cast<float>(px >> 24);
    const float r = static_cast<float>((px >> 16) & 0xFF), g = static_cast<float>((px >> 8) & 0xFF),
                bl = static_cast<float>(px & 0xFF);
    if (p.plainColors) {
      p.sample = {a, r, g, bl};
    } else if (a == 0) {
      const Rgba c = p.cx.Apply(Rgba{0, 0, 0, 0});
      p.sample = Premultiply(c.a, c.r, c.g, c.b);
    } else {
      auto straight = [&](float c) { return static_cast<uint8_t>(std::min(255.f, c * 255.f / a + 0.5f)); };
      const Rgba c = p.cx.Apply(Rgba{straight(r), straight(g), straight(bl), static_cast<uint8_t>(a)});
      p.sample = Premultiply(c.a, c.r, c.g, c.b);
    }
    return p.sample;
  }
  const Matrix& m = p.toGradient;
  const double gx = m.a * x + m.c * y + m.tx, gy = m.b * x + m.d * y + m.ty;
  double t;
  switch (p.kind) {
    case Paint::Kind::Linear:
      t = (gx + 1) / 2;
      break;
    case Paint::Kind::Radial:
      t = std::hypot(gx, gy);
      break;
    default: {
      // The ray from the focal point F through the pixel P meets the unit
      // circle at F + s(P - F); the pixel sits at 1/s of the way out.
      const double f = std::clamp(p.focal, -0.998, 0.998);
      const double dx = gx - f, dy = gy;
      const double a = dx * dx + dy * dy, b = f * dx, c = f * f - 1;
      if (a <= 0) {
        t = 0;
        break;
      }
      const double s = (-b + std::sqrt(b * b - a * c)) / a;
      t = 1 / s;
      break;
    }
  }
  if (!std::isfinite(t)) t = 0;
  switch (p.spread) {
    case Gradient::Spread::Repeat:
      t -= std::floor(t);
      break;
    case Gradient::Spread::Reflect:
      t = std::fabs(t - 2 * std::floor(t / 2));  // 0..2
      if (t > 1) t = 2 - t;
      break;
    case Gradient::Spread::Pad:
      break;
  }
  t = std::clamp(t, 0.0, 1.0);
  return p.ramp[static_cast<size_t>(t * 255 + 0.5)];
}

// Packs a premultiplied colour, keeping every channel within alpha as
// Over() relies on.
inline uint32_t Pack(const float* c) {
  const uint32_t a = static_cast<uint32_t>(std::min(255.f, c[0] + 0.5f));
  auto ch = [a](float v) { return std::min(a, static_cast<uint32_t>(std::min(255.f, v + 0.5f))); };
  return a << 24 | ch(c[1]) << 16 | ch(c[2]) << 8 | ch(c[3]);
}

// Source-over of a premultiplied pixel: dst * (255 - alpha) / 255, rounded,
// plus src, two channels at a time. With src channels at most its alpha no
// channel can pass 255.
inline uint32_t Over(uint32_t src, uint32_t dst) {
  const uint32_t inv = 255 - (src >> 24);
  if (inv == 0) return src;
  if (inv == 255) return dst;
  uint32_t rb = (dst & 0x00FF00FF) * inv + 0x00800080;
  rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  uint32_t ag = ((dst >> 8) & 0x00FF00FF) * inv + 0x00800080;
  ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
  return src + rb + ag;
}

// A premultiplied colour scaled by coverage (0..255), two channels at a time.
inline uint32_t Scale(uint32_t argb, uint32_t cover) {
  uint32_t rb = (argb & 0x00FF00FF) * cover + 0x00800080;
  rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  uint32_t ag = ((argb >> 8) & 0x00FF00FF) * cover + 0x00800080;
  ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
  return rb | ag;
}

void BlendSpan(uint32_t* row, int x0, int x1, uint32_t src) {
  if ((src >> 24) == 255) {
    std::fill(row + x0, row + x1, src);
  } else if (src != 0) {
    for (int x = x0; x < x1; ++x) row[x] = Over(src, row[x]);
  }
}

inline float Coverage(float v, FillRule rule) {
  v = std::fabs(v);
  if (v <= 1) return v;
  if (rule == FillRule::NonZero) return 1;
  if (v > 2) v = std::fmod(v, 2.f);
  return v > 1 ? 2 - v : v;
}

constexpr float kEmpty = 1.f / 1024;  // accumulated cover this close to 0 is a closed outline

}  // namespace

Paint Paint::Solid(Rgba c) {
  Paint p;
  p.color = Premultiply(c.a, c.r, c.g, c.b);
  p.argb = Pack(p.color.data());
  return p;
}

Paint Paint::ForFill(const FillStyle& fill, const Matrix& toDevice, const ColorTransform& cx,
                     const Library* library, bool smoothing) {
  switch (fill.kind) {
    case FillStyle::Kind::Solid:
      return Solid(cx.Apply(fill.color));
    case FillStyle::Kind::Bitmap: {
      const Bitmap* bitmap = library ? library->FindBitmap(fill.bitmapId) : nullptr;
      Matrix inverse;
      if (!bitmap || !bitmap->HasPixels() || !(toDevice * fill.matrix).Invert(inverse)) {
        return Solid(cx.Apply(Rgba{128, 128, 128, 255}));
      }
      Paint p;
      p.kind = Kind::Bitmap;
      p.bitmap = bitmap;
      p.toBitmap = inverse;
      p.repeat = fill.bitmapRepeat;
      p.smooth = fill.bitmapSmoothed && smoothing;
      p.cx = cx;
      p.plainColors = cx == ColorTransform{};
      return p;
    }
    default:
      break;
  }
  const auto& records = fill.gradient.records;
  if (records.empty()) return Solid(Rgba{0, 0, 0, 0});
  Matrix inverse;
  if (!(toDevice * fill.matrix).Invert(inverse)) {
    // A gradient squeezed to nothing: the outermost colour covers the fill.
    return Solid(cx.Apply(records.back().color));
  }
  Paint p;
  p.kind = fill.kind == FillStyle::Kind::LinearGradient   ? Kind::Linear
           : fill.kind == FillStyle::Kind::RadialGradient ? Kind::Radial
                                                          : Kind::Focal;
  const double k = 1.0 / 16384;
  p.toGradient = Matrix{k, 0, 0, k, 0, 0} * inverse;
  p.spread = fill.gradient.spread;
  p.focal = fill.gradient.focal;
  p.ramp = BuildRamp(fill.gradient, cx);
  return p;
}

void Rasterizer::Begin(Canvas& canvas, bool antialias, PixelRect clip) {
  canvas_ = &canvas;
  clip_ = clip.Intersect(canvas.Area());
  antialias_ = antialias;
  cells_.clear();
}

void Rasterizer::AddCell(int row, int x, float cover, float area, int right, int left) {
  if (right >= 0) cells_.push_back({row, x, right, cover, area});
  if (left >= 0) cells_.push_back({row, x, left, -cover, -area});
}

void Rasterizer::AddLine(double x0, double y0, double x1, double y1, int right, int left) {
  if (!canvas_ || clip_.Empty() || (right < 0 && left < 0) || y0 == y1) return;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // The clip's edges: left, right, top and bottom.
  const double l = clip_.x0, w = clip_.x1, top = clip_.y0, h = clip_.y1;
  float dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  if (y1 <= top || y0 >= h) return;
  const double dx = x1 - x0, dy = y1 - y0;

  if (!antialias_) {
    // Rows whose centre lies in [y0, y1); the pixel whose centre is at or
    // right of the crossing starts the change.
    const int first = static_cast<int>(std::max(top, std::ceil(y0 - 0.5)));
    const int last = static_cast<int>(std::min(h - 1, std::ceil(y1 - 0.5) - 1));
    for (int r = first; r <= last; ++r) {
      const double x = x0 + dx * ((r + 0.5 - y0) / dy);
      const double px = std::clamp(std::ceil(x - 0.5), l, w);
      if (px < w) AddCell(r, static_cast<int>(px), dir, dir, right, left);
    }
    return;
  }

  // Clip to the rows of the clip.
  const double t0 = y0 < top ? (top - y0) / dy : 0, t1 = y1 > h ? (h - y0) / dy : 1;
  double ax = x0 + dx * t0, ay = std::max(y0, top);
  double bx = t1 == 1 ? x1 : x0 + dx * t1, by = std::min(y1, h);
  if (!std::isfinite(ax) || !std::isfinite(bx) || !(by > ay)) return;
  // Split where the segment crosses the left and right clip edges. Pieces
  // left of the clip still change the cover of every pixel in their rows,
  // so they run down the left edge; pieces right of it change nothing.
  double ts[4] = {0, 1, 1, 1};
  int nt = 1;
  const double sx = bx - ax;
  for (double edge : {l, w}) {
    if (sx != 0) {
      const double t = (edge - ax) / sx;
      if (t > 0 && t < 1) ts[nt++] = t;
    }
  }
  if (nt == 3 && ts[1] > ts[2]) std::swap(ts[1], ts[2]);
  ts[nt++] = 1;
  for (int i = 0; i + 1 < nt; ++i) {
    if (!(ts[i + 1] > ts[i])) continue;
    const double pa = ax + sx * ts[i], pb = ts[i + 1] == 1 ? bx : ax + sx * ts[i + 1];
    const double ya = ay + (by - ay) * ts[i], yb = ts[i + 1] == 1 ? by : ay + (by - ay) * ts[i + 1];
    const double mid = (pa + pb) / 2;
    if (mid >= w) continue;
    if (mid <= l) {
      AddClippedLine(l, ya, l, yb, dir, right, left);
    } else {
      AddClippedLine(std::clamp(pa, l, w), ya, std::clamp(pb, l, w), yb, dir, right, left);
    }
  }
}

void Rasterizer::AddClippedLine(double x0, double y0, double x1, double y1, float dir, int right, int left) {
  if (!(y1 > y0)) return;
  const int h = clip_.y1;
  const int first = static_cast<int>(std::floor(y0));
  const int last = std::min(h - 1, static_cast<int>(std::ceil(y1)) - 1);
  const double slope = (x1 - x0) / (y1 - y0);
  for (int r = first; r <= last; ++r) {
    const double ya = std::max<double>(y0, r), yb = std::min<double>(y1, r + 1);
    if (!(yb > ya)) continue;
    const double xa = ya == y0 ? x0 : x0 + (ya - y0) * slope;
    const double xb = yb == y1 ? x1 : x0 + (yb - y0) * slope;
    AddRowSpan(r, xa, xb, static_cast<float>((yb - ya) * dir), right, left);
  }
}

void Rasterizer::AddRowSpan(int row, double xa, double xb, float dy, int right, int left) {
  const double w = clip_.x1;
  xa = std::clamp(xa, static_cast<double>(clip_.x0), w);
  xb = std::clamp(xb, static_cast<double>(clip_.x0), w);
  if (xa > xb) std::swap(xa, xb);
  const int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
  if (ia == ib) {
    if (ia < clip_.x1) AddCell(row, ia, dy, static_cast<float>(dy * (1 - ((xa + xb) / 2 - ia))), right, left);
    return;
  }
  // A straight piece within one row: each cell gets the share of the height
  // matching its share of the width, and the area right of the piece.
  const double perX = dy / (xb - xa);
  for (int k = ia; k <= ib && k < clip_.x1; ++k) {
    const double lo = std::max<double>(xa, k), hi = std::min<double>(xb, k + 1);
    if (!(hi > lo)) continue;
    const double share = (hi - lo) * perX;
    AddCell(row, k, static_cast<float>(share), static_cast<float>(share * (1 - ((lo + hi) / 2 - k))), right, left);
  }
}

void Rasterizer::Fill(const std::vector<Paint>& paints, FillRule rule) {
  if (!canvas_ || cells_.empty()) return;
  // Bucket the cells by row (a counting sort), then order each row by x:
  // rows hold few cells, so this beats sorting the whole list.
  int minY = cells_.front().y, maxY = minY;
  for (const Cell& c : cells_) {
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  rowStart_.assign(static_cast<size_t>(maxY - minY) + 2, 0);
  for (const Cell& c : cells_) ++rowStart_[c.y - minY + 1];
  for (size_t r = 1; r < rowStart_.size(); ++r) rowStart_[r] += rowStart_[r - 1];
  sorted_.resize(cells_.size());
  {
    std::vector<uint32_t>& next = rowNext_;
    next.assign(rowStart_.begin(), rowStart_.end() - 1);
    for (const Cell& c : cells_) sorted_[next[c.y - minY]++] = c;
  }
  const size_t n = paints.size();
  acc_.assign(n, 0.f);
  cellCover_.assign(n, 0.f);
  cellArea_.assign(n, 0.f);
  active_.assign(n, 0);
  live_.clear();
  auto byX = [](const Cell& a, const Cell& b) { return a.x < b.x; };
  // One solid style, as for every stroke and most fills, takes a lighter path.
  const bool single = n == 1 && paints[0].kind == Paint::Kind::Solid;
  for (size_t r = 0; r + 1 < rowStart_.size(); ++r) {
    const size_t begin = rowStart_[r], end = rowStart_[r + 1];
    if (begin == end) continue;
    Cell* first = sorted_.data() + begin;
    Cell* last = sorted_.data() + end;
    if (end - begin <= 16) {
      for (Cell* c = first + 1; c < last; ++c) {  // insertion sort
        const Cell v = *c;
        Cell* d = c;
        for (; d > first && d[-1].x > v.x; --d) *d = d[-1];
        *d = v;
      }
    } else {
      std::sort(first, last, byX);
    }
    if (single) {
      CompositeRowSolid(minY + static_cast<int>(r), begin, end, paints[0].argb, rule);
    } else {
      CompositeRow(minY + static_cast<int>(r), begin, end, paints, rule);
    }
  }
  cells_.clear();
}

void Rasterizer::CompositeRowSolid(int y, size_t begin, size_t end, uint32_t argb, FillRule rule) {
  const int width = clip_.x1;  // spans run to the clip's right edge
  uint32_t* row = canvas_->pixels.data() + static_cast<size_t>(y) * canvas_->width;
  float acc = 0;
  size_t i = begin;
  while (i < end) {
    const int x = sorted_[i].x;
    float cover = 0, area = 0;
    for (; i < end && sorted_[i].x == x; ++i) {
      cover += sorted_[i].cover;
      area += sorted_[i].area;
    }
    const uint32_t edge = static_cast<uint32_t>(Coverage(acc + area, rule) * 255 + 0.5f);
    if (edge) row[x] = Over(Scale(argb, edge), row[x]);
    acc += cover;
    const int next = i < end ? sorted_[i].x : width;
    if (next > x + 1) {
      const uint32_t span = static_cast<uint32_t>(Coverage(acc, rule) * 255 + 0.5f);
      if (span) BlendSpan(row, x + 1, next, Scale(argb, span));
    }
  }
}

void Rasterizer::CompositeRow(int y, size_t begin, size_t end, const std::vector<Paint>& paints, FillRule rule) {
  const int width = clip_.x1;  // spans run to the clip's right edge
  uint32_t* row = canvas_->pixels.data() + static_cast<size_t>(y) * canvas_->width;
  const double cy = y + 0.5;

  // The colour of pixel x given each live style's coverage: styles are
  // stacked from the highest index down, each taking at most the coverage
  // left uncovered by those above, so abutting fills add up to full coverage.
  float coverage[64];
  std::vector<float> coverageHeap;
  auto source = [&](int x, const float* cov, bool& varies) {
    float out[4] = {0, 0, 0, 0};
    float budget = 1;
    varies = false;
    for (size_t k = live_.size(); k-- > 0 && budget > 0;) {
      const float c = std::min(cov[k], budget);
      if (c <= 0) continue;
      budget -= c;
      const Paint& p = paints[live_[k]];
      if (p.kind != Paint::Kind::Solid) varies = true;
      const Color4& col = PaintAt(p, x + 0.5, cy);
      for (int ch = 0; ch < 4; ++ch) out[ch] += col[ch] * c;
    }
    return Pack(out);
  };
  auto coverageBuffer = [&]() -> float* {
    if (live_.size() <= 64) return coverage;
    coverageHeap.resize(live_.size());
    return coverageHeap.data();
  };

  size_t i = begin;
  while (i < end) {
    const int x = sorted_[i].x;
    size_t j = i;
    for (; j < end && sorted_[j].x == x; ++j) {
      const int s = sorted_[j].style;
      if (!active_[s]) {
        active_[s] = 1;
        live_.insert(std::upper_bound(live_.begin(), live_.end(), s), s);
      }
      cellCover_[s] += sorted_[j].cover;
      cellArea_[s] += sorted_[j].area;
    }
    // The pixel holding the cells. One solid style, the common case, needs
    // no floating point colour work.
    float* cov = coverageBuffer();
    bool varies;
    if (live_.size() == 1 && paints[live_[0]].kind == Paint::Kind::Solid) {
      const int s = live_[0];
      const float c = Coverage(acc_[s] + cellArea_[s], rule);
      row[x] = Over(Scale(paints[s].argb, static_cast<uint32_t>(c * 255 + 0.5f)), row[x]);
    } else {
      for (size_t k = 0; k < live_.size(); ++k) {
        const int s = live_[k];
        cov[k] = Coverage(acc_[s] + cellArea_[s], rule);
      }
      row[x] = Over(source(x, cov, varies), row[x]);
    }
    // Carry the cover on and drop styles whose outlines have closed.
    size_t kept = 0;
    for (int s : live_) {
      acc_[s] += cellCover_[s];
      cellCover_[s] = cellArea_[s] = 0;
      if (std::fabs(acc_[s]) < kEmpty) {
        acc_[s] = 0;
        active_[s] = 0;
      } else {
        live_[kept++] = s;
      }
    }
    live_.resize(kept);
    // The run of pixels up to the next cell has constant coverage.
    const int next = j < end ? sorted_[j].x : width;
    if (next > x + 1 && !live_.empty()) {
      cov = coverageBuffer();
      for (size_t k = 0; k < live_.size(); ++k) cov[k] = Coverage(acc_[live_[k]], rule);
      const uint32_t spanSrc = source(x + 1, cov, varies);
      if (!varies) {
        BlendSpan(row, x + 1, next, spanSrc);
      } else {
        row[x + 1] = Over(spanSrc, row[x + 1]);
        for (int px = x + 2; px < next; ++px) row[px] = Over(source(px, cov, varies), row[px]);
      }
    }
    i = j;
  }
  for (int s : live_) {
    acc_[s] = 0;
    active_[s] = 0;
  }
  live_.clear();
}

}  // namespace vlm::render
