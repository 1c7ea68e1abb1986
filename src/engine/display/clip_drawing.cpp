// MovieClip methods and properties that change how a clip is drawn: the
// drawing methods (beginFill, lineTo, ...), setMask, and the blendMode,
// cacheAsBitmap and scrollRect properties.
#include <algorithm>
#include <array>
#include <cmath>

#include "avm1/builtins_util.h"
#include "display/clip_drawing.h"
#include "display/player.h"

namespace vlm::avm1 {

using display::DisplayObject;
using display::MovieClip;

namespace {

// Creates the clip's drawing on first use. clear() drops it, so the next drawing call starts
// afresh.
display::Drawing& DrawingOf(MovieClip* mc) {
  if (!mc->drawing) mc->drawing = std::make_unique<display::Drawing>();
  return *mc->drawing;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0)); }

// A colour 0xRRGGBB and an alpha in percent.
geom::Rgba Colour(Runtime& rt, const Value& rgb, const Value& alpha) {
  const uint32_t c = static_cast<uint32_t>(rt.ToInt32(rgb));
  // An undefined alpha is fully opaque. Otherwise the percent is scaled to a byte: 50 gives
  // round(127.5) = 128, and values past 100 clamp to 255.
  const double a = alpha.IsUndefined() ? 100 : rt.ToNumber(alpha);
  return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
          Byte(std::round(a * 2.55))};
}

Value BeginFillFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // An undefined colour gives BeginFill no fill style.
  if (c[0].IsUndefined()) {
    DrawingOf(mc).BeginFill(std::nullopt);
    return Value();
  }
  swf::FillStyle f;
  f.color = Colour(rt, c[0], c[1]);
  DrawingOf(mc).BeginFill(f);
  return Value();
}

// The gradient matrix of beginGradientFill: {matrixType:"box", x, y, w, h,
// r}, the 3x3 form {a, b, d, e, g, h} over a unit square, or a, b, c, d,
// tx, ty over the format's gradient square (1638.4 pixels wide).
geom::Matrix GradientMatrix(Runtime& rt, Object* m) {
  auto num = [&](const char* n) { return rt.ToNumber(rt.Get(m, n)); };
  if (!m) return {};
  // The box form scales w and h over 1638.4, rotates by r and centres at x+w/2, y+h/2 in twips.
  // For w=h=100, r=0 and x=y=0, the scale is about 0.061 and the centre is at 2000,2000 twips...
  // that is, (0+50)*20 = 1000,1000 twips.
  if (rt.ToString(rt.Get(m, "matrixType")) == "box") {
    const double w = num("w"), h = num("h"), r = num("r"), x = num("x"), y = num("y");
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs * w / 1638.4, sn * h / 1638.4, -sn * w / 1638.4, cs * h / 1638.4, (x + w / 2) * 20, (y + h / 2) * 20};
  }
  // A tx property marks the a..d, tx, ty form. Its scales are used as given, and only the
  // translation is converted to twips.
  if (!rt.Get(m, "tx").IsUndefined()) return {num("a"), num("b"), num("c"), num("d"), num("tx") * 20, num("ty") * 20};
  constexpr double k = 20.0 / 32768;
  // In the 3x3 form, a, b, d and e are scaled by k, and g and h are pixel offsets converted to
  // twips.
  return {num("a") * k, num("b") * k, num("d") * k, num("e") * k, num("g") * 20, num("h") * 20};
}

// beginGradientFill and lineGradientStyle: type, colours, alphas, ratios,
// matrix, spread, interpolation, focal point.
std::optional<swf::FillStyle> GradientFill(Runtime& rt, CallArgs& c) {
  const std::string type = rt.ToString(c[0]);
  Object* colours = c[1].AsObject();
  Object* alphas = c[2].AsObject();
  Object* ratios = c[3].AsObject();
  // A type other than "linear" or "radial", or any of the three arrays missing, gives no fill.
  if ((type != "linear" && type != "radial") || !colours || !alphas || !ratios) return std::nullopt;
  const auto cs = ArrayElements(rt, colours), as = ArrayElements(rt, alphas), rs = ArrayElements(rt, ratios);
  // The stop count is capped at 15 and at the shortest of the three arrays. An empty array makes n
  // 0, which also gives no fill.
  const size_t n = std::min({cs.size(), as.size(), rs.size(), size_t{15}});
  if (n == 0) return std::nullopt;
  swf::FillStyle f;
  f.kind = type == "linear" ? swf::FillStyle::Kind::LinearGradient : swf::FillStyle::Kind::RadialGradient;
  // Each record pairs a ratio byte (clamped 0..255 by Byte) with that stop's colour and alpha.
  for (size_t i = 0; i < n; ++i) f.gradient.records.push_back({Byte(rt.ToNumber(rs[i])), Colour(rt, cs[i], as[i])});
  f.matrix = GradientMatrix(rt, c[4].AsObject());
  const std::string spread = rt.ToString(c[5]);
  // An unknown or missing spread means pad.
  f.gradient.spread = spread == "reflect"  ? swf::Gradient::Spread::Reflect
                      : spread == "repeat" ? swf::Gradient::Spread::Repeat
                                           : swf::Gradient::Spread::Pad;
  if (rt.ToString(c[6]) == "linearRGB") f.gradient.interpolation = swf::Gradient::Interpolation::LinearRgb;
  // A focal point turns only a radial gradient into a focal one, clamped to -1..1. On a linear
  // gradient it is ignored.
  if (!c[7].IsUndefined() && f.kind == swf::FillStyle::Kind::RadialGradient) {
    f.kind = swf::FillStyle::Kind::FocalGradient;
    f.gradient.focal = std::clamp(rt.ToNumber(c[7]), -1.0, 1.0);
  }
  return f;
}

Value BeginGradientFillFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // An invalid gradient passes nullopt, just as beginFill does for an undefined colour.
  DrawingOf(mc).BeginFill(GradientFill(rt, c));
  return Value();
}

// beginBitmapFill(bitmap, matrix, repeat, smoothing): the fill keeps the
// bitmap's character id, 0 when the object names none the engine knows.
Value BeginBitmapFillFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  swf::FillStyle f;
  f.kind = swf::FillStyle::Kind::Bitmap;
  // BitmapFillId publishes a BitmapData's pixels and returns their current library id. Any other
  // object gives 0.
  if (Object* b = c[0].AsObject()) f.bitmapId = display::BitmapFillId(rt, b);
  if (Object* m = c[1].AsObject()) {
    auto num = [&](const char* n) { return rt.ToNumber(rt.Get(m, n)); };
    // Bitmap pixels are twenty twips.
    f.matrix = {num("a") * 20, num("b") * 20, num("c") * 20, num("d") * 20, num("tx") * 20, num("ty") * 20};
  } else {
    // Without a matrix, each bitmap pixel is 20 twips and the bitmap sits at the origin.
    f.matrix = {20, 0, 0, 20, 0, 0};
  }
  // repeat defaults to true when omitted, and smoothing defaults to false.
  f.bitmapRepeat = c[2].IsUndefined() || rt.ToBoolean(c[2]);
  f.bitmapSmoothed = !c[3].IsUndefined() && rt.ToBoolean(c[3]);
  DrawingOf(mc).BeginFill(f);
  return Value();
}

Value EndFillFn(Runtime& rt, CallArgs& c) {
  if (MovieClip* mc = ThisClip(c)) DrawingOf(mc).EndFill();
  return Value();
}

// lineStyle(thickness, rgb, alpha, pixelHinting, noScale, caps, joints,
// miterLimit); no thickness: no stroke.
Value LineStyleFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  if (c[0].IsUndefined()) {
    DrawingOf(mc).SetLineStyle(std::nullopt);
    return Value();
  }
  swf::LineStyle l;
  const double t = rt.ToNumber(c[0]);
  // The thickness is clamped to 0..255 pixels, with NaN or infinity giving 0, and stored in twips:
  // 2.5 becomes 50.
  l.width = static_cast<uint16_t>(std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 255.0) * 20);
  l.color = Colour(rt, c[1], c[2]);
  l.pixelHinting = rt.ToBoolean(c[3]);
  // For noScale, "none" fixes both axes, "horizontal" only the horizontal axis and "vertical" only
  // the vertical one. Any other value scales normally.
  const std::string scale = c[4].IsUndefined() ? "normal" : rt.ToString(c[4]);
  l.noHScale = scale == "none" || scale == "horizontal";
  l.noVScale = scale == "none" || scale == "vertical";
  const std::string caps = rt.ToString(c[5]), joints = rt.ToString(c[6]);
  // Unknown or missing caps and joints fall back to round.
  l.startCap = l.endCap = caps == "none" ? swf::LineStyle::Cap::None
                          : caps == "square" ? swf::LineStyle::Cap::Square
                                             : swf::LineStyle::Cap::Round;
  l.join = joints == "miter" ? swf::LineStyle::Join::Miter
           : joints == "bevel" ? swf::LineStyle::Join::Bevel
                               : swf::LineStyle::Join::Round;
  if (!c[7].IsUndefined()) l.miterLimit = std::clamp(rt.ToNumber(c[7]), 1.0, 255.0);
  DrawingOf(mc).SetLineStyle(l);
  return Value();
}

Value LineGradientStyleFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // An invalid gradient leaves the line fill as it was, unlike beginGradientFill, which clears the
  // fill.
  if (auto f = GradientFill(rt, c)) DrawingOf(mc).SetLineFill(*f);
  return Value();
}

// moveTo, lineTo (magic 1) and curveTo (magic 2), in pixels.
Value PenFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  const int kind = c.callee->magic;
  // curveTo needs four numbers (control point, then anchor) and the others need two. Too few
  // arguments, or any non-finite coordinate, makes the call do nothing.
  const size_t need = kind == 2 ? 4 : 2;
  if (c.size() < need) return Value();
  double v[4];
  for (size_t i = 0; i < need; ++i) {
    v[i] = rt.ToNumber(c[i]) * 20;
    if (!std::isfinite(v[i])) return Value();
  }
  display::Drawing& d = DrawingOf(mc);
  if (kind == 0) d.MoveTo(v[0], v[1]);
  if (kind == 1) d.LineTo(v[0], v[1]);
  if (kind == 2) d.CurveTo(v[0], v[1], v[2], v[3]);
  return Value();
}

Value ClearFn(Runtime& rt, CallArgs& c) {
  if (MovieClip* mc = ThisClip(c)) mc->drawing.reset();
  return Value();
}

// setMask(clip): this clip shows only where `clip` draws; the mask itself
// is no longer drawn. null or undefined removes the mask.
Value SetMaskFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // Detaches the current mask first, but clears its back link only if that link still points at
  // this clip.
  if (mc->maskObject && mc->maskObject->maskOwner == mc) mc->maskObject->maskOwner = nullptr;
  mc->maskObject = nullptr;
  Object* o = c[0].AsObject();
  if (o && o->IsDisplayObject() && o != mc) {
    auto* mask = static_cast<DisplayObject*>(o);
    // A mask used by another clip is taken from it, so each mask keeps a single owner. A clip
    // cannot mask itself.
    if (mask->maskOwner && mask->maskOwner->maskObject == mask) mask->maskOwner->maskObject = nullptr;
    mask->maskOwner = mc;
    mc->maskObject = mask;
  }
  return Value();
}

// Indexed by blend mode number. Entries 0 and 1 both read "normal", so a mode of 0 reports as
// normal.
constexpr const char* kBlendNames[] = {"normal",     "normal",   "layer",  "multiply", "screen",
                                       "lighten",    "darken",   "difference", "add",  "subtract",
                                       "invert",     "alpha",    "erase",  "overlay",  "hardlight"};

Value GetBlendMode(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // Modes above 14 read as hardlight.
  return Value(kBlendNames[std::min<int>(mc->blendMode, 14)]);
}

// A name or a number; anything else leaves the mode as it is.
Value SetBlendMode(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  if (c[0].IsNumber()) {
    const double n = rt.ToNumber(c[0]);
    // Numbers outside 1..14 are ignored. Fractions are truncated, so 2.9 sets layer.
    if (n >= 1 && n <= 14) mc->blendMode = static_cast<uint8_t>(n);
    return Value();
  }
  const std::string name = rt.ToString(c[0]);
  // Names must match exactly, and "normal" maps to mode 1.
  for (int i = 1; i <= 14; ++i)
    if (name == kBlendNames[i]) mc->blendMode = static_cast<uint8_t>(i);
  return Value();
}

Value GetCacheAsBitmap(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  return mc ? Value(mc->cacheAsBitmap) : Value();
}

Value SetCacheAsBitmap(Runtime& rt, CallArgs& c) {
  if (MovieClip* mc = ThisClip(c)) mc->cacheAsBitmap = rt.ToBoolean(c[0]);
  return Value();
}

// scrollRect reads back as a plain object with x, y, width and height; any
// object with those set it, and anything else removes it.
Value GetScrollRect(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || !mc->scrollRect) return Value();
  Object* o = rt.NewObject();
  const char* names[] = {"x", "y", "width", "height"};
  // The rect is stored as x, y, width and height, in that order.
  for (int i = 0; i < 4; ++i) rt.Set(o, names[i], Value((*mc->scrollRect)[i]));
  return Value(o);
}

Value SetScrollRect(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  Object* o = c[0].AsObject();
  if (!o) {
    mc->scrollRect.reset();
    return Value();
  }
  std::array<double, 4> r{};
  const char* names[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    r[i] = rt.ToNumber(rt.Get(o, names[i]));
    // A missing or non-numeric field removes the rect instead of keeping the old one.
    if (!std::isfinite(r[i])) {
      mc->scrollRect.reset();
      return Value();
    }
  }
  mc->scrollRect = r;
  return Value();
}

// filters reads back as a new array of new filter objects; setting it takes
// the flash.filters objects of an array and leaves out anything else.
Value GetFilters(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  std::vector<Value> items;
  // Each read builds fresh objects, so changing them leaves the clip unchanged until filters is
  // set again.
  for (const auto& f : mc->filters) items.push_back(FilterToObject(rt, f));
  return Value(rt.NewArray(items));
}

Value SetFilters(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  std::vector<swf::Filter> filters;
  // Any non-object value clears every filter.
  if (Object* a = c[0].AsObject()) {
    for (const Value& v : ArrayElements(rt, a))
      if (Object* o = v.AsObject())
        if (auto f = FilterFromObject(rt, o)) filters.push_back(*f);
  }
  mc->filters = std::move(filters);
  return Value();
}

}  // namespace

void InstallClipDrawing(Runtime& rt, Object* proto) {
  rt.Methods(proto, {
      {"beginFill", BeginFillFn},
      {"beginGradientFill", BeginGradientFillFn},
      {"beginBitmapFill", BeginBitmapFillFn},
      {"lineStyle", LineStyleFn},
      {"lineGradientStyle", LineGradientStyleFn},
      {"moveTo", PenFn, 0},
      {"lineTo", PenFn, 1},
      {"curveTo", PenFn, 2},
      {"endFill", EndFillFn},
      {"clear", ClearFn},
      {"setMask", SetMaskFn},
  });
  // Before version 8, only the drawing methods and setMask are installed, and filters, blendMode,
  // cacheAsBitmap and scrollRect stay undefined.
  if (rt.version() < 8) return;
  InstallFilterBuiltins(rt);
  proto->DefineAccessor("filters", rt.NewNative(GetFilters, "filters"), rt.NewNative(SetFilters, "filters"),
                        kDontEnum);
  proto->DefineAccessor("blendMode", rt.NewNative(GetBlendMode, "blendMode"),
                        rt.NewNative(SetBlendMode, "blendMode"), kDontEnum);
  proto->DefineAccessor("cacheAsBitmap", rt.NewNative(GetCacheAsBitmap, "cacheAsBitmap"),
                        rt.NewNative(SetCacheAsBitmap, "cacheAsBitmap"), kDontEnum);
  proto->DefineAccessor("scrollRect", rt.NewNative(GetScrollRect, "scrollRect"),
                        rt.NewNative(SetScrollRect, "scrollRect"), kDontEnum);
}

}  // namespace vlm::avm1
