// Hit-testing of shapes. Drawing lives in shape_draw.cpp.
#include "render/shape.h"

#include <algorithm>
#include <cmath>

namespace vlm::render {

namespace {

// Calls fn(ax, ay, bx, by) for the straight pieces of an edge, curves split
// finely enough (in twips) for hit-testing.
template <typename Fn>
void ForEachSegment(const Edge& e, Fn&& fn) {
  if (!e.curved) {
    fn(e.x0, e.y0, e.x1, e.y1);
    return;
  }
  const double ddx = e.x0 - 2 * e.cx + e.x1, ddy = e.y0 - 2 * e.cy + e.y1;
  // A chord of a quadratic over a parameter step h strays at most
  // |p0 - 2c + p1| * h^2 / 4 from it; keep that under a twip.
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(std::hypot(ddx, ddy) / 4))), 1, 64);
  double px = e.x0, py = e.y0;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double qx = u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1;
    const double qy = u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1;
    fn(px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

double DistanceToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

bool HitTestShape(const Shape& shape, double x, double y) {
  for (size_t set = 0; set < shape.styles.size(); ++set) {
    const StyleSet& styles = shape.styles[set];
    // Per fill style: winding number and crossing count of a ray from the
    // point towards +x, over the edges carrying that style on either side.
    std::vector<int> winding(styles.fills.size() + 1, 0), crossings(styles.fills.size() + 1, 0);
    for (const Path& path : shape.paths) {
      if (path.styleSet != set) continue;
      const bool fills = path.fill0 != path.fill1;
      const bool stroked = path.line > 0 && static_cast<size_t>(path.line) <= styles.lines.size();
      const double halfWidth =
          stroked ? std::max<double>(styles.lines[path.line - 1].width, 20) / 2 : -1;  // at least 1px at 100%
      if (!fills && halfWidth < 0) continue;
      for (const Edge& e : path.edges) {
        ForEachSegment(e, [&](double ax, double ay, double bx, double by) {
          if (halfWidth >= 0 && DistanceToSegment(x, y, ax, ay, bx, by) <= halfWidth) {
            crossings[0] = 1;  // slot 0 is unused by fills: marks a stroke hit
          }
          if (!fills || (ay <= y) == (by <= y)) return;
          const double cx = ax + (y - ay) / (by - ay) * (bx - ax);
          if (cx <= x) return;
          const int dir = by > ay ? 1 : -1;
          if (path.fill1 > 0 && static_cast<size_t>(path.fill1) < winding.size()) {
            winding[path.fill1] += dir;
            ++crossings[path.fill1];
          }
          if (path.fill0 > 0 && static_cast<size_t>(path.fill0) < winding.size()) {
            winding[path.fill0] -= dir;
            ++crossings[path.fill0];
          }
        });
      }
    }
    if (crossings[0]) return true;
    for (size_t f = 1; f <= styles.fills.size(); ++f) {
      if (shape.nonZeroWinding ? winding[f] != 0 : (crossings[f] & 1) != 0) return true;
    }
  }
  return false;
}

}  // namespace vlm::render
