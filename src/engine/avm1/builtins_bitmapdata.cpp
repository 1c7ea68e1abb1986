// flash.display.BitmapData and MovieClip.attachBitmap. Pixels are kept
// premultiplied, as the original keeps them, so colours with partial alpha
// read back slightly changed: premultiplying rounds, reading back truncates.
#include <array>
#include <cmath>
#include <deque>
#include <type_traits>

#include "avm1/builtins_util.h"
#include "display/bitmap_data.h"
#include "display/bitmap_object.h"
#include "display/player.h"
#include "render/draw_list.h"
#include "swf/bitmap_decode.h"

namespace vlm::avm1 {

using display::BitmapData;

namespace {

// Largest BitmapData: up to version 9 2880 pixels a side; from version 10
// 8191 a side and 16,777,215 pixels in all.
bool SizeAllowed(Runtime& rt, double w, double h) {
  if (!(w >= 1 && h >= 1)) return false;
  if (rt.version() < 10) return w <= 2880 && h <= 2880;
  return swf::BitmapSizeAllowed(static_cast<int64_t>(w), static_cast<int64_t>(h));
}

uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | m(argb >> 16 & 0xFF) << 16 | m(argb >> 8 & 0xFF) << 8 | m(argb & 0xFF);
}

// Back to straight colour, halves rounded down.
uint32_t Unmultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto u = [a](uint32_t c) { return std::min(255u, (c * 510 + a - 1) / (2 * a)); };
  return a << 24 | u(p >> 16 & 0xFF) << 16 | u(p >> 8 & 0xFF) << 8 | u(p & 0xFF);
}

BitmapData* ThisData(CallArgs& c) {
  auto* d = dynamic_cast<BitmapData*>(c.thisv.AsObject());
  return d && d->pixels ? d : nullptr;
}

// What a pixel value given by a script becomes in this bitmap.
uint32_t Stored(const BitmapData& d, uint32_t argb) {
  return Premultiply(d.transparent ? argb : argb | 0xFF000000u);
}

int Int(Runtime& rt, const Value& v) { return rt.ToInt32(v); }

Object* Proto(Runtime& rt) {
  Object* ctor = rt.Get(FlashPackage(rt, "display"), "BitmapData").AsObject();
  return ctor ? rt.Get(ctor, "prototype").AsObject() : nullptr;
}

// A new BitmapData; null (with a warning) when its pixels would take the
// movie past its memory budget.
BitmapData* NewData(Runtime& rt, Object* proto, int w, int h, bool transparent, uint32_t fill) {
  const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  std::shared_ptr<uint64_t> account = rt.player() ? rt.player()->bitmapBytes : nullptr;
  if (account && rt.MemoryBytes() + *account + bytes > rt.budget.memoryBytes) {
    rt.Warn("a BitmapData was not made: the movie's bitmaps would pass its memory budget");
    return nullptr;
  }
  auto* d = rt.heap().Make<BitmapData>(proto);
  d->account = std::move(account);
  d->transparent = transparent;
  d->pixels = std::make_shared<render::Bitmap>();
  d->pixels->width = w;
  d->pixels->height = h;
  d->pixels->pixels.assign(static_cast<size_t>(w) * h, Stored(*d, fill));
  d->Charge();
  return d;
}

// A rectangle argument clipped to the bitmap: false when nothing is left.
struct Area {
  int x0, y0, x1, y1;
};
// A rectangle or point argument: an object with all the named fields.
bool HasFields(Runtime& rt, const Value& v, std::initializer_list<const char*> names) {
  if (!v.AsObject()) return false;
  for (const char* n : names) {
    if (rt.GetValue(v, n).IsUndefined()) return false;
  }
  return true;
}
bool IsRect(Runtime& rt, const Value& r) { return HasFields(rt, r, {"x", "y", "width", "height"}); }
bool IsPoint(Runtime& rt, const Value& p) { return HasFields(rt, p, {"x", "y"}); }

bool RectArg(Runtime& rt, const Value& r, const BitmapData& d, Area& out) {
  if (!r.AsObject()) return false;
  const double x = rt.ToNumber(rt.GetValue(r, "x")), y = rt.ToNumber(rt.GetValue(r, "y"));
  const double w = rt.ToNumber(rt.GetValue(r, "width")), h = rt.ToNumber(rt.GetValue(r, "height"));
  auto clampTo = [](double v, int hi) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, static_cast<double>(hi)));
  };
  out = {clampTo(x, d.Width()), clampTo(y, d.Height()), clampTo(x + w, d.Width()), clampTo(y + h, d.Height())};
  return out.x0 < out.x1 && out.y0 < out.y1;
}

Value BitmapDataCtor(Runtime& rt, CallArgs& c) {
  const double w = rt.ToNumber(c[0]), h = rt.ToNumber(c[1]);
  if (c.size() < 2 || !SizeAllowed(rt, std::trunc(w), std::trunc(h))) {
    c.thisv = Value();  // `new` gives undefined
    return Value();
  }
  const bool transparent = c.size() > 2 ? rt.ToBoolean(c[2]) : true;
  const uint32_t fill = c.size() > 3 ? rt.ToUint32(c[3]) : 0xFFFFFFFFu;
  Object* self = c.thisv.AsObject();
  BitmapData* d = NewData(rt, self ? self->Proto() : Proto(rt), static_cast<int>(w), static_cast<int>(h),
                          transparent, fill);
  if (!d) c.thisv = Value();
  return Value(static_cast<Object*>(d));
}

Value Width(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  return Value(d ? d->Width() : -1);
}
Value Height(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  return Value(d ? d->Height() : -1);
}
Value Transparent(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  return d ? Value(d->transparent) : Value(-1);
}
Value Rectangle(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d) return Value(-1);
  return NewGeom(rt, "Rectangle", {Value(0), Value(0), Value(d->Width()), Value(d->Height())});
}

bool Inside(const BitmapData& d, int x, int y) { return x >= 0 && y >= 0 && x < d.Width() && y < d.Height(); }

// A pixel as scripts read it: straight colour; an opaque bitmap's pixels are
// taken as they are stored (only copies from transparent ones make them
// anything but opaque).
uint32_t ReadPixel(BitmapData& d, int x, int y) { return d.transparent ? Unmultiply(d.At(x, y)) : d.At(x, y); }

Value GetPixel(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 2) return Value(-1);
  const int x = Int(rt, c[0]), y = Int(rt, c[1]);
  if (!Inside(*d, x, y)) return Value(0);
  return Value(static_cast<double>(ReadPixel(*d, x, y) & 0xFFFFFF));
}
Value GetPixel32(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 2) return Value(-1);
  const int x = Int(rt, c[0]), y = Int(rt, c[1]);
  if (!Inside(*d, x, y)) return Value(0);
  return Value(static_cast<double>(static_cast<int32_t>(ReadPixel(*d, x, y))));
}
// Methods that change pixels answer -1 when called wrongly (a disposed
// bitmap, arguments missing), a negative number naming the first unusable
// argument, or 0 when they ran.
Value SetPixel(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 3) return Value(-1);
  const int x = Int(rt, c[0]), y = Int(rt, c[1]);
  if (!Inside(*d, x, y)) return Value(0);
  const uint32_t alpha = Unmultiply(d->At(x, y)) & 0xFF000000u;
  d->At(x, y) = Stored(*d, alpha | (rt.ToUint32(c[2]) & 0xFFFFFF));
  d->Changed();
  return Value(0);
}
Value SetPixel32(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 3) return Value(-1);
  const int x = Int(rt, c[0]), y = Int(rt, c[1]);
  if (!Inside(*d, x, y)) return Value(0);
  d->At(x, y) = Stored(*d, rt.ToUint32(c[2]));
  d->Changed();
  return Value(0);
}
Value FillRect(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  Area a;
  if (!d || c.size() < 2 || !IsRect(rt, c[0])) return Value(-1);
  if (!RectArg(rt, c[0], *d, a)) return Value(0);
  const uint32_t p = Stored(*d, rt.ToUint32(c[1]));
  for (int y = a.y0; y < a.y1; ++y) {
    for (int x = a.x0; x < a.x1; ++x) d->At(x, y) = p;
  }
  d->Changed();
  return Value(0);
}
Value Clone(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d) return Value(-1);
  BitmapData* copy = NewData(rt, d->Proto(), d->Width(), d->Height(), d->transparent, 0);
  if (!copy) return Value();
  copy->pixels->pixels = d->pixels->pixels;
  return Value(static_cast<Object*>(copy));
}
Value Dispose(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d) return Value(-1);
  if (rt.player()) {
    d->Dispose(*rt.player());
  } else {
    d->pixels.reset();
  }
  return Value();
}
// 1 when pixels changed, 0 when the point is outside or has the colour.
Value FloodFill(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 3) return Value(-1);
  const int x = Int(rt, c[0]), y = Int(rt, c[1]);
  if (!Inside(*d, x, y)) return Value(0);
  const uint32_t from = d->At(x, y), to = Stored(*d, rt.ToUint32(c[2]));
  if (from == to) return Value(0);
  std::deque<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    auto [px, py] = todo.front();
    todo.pop_front();
    if (!Inside(*d, px, py) || d->At(px, py) != from) continue;
    d->At(px, py) = to;
    todo.push_back({px + 1, py});
    todo.push_back({px - 1, py});
    todo.push_back({px, py + 1});
    todo.push_back({px, py - 1});
  }
  d->Changed();
  return Value(1);
}
// Answers -1 when it ran, as the original does.
Value ColorTransformFn(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  Area a;
  if (!d || c.size() < 2) return Value(-1);
  if (!IsRect(rt, c[0])) return Value(-2);
  Object* ct = c[1].AsObject();
  if (!ct || !rt.InstanceOf(ct, rt.Get(FlashPackage(rt, "geom"), "ColorTransform").AsObject())) return Value(-3);
  if (!RectArg(rt, c[0], *d, a)) return Value(-1);
  double m[8];
  const char* names[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                         "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
  for (int i = 0; i < 8; ++i) m[i] = rt.ToNumber(rt.GetValue(c[1], names[i]));
  geom::ColorTransform cx{m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]};
  for (int y = a.y0; y < a.y1; ++y) {
    for (int x = a.x0; x < a.x1; ++x) {
      const uint32_t p = Unmultiply(d->At(x, y));
      const geom::Rgba r = cx.Apply(geom::Rgba{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                               static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
      d->At(x, y) = Stored(*d, static_cast<uint32_t>(r.a) << 24 | r.r << 16 | r.g << 8 | r.b);
    }
  }
  d->Changed();
  return Value(-1);
}
// The (source, rect, point) arguments of the methods that take pixels from
// another bitmap: 0 when usable, else what the method answers (-1 this bitmap
// unusable or fewer than `needed` arguments, -2 no source, -3 a disposed
// source, -4 no rectangle).
int SourceArgs(Runtime& rt, CallArgs& c, size_t needed, BitmapData*& d, BitmapData*& src) {
  d = ThisData(c);
  src = dynamic_cast<BitmapData*>(c[0].AsObject());
  if (!d || c.size() < needed) return -1;
  if (!src) return -2;
  if (!src->pixels) return -3;
  if (!IsRect(rt, c[1])) return -4;
  return 0;
}

// Calls fn(sourcePixel, thisPixel) for every pixel of the source rectangle
// that lands inside this bitmap when its corner is put at the point (or
// fn(sourcePixel, thisPixel, dx, dy), dx and dy its place in the rectangle).
// Coordinates that are not numbers count as 0. Source pixels are read from a
// copy, as the source may be this bitmap.
template <typename Fn>
void ForEachCopied(Runtime& rt, CallArgs& c, BitmapData& d, const BitmapData& src, Fn&& fn) {
  auto coord = [&](const Value& o, const char* name) {
    const double v = rt.ToNumber(rt.GetValue(o, name));
    return std::isfinite(v) ? static_cast<int64_t>(std::clamp(std::trunc(v), -1e9, 1e9)) : int64_t{0};
  };
  const int64_t rx = coord(c[1], "x"), ry = coord(c[1], "y"), dx = coord(c[2], "x"), dy = coord(c[2], "y");
  const int64_t x0 = std::max<int64_t>(rx, 0), x1 = std::min<int64_t>(rx + coord(c[1], "width"), src.Width());
  const int64_t y0 = std::max<int64_t>(ry, 0), y1 = std::min<int64_t>(ry + coord(c[1], "height"), src.Height());
  const std::vector<uint32_t> source = src.pixels->pixels;
  for (int64_t sy = y0; sy < y1; ++sy) {
    for (int64_t sx = x0; sx < x1; ++sx) {
      const int64_t tx = dx + sx - rx, ty = dy + sy - ry;
      if (tx < 0 || ty < 0 || tx >= d.Width() || ty >= d.Height()) continue;
      uint32_t& dst = d.At(static_cast<int>(tx), static_cast<int>(ty));
      const uint32_t s = source[static_cast<size_t>(sy) * src.Width() + sx];
      if constexpr (std::is_invocable_v<Fn, uint32_t, uint32_t&, int64_t, int64_t>) {
        fn(s, dst, sx - rx, sy - ry);
      } else {
        fn(s, dst);
      }
    }
  }
  d.Changed();
}

// copyPixels(source, rect, point, alphaBitmap, alphaPoint, mergeAlpha).
// Given a transparent alpha bitmap and an alpha point, each source pixel's
// alpha is scaled by the alpha bitmap's at the point plus the pixel's place
// in the rectangle (none outside it). The result replaces this bitmap's
// pixel, or with mergeAlpha, or into an opaque bitmap, is laid over it.
Value CopyPixels(Runtime& rt, CallArgs& c) {
  BitmapData *d, *src;
  if (const int err = SourceArgs(rt, c, 3, d, src)) return Value(err);
  const bool merge = c.size() > 5 && rt.ToBoolean(c[5]);
  auto* alphas = c.size() > 4 ? dynamic_cast<BitmapData*>(c[3].AsObject()) : nullptr;
  if (alphas && (!alphas->pixels || !alphas->transparent)) alphas = nullptr;
  int64_t ax = 0, ay = 0;
  if (alphas && c[4].AsObject()) {
    auto coord = [&](const char* n) {
      const double v = rt.ToNumber(rt.GetValue(c[4], n));
      return std::isfinite(v) ? static_cast<int64_t>(std::clamp(std::trunc(v), -1e9, 1e9)) : int64_t{0};
    };
    ax = coord("x");
    ay = coord("y");
  }
  ForEachCopied(rt, c, *d, *src, [&](uint32_t s, uint32_t& dst, int64_t px, int64_t py) {
    if (alphas) {
      const int64_t x = ax + px, y = ay + py;
      const uint32_t mask = x >= 0 && y >= 0 && x < alphas->Width() && y < alphas->Height()
                                ? alphas->At(static_cast<int>(x), static_cast<int>(y)) >> 24
                                : 0;
      const uint32_t straight = Unmultiply(s);
      s = Premultiply(((straight >> 24) * mask >> 8) << 24 | (straight & 0xFFFFFF));
    }
    if (!merge && d->transparent) {
      dst = s;
      return;
    }
    const uint32_t keep = 256 - (s >> 24);
    auto over = [&](int shift) { return std::min(255u, (s >> shift & 0xFF) + ((dst >> shift & 0xFF) * keep >> 8)); };
    dst = over(24) << 24 | over(16) << 16 | over(8) << 8 | over(0);
    if (!d->transparent) dst |= 0xFF000000u;
  });
  return Value(0);
}
Value HitTest(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 3) return Value(-1);
  if (!IsPoint(rt, c[0])) return Value(-2);
  const double fx = rt.ToNumber(rt.GetValue(c[0], "x")), fy = rt.ToNumber(rt.GetValue(c[0], "y"));
  const int threshold = rt.ToInt32(c[1]);
  const Value other = c[2];
  auto alphaAt = [&](int x, int y) { return Inside(*d, x, y) ? static_cast<int>(d->At(x, y) >> 24) : -1; };
  // A single point never hits a clear pixel, whatever the threshold.
  auto hit = [&](int x, int y) { return alphaAt(x, y) >= std::max(threshold, 1); };
  if (auto* bd = dynamic_cast<BitmapData*>(other.AsObject())) {
    if (!bd->pixels) return Value(-3);
    if (c.size() > 3 && !IsPoint(rt, c[3])) return Value(-4);
    const double sx = c.size() > 3 ? rt.ToNumber(rt.GetValue(c[3], "x")) : 0;
    const double sy = c.size() > 3 ? rt.ToNumber(rt.GetValue(c[3], "y")) : 0;
    const int t2 = c.size() > 4 ? rt.ToInt32(c[4]) : 1;
    if (!std::isfinite(sx - fx) || !std::isfinite(sy - fy)) return Value(false);
    for (int y = 0; y < bd->Height(); ++y) {
      for (int x = 0; x < bd->Width(); ++x) {
        if (static_cast<int>(bd->At(x, y) >> 24) < std::max(t2, 1)) continue;
        if (hit(static_cast<int>(sx - fx) + x, static_cast<int>(sy - fy) + y)) return Value(true);
      }
    }
    return Value(false);
  }
  if (!IsPoint(rt, other)) return Value(-3);
  const Value w = rt.GetValue(other, "width");
  const double ox = rt.ToNumber(rt.GetValue(other, "x")) - fx, oy = rt.ToNumber(rt.GetValue(other, "y")) - fy;
  if (!std::isfinite(ox) || !std::isfinite(oy)) return Value(false);
  if (w.IsUndefined()) return Value(hit(static_cast<int>(ox), static_cast<int>(oy)));
  const int rw = Int(rt, w), rh = Int(rt, rt.GetValue(other, "height"));
  for (int y = 0; y < rh && y < d->Height(); ++y) {
    for (int x = 0; x < rw && x < d->Width(); ++x) {
      if (alphaAt(static_cast<int>(ox) + x, static_cast<int>(oy) + y) >= threshold) return Value(true);
    }
  }
  return Value(false);
}

// copyChannel(source, rect, point, sourceChannel, destChannel): one channel
// (1 red, 2 green, 4 blue, 8 alpha) of the source's straight colours into
// another of this bitmap's. Answers -1 when it ran, as the original does.
int ChannelShift(uint32_t channel) {
  switch (channel) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
  }
}
Value CopyChannel(Runtime& rt, CallArgs& c) {
  BitmapData *d, *src;
  if (const int err = SourceArgs(rt, c, 5, d, src)) return Value(err);
  const int from = ChannelShift(rt.ToUint32(c[3])), to = ChannelShift(rt.ToUint32(c[4]));
  // An unknown source channel reads as 0; an unknown destination changes nothing.
  if (to < 0 || (to == 24 && !d->transparent)) return Value(-1);
  ForEachCopied(rt, c, *d, *src, [&](uint32_t s, uint32_t& dst) {
    const uint32_t v = from < 0 ? 0 : Unmultiply(s) >> from & 0xFF;
    dst = Stored(*d, (Unmultiply(dst) & ~(0xFFu << to)) | v << to);
  });
  return Value(-1);
}

// merge(source, rect, point, redMultiplier, greenMultiplier,
// blueMultiplier, alphaMultiplier): each straight channel becomes (source *
// m + this * (256 - m)) / 256, m held to 0..256 (alpha 256 when left out).
// Answers -1 when it ran, as the original does.
Value Merge(Runtime& rt, CallArgs& c) {
  BitmapData *d, *src;
  if (const int err = SourceArgs(rt, c, 6, d, src)) return Value(err);
  int m[4];
  for (int i = 0; i < 4; ++i) m[i] = 3 + i < static_cast<int>(c.size()) ? std::clamp(Int(rt, c[3 + i]), 0, 256) : 256;
  ForEachCopied(rt, c, *d, *src, [&](uint32_t s, uint32_t& dst) {
    const uint32_t a = Unmultiply(s), b = Unmultiply(dst);
    uint32_t out = 0;
    const int shifts[4] = {16, 8, 0, 24};
    for (int i = 0; i < 4; ++i) {
      const uint32_t v = ((a >> shifts[i] & 0xFF) * m[i] + (b >> shifts[i] & 0xFF) * (256 - m[i])) / 256;
      out |= std::min(v, 255u) << shifts[i];
    }
    dst = Stored(*d, out);
  });
  return Value(-1);
}

// paletteMap(source, rect, point, redArray, greenArray, blueArray,
// alphaArray): each pixel becomes the sum of the four arrays' entries for
// its straight channel values, wrapping at 32 bits. A channel without an
// array (null or undefined) adds its own value in place; an object's missing
// entries add 0. Answers -1 when it ran, as the original does.
Value PaletteMap(Runtime& rt, CallArgs& c) {
  BitmapData *d, *src;
  if (const int err = SourceArgs(rt, c, 4, d, src)) return Value(err);
  const int shifts[4] = {16, 8, 0, 24};
  std::array<std::array<uint32_t, 256>, 4> table;
  for (int i = 0; i < 4; ++i) {
    Object* a = 3 + i < static_cast<int>(c.size()) ? c[3 + i].AsObject() : nullptr;
    for (uint32_t v = 0; v < 256; ++v) {
      table[i][v] = a ? rt.ToUint32(rt.Get(a, std::to_string(v))) : v << shifts[i];
    }
  }
  ForEachCopied(rt, c, *d, *src, [&](uint32_t s, uint32_t& dst) {
    const uint32_t p = Unmultiply(s);
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out += table[i][p >> shifts[i] & 0xFF];
    dst = Stored(*d, out);
  });
  return Value(-1);
}

// threshold(source, rect, point, operation, threshold, color, mask,
// copySource): where the source's stored (premultiplied) ARGB under the
// mask compares with the masked threshold as the operation says ("<", "<=",
// ">", ">=", "==", "!="; anything else compares with "<"), this bitmap takes
// the colour; elsewhere, with copySource, the source pixel as stored.
// Answers how many pixels took the colour.
Value Threshold(Runtime& rt, CallArgs& c) {
  BitmapData *d, *src;
  if (const int err = SourceArgs(rt, c, 5, d, src)) return Value(err);
  const std::string op = c[3].IsString() ? rt.ToString(c[3]) : std::string();
  const uint32_t mask = c.size() > 6 ? rt.ToUint32(c[6]) : 0xFFFFFFFFu;
  const uint32_t limit = rt.ToUint32(c[4]) & mask;
  const uint32_t color = c.size() > 5 ? rt.ToUint32(c[5]) : 0;
  const bool copySource = c.size() > 7 && rt.ToBoolean(c[7]);
  auto test = [&](uint32_t v) {
    if (op == "<=") return v <= limit;
    if (op == ">") return v > limit;
    if (op == ">=") return v >= limit;
    if (op == "==") return v == limit;
    if (op == "!=") return v != limit;
    return v < limit;
  };
  int count = 0;
  ForEachCopied(rt, c, *d, *src, [&](uint32_t s, uint32_t& dst) {
    if (test(s & mask)) {
      dst = Premultiply(color);  // alpha kept even in an opaque bitmap
      ++count;
    } else if (copySource) {
      dst = s;  // as stored, even into an opaque bitmap
    }
  });
  return Value(count);
}

// compare(other): 0 when equal, a negative number when either is unusable
// (-1 this, -2 the other) or the widths (-3) or heights (-4) differ, else a
// new bitmap of the differences: where colours differ 0xFF and this minus the
// other per channel, where only alpha differs that difference over white,
// clear where the pixels are the same.
Value Compare(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 1) return Value(-1);
  auto* o = dynamic_cast<BitmapData*>(c[0].AsObject());
  if (!o || !o->pixels) return Value(-2);
  if (o->Width() != d->Width()) return Value(-3);
  if (o->Height() != d->Height()) return Value(-4);
  BitmapData* out = NewData(rt, Proto(rt), d->Width(), d->Height(), true, 0);
  if (!out) return Value();
  bool same = true;
  for (size_t i = 0; i < d->pixels->pixels.size(); ++i) {
    const uint32_t a = Unmultiply(d->pixels->pixels[i]), b = Unmultiply(o->pixels->pixels[i]);
    if (a == b) continue;
    same = false;
    uint32_t diff;
    if ((a & 0xFFFFFF) != (b & 0xFFFFFF)) {
      auto ch = [&](int shift) { return ((a >> shift & 0xFF) - (b >> shift & 0xFF)) & 0xFF; };
      diff = 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
    } else {
      diff = (((a >> 24) - (b >> 24)) & 0xFF) << 24 | 0xFFFFFF;
    }
    out->pixels->pixels[i] = Premultiply(diff);
  }
  if (same) return Value(0);
  return Value(static_cast<Object*>(out));
}

// getColorBoundsRect(mask, color, findColor): the smallest rectangle holding
// every pixel whose ARGB as stored (premultiplied) masked equals the colour
// masked (or, with findColor false, differs from it). An opaque bitmap has no
// alpha to compare: its masked RGB is compared with the colour's whole RGB.
Value GetColorBoundsRect(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 2) return Value(-1);
  const uint32_t mask = d->transparent ? rt.ToUint32(c[0]) : rt.ToUint32(c[0]) & 0xFFFFFF;
  const uint32_t color = rt.ToUint32(c[1]) & (d->transparent ? mask : 0xFFFFFF);
  const bool find = c.size() > 2 ? rt.ToBoolean(c[2]) : true;
  int x0 = d->Width(), y0 = d->Height(), x1 = -1, y1 = -1;
  for (int y = 0; y < d->Height(); ++y) {
    for (int x = 0; x < d->Width(); ++x) {
      if (((d->At(x, y) & mask) == color) != find) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return NewGeom(rt, "Rectangle", {Value(0), Value(0), Value(0), Value(0)});
  return NewGeom(rt, "Rectangle", {Value(x0), Value(y0), Value(x1 - x0 + 1), Value(y1 - y0 + 1)});
}

// scroll(dx, dy): moves the picture; what it uncovers keeps its pixels.
Value Scroll(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  if (!d || c.size() < 2) return Value(-1);
  const int dx = Int(rt, c[0]), dy = Int(rt, c[1]);
  const int w = d->Width(), h = d->Height();
  if (dx == 0 && dy == 0) return Value(0);
  const std::vector<uint32_t> before = d->pixels->pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int64_t sx = static_cast<int64_t>(x) - dx, sy = static_cast<int64_t>(y) - dy;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h) d->At(x, y) = before[static_cast<size_t>(sy) * w + sx];
    }
  }
  d->Changed();
  return Value(0);
}

// Renders a clip (in its own coordinates, its transform left out) or a
// BitmapData into this one through a pixel matrix, colour transform and clip
// rectangle, with the rasterizer the stage uses.
Value Draw(Runtime& rt, CallArgs& c) {
  BitmapData* d = ThisData(c);
  display::Player* player = rt.player();
  if (!d) return Value(-1);
  if (!player) return Value();
  Object* source = c[0].AsObject();
  if (!source) return Value();
  render::Matrix m;
  if (Object* mo = c[1].AsObject()) {
    double v[6];
    const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i) v[i] = rt.ToNumber(rt.Get(mo, names[i]));
    m = render::Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  render::ColorTransform cx;
  if (Object* co = c[2].AsObject()) {
    const char* names[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                           "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
    double v[8];
    for (int i = 0; i < 8; ++i) v[i] = rt.ToNumber(rt.Get(co, names[i]));
    cx = render::ColorTransform{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  }
  render::PixelRect clip{0, 0, d->Width(), d->Height()};
  Area a;
  if (c.size() > 4 && c[4].AsObject()) {
    if (!RectArg(rt, c[4], *d, a)) return Value();
    clip = {a.x0, a.y0, a.x1, a.y1};
  }
  const bool smoothing = c.size() > 5 && rt.ToBoolean(c[5]);
  render::DrawList list;
  if (auto* bd = dynamic_cast<BitmapData*>(source)) {
    if (!bd->pixels) return Value();
    render::DrawEntry e;
    e.kind = render::DrawEntry::Kind::Bitmap;
    e.characterId = bd->Publish(*player);
    e.matrix = m;
    e.cxform = cx;
    e.smoothed = smoothing;
    e.bounds = clip;
    list.entries.push_back(std::move(e));
  } else if (source->IsDisplayObject()) {
    auto* obj = static_cast<display::DisplayObject*>(source);
    const bool visible = obj->visible;
    obj->visible = true;
    obj->AddToDrawList(list, m * render::Matrix{0.05, 0, 0, 0.05, 0, 0}, cx);
    obj->visible = visible;
  } else {
    return Value();
  }
  render::Canvas canvas;
  canvas.width = d->Width();
  canvas.height = d->Height();
  canvas.pixels = std::move(d->pixels->pixels);
  render::Play(list, *player->library, render::Surface{canvas, clip}, player->quality != "LOW");
  d->pixels->pixels = std::move(canvas.pixels);
  if (!d->transparent) {
    for (uint32_t& p : d->pixels->pixels) p |= 0xFF000000u;
  }
  d->Changed();
  return Value();
}

Value LoadBitmap(Runtime& rt, CallArgs& c) {
  display::Player* player = rt.player();
  if (!player) return Value();
  const auto& movie = player->movie();
  auto e = movie.exports.find(rt.ToString(c[0]));
  if (e == movie.exports.end()) return Value();
  auto ch = movie.characters.find(e->second);
  if (ch == movie.characters.end() || !ch->second.bitmap) return Value();
  const render::Bitmap& b = *ch->second.bitmap;
  BitmapData* d = NewData(rt, Proto(rt), b.width, b.height, true, 0);
  if (!d) return Value();
  d->pixels->pixels = b.pixels;
  return Value(static_cast<Object*>(d));
}

// MovieClip.attachBitmap(bitmap, depth, pixelSnapping, smoothing).
Value AttachBitmap(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  auto* bd = dynamic_cast<BitmapData*>(c[0].AsObject());
  if (!o || !o->IsClip() || !bd || !bd->pixels || c.size() < 2 || !rt.player()) return Value();
  auto* clip = static_cast<display::MovieClip*>(o);
  if (clip->removed) return Value();
  const int depth = Int(rt, c[1]);
  display::Player& player = *rt.player();
  if (display::DisplayObject* old = clip->ChildAt(depth)) player.Remove(old);
  auto* b = rt.heap().Make<display::BitmapObject>(player);
  b->source = bd;
  b->smoothing = c.size() > 3 && rt.ToBoolean(c[3]);
  b->width = bd->Width();
  b->height = bd->Height();
  b->depth = depth;
  b->parent = clip;
  clip->children[depth] = b;
  return Value();
}

}  // namespace

// The methods not done yet: a disposed bitmap answers -1 as for every
// method; otherwise the call warns that it is not implemented.
template <const char* Name>
Value NotDone(Runtime& rt, CallArgs& c) {
  if (!ThisData(c)) return Value(-1);
  rt.NotImplemented(std::string("BitmapData.") + Name);
  return Value();
}
constexpr char kApplyFilter[] = "applyFilter", kGenerateFilterRect[] = "generateFilterRect",
               kNoise[] = "noise", kPerlinNoise[] = "perlinNoise",
               kPixelDissolve[] = "pixelDissolve";

void InstallBitmapDataBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  FunctionObject* ctor = rt.NewNative(BitmapDataCtor, "BitmapData");
  ctor->DefineOwn("prototype", Value(proto), kDontEnum | kDontDelete);
  proto->DefineOwn("constructor", Value(static_cast<Object*>(ctor)), kDontEnum | kDontDelete);
  FlashPackage(rt, "display")->DefineOwn("BitmapData", Value(static_cast<Object*>(ctor)));
  const struct {
    const char* name;
    NativeFn fn;
  } getters[] = {{"width", Width}, {"height", Height}, {"transparent", Transparent}, {"rectangle", Rectangle}};
  for (const auto& g : getters) proto->DefineAccessor(g.name, rt.NewNative(g.fn, g.name), nullptr, 0);
  rt.Methods(proto, {
      {"getPixel", GetPixel},
      {"getPixel32", GetPixel32},
      {"setPixel", SetPixel},
      {"setPixel32", SetPixel32},
      {"fillRect", FillRect},
      {"clone", Clone},
      {"dispose", Dispose},
      {"floodFill", FloodFill},
      {"colorTransform", ColorTransformFn},
      {"copyPixels", CopyPixels},
      {"hitTest", HitTest},
      {"draw", Draw},
      {"applyFilter", NotDone<kApplyFilter>},
      {"compare", Compare},
      {"copyChannel", CopyChannel},
      {"generateFilterRect", NotDone<kGenerateFilterRect>},
      {"getColorBoundsRect", GetColorBoundsRect},
      {"merge", Merge},
      {"noise", NotDone<kNoise>},
      {"paletteMap", PaletteMap},
      {"perlinNoise", NotDone<kPerlinNoise>},
      {"pixelDissolve", NotDone<kPixelDissolve>},
      {"scroll", Scroll},
      {"threshold", Threshold},
  }, "BitmapData");
  rt.Methods(ctor, {{"loadBitmap", LoadBitmap}});
  const struct {
    const char* name;
    int value;
  } channels[] = {{"RED_CHANNEL", 1}, {"GREEN_CHANNEL", 2}, {"BLUE_CHANNEL", 4}, {"ALPHA_CHANNEL", 8}};
  for (const auto& ch : channels) ctor->DefineOwn(ch.name, Value(ch.value));
  rt.Methods(rt.movieClipProto, {{"attachBitmap", AttachBitmap}});
}

}  // namespace vlm::avm1
