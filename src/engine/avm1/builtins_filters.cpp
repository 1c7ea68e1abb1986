// flash.filters: BlurFilter, DropShadowFilter, GlowFilter and
// ColorMatrixFilter (with BitmapFilter as their base), and the conversion
// between their objects and the filters a display object draws with.
//
// A filter object holds its settings as plain properties, clamped to the
// ranges the player draws with when it is made or cloned; the clip's
// `filters` property converts them when it is set and hands out new
// objects when it is read.
#include <algorithm>
#include <cmath>

#include "avm1/builtins_util.h"
#include "display/clip_drawing.h"

namespace vlm::avm1 {

namespace {

using swf::Filter;

// The angle is stored on the script object in degrees and in the Filter in radians; this constant
// converts between them in both directions.
constexpr double kPi = 3.14159265358979323846;

// Returns the object held in `name` under `parent`. When that property is not an object, it
// creates one and defines it non-enumerable, so repeated calls return the same object.
Object* Package(Runtime& rt, Object* parent, const char* name) {
  Object* o = rt.Get(parent, name).AsObject();
  if (!o) {
    o = rt.NewObject();
    parent->DefineOwn(name, Value(o), kDontEnum);
  }
  return o;
}

// Creates flash and flash.filters on first use, so installation and every later lookup share one
// package object.
Object* FiltersPackage(Runtime& rt) { return Package(rt, Package(rt, rt.global, "flash"), "filters"); }

// Undefined, NaN and infinite values all give the fallback. For example, a string such as "abc"
// converts to NaN and so yields the fallback.
double Num(Runtime& rt, const Value& v, double fallback) {
  if (v.IsUndefined()) return fallback;
  const double d = rt.ToNumber(v);
  return std::isfinite(d) ? d : fallback;
}

// Ranges the player draws with. Quality floors before clamping, so 2.7 gives 2, 20 gives 15 and -1
// gives 0.
double Blur(double v) { return std::clamp(v, 0.0, 255.0); }
double Quality(double v) { return std::clamp(std::floor(v), 0.0, 15.0); }
double Strength(double v) { return std::clamp(v, 0.0, 255.0); }
double Alpha(double v) { return std::clamp(v, 0.0, 1.0); }
// Keeps only the low 24 bits of the int32 conversion. For example, -1 becomes 0xFFFFFFFF masked to
// 0xFFFFFF (16777215); undefined takes the fallback.
double Colour(Runtime& rt, const Value& v, double fallback) {
  return v.IsUndefined() ? fallback : static_cast<double>(static_cast<uint32_t>(rt.ToInt32(v)) & 0xFFFFFF);
}

using Fields = std::vector<std::pair<const char*, Value>>;

// A filter object is made once: its arguments are still converted when its
// constructor runs again (super() called twice), but the settings stay.
Value Construct(Runtime& rt, CallArgs& c, const Fields& fields) {
  Object* o = c.thisv.AsObject();
  // An own property named by the first field marks the object as already made. A second run then
  // leaves every setting as it was.
  if (!o || fields.empty() || o->FindOwn(fields.front().first)) return c.thisv;
  for (const auto& [name, v] : fields) rt.Set(o, name, v);
  return c.thisv;
}

// The settings of each kind, in constructor order, with their defaults.
Fields ShadowFields(Runtime& rt, CallArgs& c, bool dropShadow) {
  Fields f;
  size_t i = 0;
  // Reads the arguments in order, so they shift by kind: a glow's colour is argument 0, a drop
  // shadow's is argument 2, after distance and angle.
  auto arg = [&]() -> const Value& { return c[i++]; };
  if (dropShadow) {
    f.emplace_back("distance", Value(Num(rt, arg(), 4)));
    // fmod keeps the sign, so 405 gives 45 and -90 stays -90.
    f.emplace_back("angle", Value(std::fmod(Num(rt, arg(), 45), 360.0)));
  }
  // Defaults differ by kind: the drop shadow is black, the glow red (0xFF0000), and their blur and
  // strength defaults differ too.
  f.emplace_back("color", Value(Colour(rt, arg(), dropShadow ? 0 : 0xFF0000)));
  f.emplace_back("alpha", Value(Alpha(Num(rt, arg(), 1))));
  f.emplace_back("blurX", Value(Blur(Num(rt, arg(), dropShadow ? 4 : 6))));
  f.emplace_back("blurY", Value(Blur(Num(rt, arg(), dropShadow ? 4 : 6))));
  f.emplace_back("strength", Value(Strength(Num(rt, arg(), dropShadow ? 1 : 2))));
  f.emplace_back("quality", Value(Quality(Num(rt, arg(), 1))));
  // ToBoolean of a missing argument is false, so the flags default to off.
  f.emplace_back("inner", Value(rt.ToBoolean(arg())));
  f.emplace_back("knockout", Value(rt.ToBoolean(arg())));
  if (dropShadow) f.emplace_back("hideObject", Value(rt.ToBoolean(arg())));
  return f;
}

// Sets nothing. Its prototype is the base that carries clone and ends KindOf's prototype walk.
Value BitmapFilterCtor(Runtime& rt, CallArgs& c) { return c.thisv; }

Value BlurFilterCtor(Runtime& rt, CallArgs& c) {
  // Arguments 0, 1 and 2 are blurX, blurY and quality, defaulting to 4, 4 and 1.
  const double x = Blur(Num(rt, c[0], 4)), y = Blur(Num(rt, c[1], 4)), q = Quality(Num(rt, c[2], 1));
  return Construct(rt, c, {{"blurX", Value(x)}, {"blurY", Value(y)}, {"quality", Value(q)}});
}

Value DropShadowFilterCtor(Runtime& rt, CallArgs& c) { return Construct(rt, c, ShadowFields(rt, c, true)); }

Value GlowFilterCtor(Runtime& rt, CallArgs& c) { return Construct(rt, c, ShadowFields(rt, c, false)); }

// 20 numbers, rows r, g, b, a; missing ones are 0, a missing matrix the
// identity.
Value ColorMatrixFilterCtor(Runtime& rt, CallArgs& c) {
  // The 20 entries are four rows of five, so indices 0, 6, 12 and 18 are each row's own channel.
  // Only the first 20 items of a given array are read, each converted with Num.
  std::vector<Value> m(20, Value(0.0));
  if (Object* given = c[0].AsObject()) {
    const auto items = ArrayElements(rt, given);
    for (size_t i = 0; i < 20 && i < items.size(); ++i) m[i] = Value(Num(rt, items[i], 0));
  } else {
    for (int i : {0, 6, 12, 18}) m[i] = Value(1.0);
  }
  return Construct(rt, c, {{"matrix", Value(rt.NewArray(m))}});
}

// Any kind not listed, Blur included, maps to BlurFilter.
const char* ClassName(Filter::Kind k) {
  switch (k) {
    case Filter::Kind::DropShadow: return "DropShadowFilter";
    case Filter::Kind::Glow: return "GlowFilter";
    case Filter::Kind::ColorMatrix: return "ColorMatrixFilter";
    default: return "BlurFilter";
  }
}

// The class of the filter kinds this engine draws whose prototype `o`
// inherits from.
std::optional<Filter::Kind> KindOf(Runtime& rt, Object* o) {
  // Reads the classes from the package at each call, so a script that replaces a class changes
  // which objects count as that kind. The walk starts at o's prototype, so a plain BitmapFilter
  // instance matches none and gives nullopt.
  Object* package = FiltersPackage(rt);
  for (Filter::Kind k : {Filter::Kind::DropShadow, Filter::Kind::Glow, Filter::Kind::ColorMatrix, Filter::Kind::Blur}) {
    Object* ctor = rt.Get(package, ClassName(k)).AsObject();
    Object* proto = ctor ? rt.Get(ctor, "prototype").AsObject() : nullptr;
    for (Object* p = o->Proto(); p && proto; p = p->Proto())
      if (p == proto) return k;
  }
  return std::nullopt;
}

// Round-trips through Filter. The clone holds only the known fields, re-clamped, and an object of
// no drawable kind gives undefined.
Value CloneFn(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o) return Value();
  auto f = FilterFromObject(rt, o);
  return f ? FilterToObject(rt, *f) : Value();
}

}  // namespace

// Reads with Get, so inherited and getter-backed values count. Missing or non-finite values take
// the defaults and are clamped again.
std::optional<Filter> FilterFromObject(Runtime& rt, Object* o) {
  const auto kind = KindOf(rt, o);
  if (!kind) return std::nullopt;
  Filter f;
  f.kind = *kind;
  auto get = [&](const char* name, double fallback) { return Num(rt, rt.Get(o, name), fallback); };
  if (f.kind == Filter::Kind::ColorMatrix) {
    const auto items = ArrayElements(rt, rt.Get(o, "matrix").AsObject());
    for (size_t i = 0; i < 20 && i < items.size(); ++i) f.matrix[i] = static_cast<float>(Num(rt, items[i], 0));
    return f;
  }
  f.blurX = Blur(get("blurX", 4));
  f.blurY = Blur(get("blurY", 4));
  // Quality becomes whole passes, so 3.9 gives 3.
  f.passes = static_cast<int>(Quality(get("quality", 1)));
  if (f.kind == Filter::Kind::Blur) return f;
  // Channels come from bits 16–23, 8–15 and 0–7: 0x336699 gives r 0x33, g 0x66, b 0x99. Alpha is
  // scaled to 0..255 and rounded, so 0.5 gives 128.
  const uint32_t rgb = static_cast<uint32_t>(get("color", 0));
  f.color = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
             static_cast<uint8_t>(std::lround(Alpha(get("alpha", 1)) * 255))};
  f.strength = Strength(get("strength", 1));
  f.inner = rt.ToBoolean(rt.Get(o, "inner"));
  f.knockout = rt.ToBoolean(rt.Get(o, "knockout"));
  if (f.kind == Filter::Kind::DropShadow) {
    f.distance = get("distance", 4);
    // Degrees to radians: 90 gives π/2.
    f.angle = get("angle", 45) * kPi / 180;
    f.hideObject = rt.ToBoolean(rt.Get(o, "hideObject"));
  }
  return f;
}

Value FilterToObject(Runtime& rt, const Filter& f) {
  Object* ctor = rt.Get(FiltersPackage(rt), ClassName(f.kind)).AsObject();
  Object* proto = ctor ? rt.Get(ctor, "prototype").AsObject() : nullptr;
  // Without a current class prototype the object is a plain one, which KindOf will not recognise
  // later.
  Object* o = proto ? rt.NewObject(proto) : rt.NewObject();
  if (f.kind == Filter::Kind::ColorMatrix) {
    std::vector<Value> m;
    // All 20 entries are written, so the new matrix array always has 20 items.
    for (float v : f.matrix) m.push_back(Value(static_cast<double>(v)));
    rt.Set(o, "matrix", Value(rt.NewArray(m)));
    return Value(o);
  }
  rt.Set(o, "blurX", Value(f.blurX));
  rt.Set(o, "blurY", Value(f.blurY));
  rt.Set(o, "quality", Value(static_cast<double>(f.passes)));
  if (f.kind == Filter::Kind::Blur) return Value(o);
  if (f.kind == Filter::Kind::DropShadow) {
    rt.Set(o, "distance", Value(f.distance));
    // Radians back to degrees; no fmod is applied here.
    rt.Set(o, "angle", Value(f.angle * 180 / kPi));
  }
  rt.Set(o, "color", Value(static_cast<double>(f.color.r << 16 | f.color.g << 8 | f.color.b)));
  // Alpha comes back as a multiple of 1/255. An original 0.5 is stored as 128 and reads back as
  // about 0.50196.
  rt.Set(o, "alpha", Value(f.color.a / 255.0));
  rt.Set(o, "strength", Value(f.strength));
  rt.Set(o, "inner", Value(f.inner));
  rt.Set(o, "knockout", Value(f.knockout));
  if (f.kind == Filter::Kind::DropShadow) rt.Set(o, "hideObject", Value(f.hideObject));
  return Value(o);
}

// Every class prototype is made with `base` as its prototype, so all four share clone and reach
// BitmapFilter's prototype in KindOf's walk.
void InstallFilterBuiltins(Runtime& rt) {
  Object* package = FiltersPackage(rt);
  Object* base = rt.NewObject();
  package->DefineOwn("BitmapFilter", Value(static_cast<Object*>(rt.NewClass("", BitmapFilterCtor, base))), kDontEnum);
  rt.Methods(base, {{"clone", CloneFn}});
  const struct {
    const char* name;
    NativeFn ctor;
  } classes[] = {{"BlurFilter", BlurFilterCtor},
                 {"DropShadowFilter", DropShadowFilterCtor},
                 {"GlowFilter", GlowFilterCtor},
                 {"ColorMatrixFilter", ColorMatrixFilterCtor}};
  for (const auto& c : classes) {
    Object* proto = rt.NewObject(base);
    package->DefineOwn(c.name, Value(static_cast<Object*>(rt.NewClass("", c.ctor, proto))), kDontEnum);
  }
}

}  // namespace vlm::avm1
