// DrawShape: turns a shape's edges into device-space outlines for the
// rasterizer. Fills are assembled per style set from the two-sided edges;
// strokes are expanded into outline polygons (sides, joins, caps) filled with
// the non-zero rule.
#include <algorithm>
#include <cmath>

#include "render/raster.h"
#include "render/shape.h"

namespace vlm::render {

namespace {

struct Point {
  double x, y;
};

constexpr double kPi = 3.14159265358979323846;

// Largest distance, in device pixels, between a curve and the chords that
// stand for it.
double FlattenTolerance(bool antialias) { return antialias ? 0.1 : 0.25; }

// Calls fn(a, b) for the straight pieces of an edge in device space. Curves
// are split by how far they bend on screen. A curve whose control box lies
// wholly outside the clip (grown by `margin`) only needs its chord: left of
// the clip only its vertical extent matters, elsewhere nothing, so it costs
// one piece however large it is.
template <typename Fn>
void Flatten(const Edge& e, const Matrix& m, double tolerance, const PixelRect& view, double margin, Fn&& fn) {
  Point p0, p1;
  m.Apply(e.x0, e.y0, p0.x, p0.y);
  m.Apply(e.x1, e.y1, p1.x, p1.y);
  if (!e.curved) {
    fn(p0, p1);
    return;
  }
  Point c;
  m.Apply(e.cx, e.cy, c.x, c.y);
  const double minX = std::min({p0.x, c.x, p1.x}), maxX = std::max({p0.x, c.x, p1.x});
  const double minY = std::min({p0.y, c.y, p1.y}), maxY = std::max({p0.y, c.y, p1.y});
  if (maxX < view.x0 - margin || minX > view.x1 + margin || maxY < view.y0 - margin || minY > view.y1 + margin) {
    fn(p0, p1);
    return;
  }
  // Over a parameter step h a chord strays |p0 - 2c + p1| * h^2 / 4.
  const double bend = std::hypot(p0.x - 2 * c.x + p1.x, p0.y - 2 * c.y + p1.y);
  const int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(bend / (4 * tolerance))), 1.0, 256.0));
  Point prev = p0;
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const Point q{u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y};
    fn(prev, q);
    prev = q;
  }
  fn(prev, p1);
}

// Expands polylines into the outline of their stroke and feeds it to the
// rasterizer as style 0, to be filled with the non-zero rule. An open line
// becomes one polygon: along its left side, round the end cap, back along
// the other side (the left side of the reversed line) and round the start
// cap. A closed line becomes two loops, one each side. Corners get the join
// on their outer side; on the inner side the outline passes through the
// corner point itself, so that the overlap of the two segments stays covered.
// Outlines built this way wind the same way whatever the direction of the
// line, so where strokes of one style overlap they add up rather than cancel.
class Stroker {
 public:
  // `toDevice` places the outline: strokes of a shape under an uneven scale
  // are built in the shape's own space and transformed with it, so they
  // thin and thicken with the direction as the shape does.
  Stroker(Rasterizer& r, double halfWidth, const LineStyle& style, double tolerance, const Matrix& toDevice = {})
      : r_(r), hw_(halfWidth), style_(style), toDevice_(toDevice) {
    // Angle step along an arc of this radius that keeps the chord within the
    // tolerance; at least 16 steps to a circle so that small dots stay round.
    arcStep_ = hw_ > tolerance ? std::min(kPi / 8, 2 * std::acos(1 - tolerance / hw_)) : kPi / 8;
    cosArcStep_ = std::cos(arcStep_);
  }

  void Stroke(std::vector<Point>& pts) {
    pts.erase(
        std::unique(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
        pts.end());
    if (pts.empty()) return;
    out_.clear();
    if (pts.size() == 1) {
      Dot(pts[0]);
      Emit();
      return;
    }
    const size_t n = pts.size();
    const bool closed = !style_.noClose && n > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
    if (closed) {
      LeftLoop(pts);
      Emit();
      std::reverse(pts.begin(), pts.end());
      LeftLoop(pts);
      Emit();
      return;
    }
    LeftSide(pts);
    Cap(pts[n - 1], Dir(pts[n - 2], pts[n - 1]), style_.endCap);
    std::reverse(pts.begin(), pts.end());
    LeftSide(pts);
    Cap(pts[n - 1], Dir(pts[n - 2], pts[n - 1]), style_.startCap);
    Emit();
  }

 private:
  static Point Dir(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return {dx / len, dy / len};
  }
  // The offset to the left of direction d, half a width long.
  Point Left(const Point& d) const { return {-d.y * hw_, d.x * hw_}; }
  void Push(const Point& p, const Point& offset) { out_.push_back({p.x + offset.x, p.y + offset.y}); }

  void Emit() {
    for (size_t i = 0; i < out_.size(); ++i) {
      const Point& a = out_[i];
      const Point& b = out_[(i + 1) % out_.size()];
      double ax, ay, bx, by;
      toDevice_.Apply(a.x, a.y, ax, ay);
      toDevice_.Apply(b.x, b.y, bx, by);
      r_.AddLine(ax, ay, bx, by, 0);
    }
    out_.clear();
  }

  // The left edge of an open line from its first point to its last.
  void LeftSide(const std::vector<Point>& pts) {
    Point d = Dir(pts[0], pts[1]);
    Push(pts[0], Left(d));
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      const Point next = Dir(pts[i], pts[i + 1]);
      Push(pts[i], Left(d));
      Join(pts[i], d, next);
      d = next;
    }
    Push(pts.back(), Left(d));
  }

  // The left edge of a closed line (last point == first) as a loop.
  void LeftLoop(const std::vector<Point>& pts) {
    const size_t segments = pts.size() - 1;
    Point d = Dir(pts[segments - 1], pts[segments]);
    for (size_t i = 0; i < segments; ++i) {
      const Point next = Dir(pts[i], pts[i + 1]);
      Push(pts[i], Left(d));
      Join(pts[i], d, next);
      d = next;
    }
  }

  // At corner p turning from d1 to d2, continues the left edge from p +
  // Left(d1) to p + Left(d2), the latter included.
  void Join(const Point& p, const Point& d1, const Point& d2) {
    const double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
    const Point u1 = Left(d1), u2 = Left(d2);
    const bool straight = std::fabs(cross) < 1e-9;
    if (straight && dot > 0) {
      Push(p, u2);
      return;
    }
    if (cross > 0 && !straight) {  // turning left: this is the inner side
      out_.push_back(p);
      Push(p, u2);
      return;
    }
    switch (style_.join) {
      case LineStyle::Join::Round: {
        if (dot >= cosArcStep_) break;  // a slight bend, as along a flattened curve: one chord does
        double sweep = std::atan2(u1.x * u2.y - u1.y * u2.x, u1.x * u2.x + u1.y * u2.y);
        if (straight) sweep = -kPi;  // doubling back: round the far side, through d1
        Arc(p, std::atan2(u1.y, u1.x), sweep);
        break;
      }
      case LineStyle::Join::Miter: {
        const double halfTurnCos = std::sqrt(std::max(0.0, (1 + dot) / 2));  // cos of half the turn
        if (halfTurnCos > 0 && 1 / halfTurnCos <= style_.miterLimit) {
          const double mx = u1.x + u2.x, my = u1.y + u2.y, ml = std::hypot(mx, my);
          const double reach = hw_ / halfTurnCos;
          out_.push_back({p.x + mx / ml * reach, p.y + my / ml * reach});
        }
        break;
      }
      case LineStyle::Join::Bevel:
        break;
    }
    Push(p, u2);
  }

  // Appends the points strictly inside the arc around `c` from angle `start`
  // turning by `sweep`; the ends are where the straight edges meet it. The
  // points lie just outside the circle so that the chords cut off no more
  // area than they add.
  void Arc(const Point& c, double start, double sweep) {
    const int n = static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) / arcStep_), 1.0, 128.0));
    const double step = std::fabs(sweep) / n;
    const double r = hw_ * std::sqrt(step / std::sin(step));
    for (int i = 1; i < n; ++i) {
      const double a = start + sweep * i / n;
      out_.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
  }

  // At the end p of a line heading along d, continues from p + Left(d) to
  // just before p - Left(d).
  void Cap(const Point& p, const Point& d, LineStyle::Cap cap) {
    const Point u = Left(d);
    switch (cap) {
      case LineStyle::Cap::Round:
        Arc(p, std::atan2(u.y, u.x), -kPi);  // from the left offset round through d
        break;
      case LineStyle::Cap::Square:
        out_.push_back({p.x + u.x + d.x * hw_, p.y + u.y + d.y * hw_});
        out_.push_back({p.x - u.x + d.x * hw_, p.y - u.y + d.y * hw_});
        break;
      case LineStyle::Cap::None:
        break;
    }
  }

  // A line of no length: a round dot or a square, as its caps would draw.
  void Dot(const Point& p) {
    if (style_.startCap == LineStyle::Cap::Round) {
      out_.push_back({p.x + hw_, p.y});
      Arc(p, 0, 2 * kPi);
    } else if (style_.startCap == LineStyle::Cap::Square) {
      out_ = {{p.x - hw_, p.y - hw_}, {p.x + hw_, p.y - hw_}, {p.x + hw_, p.y + hw_}, {p.x - hw_, p.y + hw_}};
    }
  }

  Rasterizer& r_;
  double hw_;
  const LineStyle& style_;
  Matrix toDevice_;
  double arcStep_, cosArcStep_;
  std::vector<Point> out_;
};

}  // namespace

void SingularValues(const Matrix& m, double& smax, double& smin) {
  const double p = (m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d) / 2;
  const double h = (m.a * m.a + m.b * m.b - m.c * m.c - m.d * m.d) / 2, k = m.a * m.c + m.b * m.d;
  const double q = std::sqrt(h * h + k * k);
  smax = std::sqrt(p + q);
  smin = std::sqrt(std::max(0.0, p - q));
}

void DrawShape(const Shape& shape, const Matrix& m, const ColorTransform& cx, Canvas& canvas, bool antialias) {
  DrawShape(shape, m, cx, Surface{canvas, canvas.Area()}, antialias);
}

void DrawShape(const Shape& shape, const Matrix& m, const ColorTransform& cx, const Surface& surface,
               bool antialias, const Library* library) {
  Canvas& canvas = surface.canvas;
  const PixelRect clip = surface.clip.Intersect(canvas.Area());
  if (clip.Empty() || canvas.width <= 0 || canvas.height <= 0 ||
      canvas.pixels.size() < static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height)) {
    return;
  }
  // A matrix that flattens the shape (a zero scale) shows nothing, strokes
  // included. Matrices large enough to overflow device coordinates are
  // rejected too; anything else is clipped by the rasterizer.
  const double det = m.a * m.d - m.b * m.c;
  const double reach = std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)}) * 4.3e9 +
                       std::fabs(m.tx) + std::fabs(m.ty);
  if (det == 0 || !std::isfinite(det) || !std::isfinite(reach) || reach > 1e250) return;

  thread_local Rasterizer raster;
  const double tolerance = FlattenTolerance(antialias);
  const FillRule rule = shape.nonZeroWinding ? FillRule::NonZero : FillRule::EvenOdd;
  // Stroke widths scale with the matrix's area scale. Under an uneven
  // scale a stroke wider than a pixel everywhere is built in shape space and
  // transformed (see Stroker).
  const double widthScale = std::sqrt(std::fabs(det));
  double smax, smin;
  SingularValues(m, smax, smin);
  const bool uneven = smax > smin * 1.01;
  Matrix toShape = m;  // device -> shape space, without the translation
  toShape.tx = toShape.ty = 0;
  Matrix linear = toShape;
  if (uneven && !linear.Invert(toShape)) return;
  std::vector<Paint> paints;
  std::vector<size_t> linePaths;
  std::vector<Point> polyline;

  for (size_t set = 0; set < shape.styles.size(); ++set) {
    const StyleSet& styles = shape.styles[set];

    // Fills: every edge bounds fill1 on one side and fill0 on the other, so
    // each fill's outline is the set of edges naming it, fill0 edges counted
    // reversed. An edge with the same fill on both sides cancels out.
    raster.Begin(canvas, antialias, clip);
    std::vector<bool> used(styles.fills.size(), false);
    const int fillCount = static_cast<int>(styles.fills.size());
    for (const Path& path : shape.paths) {
      if (path.styleSet != set || path.fill0 == path.fill1) continue;
      const int right = path.fill1 <= fillCount ? path.fill1 - 1 : -1;
      const int left = path.fill0 <= fillCount ? path.fill0 - 1 : -1;
      if (right >= 0) used[right] = true;
      if (left >= 0) used[left] = true;
      for (const Edge& e : path.edges) {
        Flatten(e, m, tolerance, clip, 1,
                [&](const Point& a, const Point& b) { raster.AddLine(a.x, a.y, b.x, b.y, right, left); });
      }
    }
    if (!raster.Empty()) {
      paints.assign(styles.fills.size(), Paint{});
      for (size_t i = 0; i < styles.fills.size(); ++i) {
        if (used[i]) paints[i] = Paint::ForFill(styles.fills[i], m, cx, library, antialias);
      }
      raster.Fill(paints, rule);
    }

    // Lines, one style at a time in style order; paths of a style that
    // continue one another stroke as one polyline so they join smoothly.
    linePaths.clear();
    for (size_t i = 0; i < shape.paths.size(); ++i) {
      const Path& path = shape.paths[i];
      if (path.styleSet == set && path.line > 0 && static_cast<size_t>(path.line) <= styles.lines.size() &&
          !path.edges.empty()) {
        linePaths.push_back(i);
      }
    }
    std::stable_sort(linePaths.begin(), linePaths.end(),
                     [&](size_t a, size_t b) { return shape.paths[a].line < shape.paths[b].line; });
    for (size_t g = 0; g < linePaths.size();) {
      const int line = shape.paths[linePaths[g]].line;
      const LineStyle& style = styles.lines[line - 1];
      const double halfWidth = std::max(style.width * widthScale, 1.0) / 2;  // hairlines: one pixel
      const bool affine = uneven && style.width * smin >= 1;
      raster.Begin(canvas, antialias, clip);
      Matrix place = linear;
      place.tx = m.tx;
      place.ty = m.ty;
      Stroker stroker = affine ? Stroker(raster, style.width / 2.0, style, tolerance / smax, place)
                               : Stroker(raster, halfWidth, style, tolerance);
      polyline.clear();
      const Edge* last = nullptr;
      for (; g < linePaths.size() && shape.paths[linePaths[g]].line == line; ++g) {
        const Path& path = shape.paths[linePaths[g]];
        const Edge& first = path.edges.front();
        if (last && (last->x1 != first.x0 || last->y1 != first.y0)) {
          stroker.Stroke(polyline);
          polyline.clear();
        }
        for (const Edge& e : path.edges) {
          const double reach = affine ? style.width * smax / 2 : halfWidth;
          Flatten(e, m, tolerance, clip, reach + 1, [&](Point a, Point b) {
            if (affine) {
              toShape.Apply(a.x - m.tx, a.y - m.ty, a.x, a.y);
              toShape.Apply(b.x - m.tx, b.y - m.ty, b.x, b.y);
            }
            if (polyline.empty()) polyline.push_back(a);
            polyline.push_back(b);
          });
        }
        last = &path.edges.back();
      }
      stroker.Stroke(polyline);
      const Paint paint =
          style.hasFill ? Paint::ForFill(style.fill, m, cx, library, antialias) : Paint::Solid(cx.Apply(style.color));
      raster.Fill({paint}, FillRule::NonZero);
    }
  }
}

}  // namespace vlm::render
