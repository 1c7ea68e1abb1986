/*
 * Composites an offscreen layer onto a destination canvas pixel by pixel, on premultiplied pixels
 * with alpha in the top byte. When a mask is given, each layer pixel is first scaled by the mask's
 * alpha. The pixel is then combined with the destination by the blend mode. Separable modes go
 * through Blend on unpremultiplied values, and Pack rounds each result back, keeping every colour
 * channel at or below alpha.
 */
#include "render/blend.h"

#include <algorithm>
#include <cmath>

namespace vlm::render {

namespace {

// One colour channel of a separable blend, on unpremultiplied values in 0..1:
// s the layer's, d what lies below.
float Blend(BlendMode mode, float s, float d) {
  switch (mode) {
    case BlendMode::Multiply: return s * d;
    case BlendMode::Screen: return s + d - s * d;
    case BlendMode::Lighten: return std::max(s, d);
    case BlendMode::Darken: return std::min(s, d);
    case BlendMode::Difference: return std::fabs(s - d);
    // Overlay tests the lower value and Hardlight the layer's: the same formula with the roles
    // swapped.
    case BlendMode::Overlay: return d <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case BlendMode::Hardlight: return s <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    default: return s;
  }
}

uint32_t Pack(float a, float r, float g, float b) {
  // Rounds to nearest, so 127.6 becomes 128.
  auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.f, 255.f) + 0.5f); };
  const uint32_t qa = q(a);
  auto qc = [&](float v) { return std::min(q(v), qa); };  // premultiplied: no channel above alpha
  return qa << 24 | qc(r) << 16 | qc(g) << 8 | qc(b);
}

}  // namespace

void CompositeLayer(const Canvas& layer, const Canvas* mask, Canvas& dest, const PixelRect& area, BlendMode mode,
                    bool destIsStage) {
  const PixelRect r = area.Intersect(dest.Area()).Intersect(layer.Area());
  if (r.Empty()) return;
  if (destIsStage && (mode == BlendMode::Alpha || mode == BlendMode::Erase)) return;
  for (int y = r.y0; y < r.y1; ++y) {
    // The layer and mask are indexed with dest's width too, so all three canvases must share a
    // width.
    const size_t row = static_cast<size_t>(y) * dest.width;
    for (int x = r.x0; x < r.x1; ++x) {
      uint32_t s = layer.pixels[row + x];
      float k = 1;
      if (mask) k = static_cast<float>(mask->pixels[row + x] >> 24) / 255.f;
      // Alpha still runs where the layer is empty or fully masked, because a zero layer alpha
      // clears what lies below.
      if ((s == 0 || k == 0) && mode != BlendMode::Alpha) continue;
      float sa = (s >> 24) * k, sr = ((s >> 16) & 255) * k, sg = ((s >> 8) & 255) * k, sb = (s & 255) * k;
      uint32_t& out = dest.pixels[row + x];
      const uint32_t d = out;
      const float da = d >> 24, dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255;
      const float inv = 1 - sa / 255.f;
      switch (mode) {
        case BlendMode::Normal:
        case BlendMode::Layer:
          // A fully opaque, unmasked pixel is copied as is, without rounding.
          if (sa >= 255 && k == 1) {
            out = s;
          } else {
            out = Pack(sa + da * inv, sr + dr * inv, sg + dg * inv, sb + db * inv);
          }
          break;
        case BlendMode::Alpha: {
          const float f = sa / 255.f;
          // Keeps the destination only as far as the layer is opaque: a layer alpha of 128 about
          // halves every destination channel.
          out = Pack(da * f, dr * f, dg * f, db * f);
          break;
        }
        case BlendMode::Erase:
          // The reverse of Alpha: an opaque layer pixel clears what lies below.
          out = Pack(da * inv, dr * inv, dg * inv, db * inv);
          break;
        case BlendMode::Add:
        case BlendMode::Subtract: {
          // On premultiplied values: a partly transparent layer adds or
          // takes away in proportion to its alpha.
          const float sign = mode == BlendMode::Add ? 1.f : -1.f;
          auto channel = [&](float cs, float cb) { return std::clamp(cb + sign * cs, 0.f, 255.f); };
          out = Pack(sa + da * inv, channel(sr, dr), channel(sg, dg), channel(sb, db));
          break;
        }
        case BlendMode::Invert: {
          // What lies below, inverted where the layer covers it.
          const float f = sa / 255.f;
          // On premultiplied values the inverse of a channel is da minus it, and alpha stays da.
          out = Pack(da, dr * (1 - f) + (da - dr) * f, dg * (1 - f) + (da - dg) * f, db * (1 - f) + (da - db) * f);
          break;
        }
        default: {
          // Separable modes: co = cs (1 - ab) + cb (1 - as) + as ab B(Cs, Cb).
          const float as = sa / 255.f, ab = da / 255.f;
          auto channel = [&](float cs, float cb) {
            // Dividing by alpha unpremultiplies, and a zero alpha counts as black.
            const float us = as > 0 ? cs / sa : 0, ub = ab > 0 ? cb / da : 0;
            return cs * (1 - ab) + cb * (1 - as) + as * ab * 255.f * Blend(mode, us, ub);
          };
          out = Pack(sa + da * inv, channel(sr, dr), channel(sg, dg), channel(sb, db));
          break;
        }
      }
    }
  }
}

}  // namespace vlm::render
