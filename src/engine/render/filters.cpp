/*
 * Runs a layer's filters over a rectangle of a premultiplied canvas. ApplyFilters copies the
 * rectangle into four float planes, lets each filter rewrite the planes in list order, then writes
 * them back rounded and clamped. The blur is a separable running-sum box blur, and drop shadow and
 * glow reuse it on a copy of alpha. FilterReach gives the margin the same filters can add around a
 * picture, from the same radius, pass and offset rules.
 */
#include "render/filters.h"

#include <algorithm>
#include <cmath>

namespace vlm::render {

namespace {

using swf::Filter;

// The box radius of one blur pass over `size` pixels, and the number of
// passes (a quality of 0 still blurs once).
int Radius(double size) { return std::clamp(static_cast<int>(std::lround(std::max(0.0, size) / 2)), 0, 255); }
int Passes(const Filter& f) { return std::clamp(f.passes, 1, 15); }

// A planar float copy of the area's channels a, r, g, b.
struct Planes {
  int w = 0, h = 0;
  // Plane 0 is alpha and planes 1 to 3 are r, g, b, each stored row by row with w * h values.
  std::vector<float> c[4];
};

Planes Read(const Canvas& canvas, const PixelRect& r) {
  Planes p;
  p.w = r.x1 - r.x0;
  p.h = r.y1 - r.y0;
  for (auto& v : p.c) v.assign(static_cast<size_t>(p.w) * p.h, 0.f);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const uint32_t px = canvas.At(r.x0 + x, r.y0 + y);
      const size_t i = static_cast<size_t>(y) * p.w + x;
      p.c[0][i] = px >> 24;
      p.c[1][i] = (px >> 16) & 255;
      p.c[2][i] = (px >> 8) & 255;
      p.c[3][i] = px & 255;
    }
  return p;
}

void Write(const Planes& p, Canvas& canvas, const PixelRect& r) {
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const size_t i = static_cast<size_t>(y) * p.w + x;
      // Each colour channel is capped at the pixel's alpha so the stored pixel stays
      // premultiplied: alpha 100 with a computed red of 120 stores red 100.
      auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.f, 255.f) + 0.5f); };
      const uint32_t a = q(p.c[0][i]);
      auto qc = [&](float v) { return std::min(q(v), a); };
      canvas.pixels[static_cast<size_t>(r.y0 + y) * canvas.width + r.x0 + x] =
          a << 24 | qc(p.c[1][i]) << 16 | qc(p.c[2][i]) << 8 | qc(p.c[3][i]);
    }
}

// Box blur of one plane: `radius` pixels each way along x (dx=1) or y.
void BoxBlur(std::vector<float>& v, int w, int h, int radius, bool alongX) {
  if (radius <= 0) return;
  const int n = alongX ? w : h, lines = alongX ? h : w;
  // Samples beyond the line count as zero but the divisor stays fixed. With radius 1, out[0] =
  // (line[0] + line[1]) / 3, so edges fade toward clear.
  const float k = 1.f / (2 * radius + 1);
  std::vector<float> line(n), out(n);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& { return alongX ? v[static_cast<size_t>(l) * w + i] : v[static_cast<size_t>(i) * w + l]; };
    for (int i = 0; i < n; ++i) line[i] = at(i);
    float sum = 0;
    // The first window covers indices 0..radius, the one centred on index 0.
    for (int i = 0; i <= std::min(radius, n - 1); ++i) sum += line[i];
    for (int i = 0; i < n; ++i) {
      out[i] = sum * k;
      // Slides the window for the next index: the sample entering on the right is added and the
      // one leaving on the left is removed.
      const int add = i + radius + 1, drop = i - radius;
      if (add < n) sum += line[add];
      if (drop >= 0) sum -= line[drop];
    }
    // Results go back only after the whole line is done, because `at` writes into the same plane
    // the sums read from.
    for (int i = 0; i < n; ++i) at(i) = out[i];
  }
}

void Blur(std::vector<float>& v, int w, int h, const Filter& f) {
  for (int p = 0; p < Passes(f); ++p) {
    BoxBlur(v, w, h, Radius(f.blurX), true);
    BoxBlur(v, w, h, Radius(f.blurY), false);
  }
}

// Drop shadow and glow: the picture's alpha, blurred, moved, strengthened
// and coloured, under the picture (or inside it for an inner one).
void Shadow(Planes& p, const Filter& f) {
  std::vector<float> a = p.c[0];
  Blur(a, p.w, p.h, f);
  // Only a drop shadow is offset, and a glow stays centred. Angle 0 with distance 4 gives dx 4 and
  // dy 0, so pixel x reads the blurred alpha at x - 4 and the shadow moves right.
  const int dx = f.kind == Filter::Kind::DropShadow ? static_cast<int>(std::lround(std::cos(f.angle) * f.distance)) : 0;
  const int dy = f.kind == Filter::Kind::DropShadow ? static_cast<int>(std::lround(std::sin(f.angle) * f.distance)) : 0;
  const float ca = f.color.a / 255.f;
  const float col[3] = {static_cast<float>(f.color.r), static_cast<float>(f.color.g), static_cast<float>(f.color.b)};
  Planes out = p;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const int sx = x - dx, sy = y - dy;
      float s = sx >= 0 && sy >= 0 && sx < p.w && sy < p.h ? a[static_cast<size_t>(sy) * p.w + sx] / 255.f : 0.f;
      const size_t i = static_cast<size_t>(y) * p.w + x;
      const float src = p.c[0][i] / 255.f;
      // An inner shadow is the blurred outside (1 minus blurred alpha), limited to the picture's
      // own alpha.
      if (f.inner) s = (1 - s) * src;  // the shadow of the outside, within the picture
      // Strength scales the shadow before the cap of 1, then the colour's alpha applies: 0.4 at
      // strength 2 gives 0.8, and colour alpha 128 makes it about 0.4.
      s = std::min(1.f, s * static_cast<float>(f.strength)) * ca;
      float sa = s * 255;
      float sc[3] = {col[0] * s, col[1] * s, col[2] * s};
      float o[4];
      if (f.inner) {
        // Inside: the shadow over the picture (alone with knockout).
        const float base = f.knockout || f.hideObject ? 0.f : 1.f;
        const float keep = 1 - s;
        o[0] = f.knockout ? sa : p.c[0][i];
        for (int c = 0; c < 3; ++c) o[c + 1] = sc[c] + p.c[c + 1][i] * keep * base;
      } else if (f.knockout) {
        // Only the shadow outside the picture.
        const float k = 1 - src;
        // Scaling by 1 minus the picture's alpha keeps only the part of the shadow outside the
        // picture.
        o[0] = sa * k;
        for (int c = 0; c < 3; ++c) o[c + 1] = sc[c] * k;
      } else if (f.hideObject) {
        o[0] = sa;
        for (int c = 0; c < 3; ++c) o[c + 1] = sc[c];
      } else {
        // The picture over its shadow.
        for (int c = 0; c < 4; ++c) o[c] = p.c[c][i] + (c == 0 ? sa : sc[c - 1]) * (1 - src);
      }
      for (int c = 0; c < 4; ++c) out.c[c][i] = o[c];
    }
  // Results go to a copy so every pixel reads the unchanged picture.
  p = std::move(out);
}

void ColorMatrix(Planes& p, const Filter& f) {
  const auto& m = f.matrix;
  for (size_t i = 0; i < p.c[0].size(); ++i) {
    const float a = p.c[0][i];
    float u[4] = {0, 0, 0, a};  // straight r, g, b, a
    if (a > 0)
      for (int c = 0; c < 3; ++c) u[c] = p.c[c + 1][i] * 255.f / a;
    float o[4];
    for (int row = 0; row < 4; ++row)
      o[row] = std::clamp(m[row * 5] * u[0] + m[row * 5 + 1] * u[1] + m[row * 5 + 2] * u[2] + m[row * 5 + 3] * u[3] +
                              m[row * 5 + 4],
                          0.f, 255.f);
    p.c[0][i] = o[3];
    // Premultiplies again by the new alpha.
    for (int c = 0; c < 3; ++c) p.c[c + 1][i] = o[c] * o[3] / 255.f;
  }
}

}  // namespace

PixelRect FilterReach(const std::vector<Filter>& filters) {
  int gx = 0, gy = 0, left = 0, top = 0, right = 0, bottom = 0;
  for (const Filter& f : filters) {
    if (f.kind == Filter::Kind::ColorMatrix) continue;
    // Effects chain, so their spreads add up: blurX 10 with 2 passes adds 5 * 2 + 1 = 11 pixels on
    // each side.
    gx += Radius(f.blurX) * Passes(f) + 1;
    gy += Radius(f.blurY) * Passes(f) + 1;
    if (f.kind == Filter::Kind::DropShadow && !f.inner) {
      const int dx = static_cast<int>(std::lround(std::cos(f.angle) * f.distance));
      const int dy = static_cast<int>(std::lround(std::sin(f.angle) * f.distance));
      // Offsets do not add up; each side takes the largest outer drop shadow shift toward it.
      left = std::max(left, -dx);
      right = std::max(right, dx);
      top = std::max(top, -dy);
      bottom = std::max(bottom, dy);
    }
  }
  return {gx + left, gy + top, gx + right, gy + bottom};
}

void ApplyFilters(Canvas& canvas, const PixelRect& area, const std::vector<Filter>& filters) {
  // Only the part of the area on the canvas is read and written.
  const PixelRect r = area.Intersect(canvas.Area());
  if (r.Empty() || filters.empty()) return;
  Planes p = Read(canvas, r);
  for (const Filter& f : filters) {
    switch (f.kind) {
      case Filter::Kind::Blur:
        for (auto& plane : p.c) Blur(plane, p.w, p.h, f);
        break;
      case Filter::Kind::DropShadow:
      case Filter::Kind::Glow:
        Shadow(p, f);
        break;
      case Filter::Kind::ColorMatrix:
        ColorMatrix(p, f);
        break;
      default:
        break;
    }
  }
  Write(p, canvas, r);
}

}  // namespace vlm::render
