// flash.geom: Point, Rectangle, Matrix, ColorTransform and Transform. Their methods
// work on whatever the fields hold, as the original's do: fields are plain
// properties a script may set to anything, sums of non-numbers follow the
// language's + and comparisons with NaN give undefined.
#include <cmath>

#include "avm1/builtins_geom.h"
#include "avm1/builtins_util.h"
#include "display/display_object.h"

namespace vlm::avm1 {

namespace {

// The language's + : strings concatenate, everything else adds as numbers.
Value Plus(Runtime& rt, const Value& x, const Value& y) {
  // Both operands become primitives before the string test. For example, 1 + "2" gives "12" and 1
  // + true gives 2.
  const Value a = rt.ToPrimitive(x), b = rt.ToPrimitive(y);
  if (a.IsString() || b.IsString()) return Value(rt.ToString(a) + rt.ToString(b));
  return Value(rt.ToNumber(a) + rt.ToNumber(b));
}
// Minus and Times always convert to numbers, unlike Plus.
Value Minus(Runtime& rt, const Value& x, const Value& y) { return Value(rt.ToNumber(x) - rt.ToNumber(y)); }
Value Times(Runtime& rt, const Value& x, const Value& y) { return Value(rt.ToNumber(x) * rt.ToNumber(y)); }
// a < b and a >= b, undefined when either is NaN.
Value Less(Runtime& rt, const Value& a, const Value& b) { return rt.LessThan(a, b); }
// Negates a defined LessThan result but passes undefined through, so NaN comparisons stay
// undefined instead of becoming true.
Value NotLess(Runtime& rt, const Value& a, const Value& b) {
  const Value r = rt.LessThan(a, b);
  return r.IsUndefined() ? r : Value(!rt.ToBoolean(r));
}
// a && b && ...: the first falsy value, or the last.
Value And(Runtime& rt, std::initializer_list<Value> values) {
  // Returns the deciding value itself, not a boolean, so a NaN comparison can yield undefined. An
  // empty list gives undefined.
  Value last;
  for (const Value& v : values) {
    if (!rt.ToBoolean(v)) return v;
    last = v;
  }
  return last;
}

Value Field(Runtime& rt, const Value& o, const char* name) { return rt.GetValue(o, name); }
void SetField(Runtime& rt, const Value& o, const char* name, const Value& v) { rt.SetValue(o, name, v); }

// `flash` is defined non-enumerable and the sub-package with DefineOwn's default attributes. Later
// calls return the existing objects.
Object* GeomPackage(Runtime& rt, const char* name) {
  Object* flash = rt.Get(rt.global, "flash").AsObject();
  if (!flash) {
    flash = rt.NewObject();
    rt.global->DefineOwn("flash", Value(flash), kDontEnum);
  }
  Object* pkg = rt.Get(flash, name).AsObject();
  if (!pkg) {
    pkg = rt.NewObject();
    flash->DefineOwn(name, Value(pkg));
  }
  return pkg;
}

}  // namespace

// Looks the class up by name on each call and constructs through the runtime, so a constructor a
// script has replaced is the one used.
Value NewGeom(Runtime& rt, const char* cls, std::vector<Value> args) {
  return rt.Construct(rt.Get(GeomPackage(rt, "geom"), cls), std::move(args));
}

// Gives other builtins the same package lookup and creation as geom.
Object* FlashPackage(Runtime& rt, const char* name) { return GeomPackage(rt, name); }

namespace {

// Sets `names` on this from the arguments; with no arguments at all, to
// `defaults`.
void InitFields(Runtime& rt, CallArgs& c, std::initializer_list<const char*> names,
                std::initializer_list<double> defaults) {
  // Defaults apply only when there are no arguments at all. With any argument, each field takes
  // its own argument even when absent, so new Point(5) sets y from c[1] rather than 0.
  size_t i = 0;
  auto d = defaults.begin();
  for (const char* n : names) {
    SetField(rt, c.thisv, n, c.size() == 0 ? Value(*d) : c[i]);
    ++i;
    ++d;
  }
}

// Labels and property names differ only for Rectangle's w and h. A Point gives, for example,
// "(x=1, y=2)".
std::string Describe(Runtime& rt, const Value& o, std::initializer_list<std::pair<const char*, const char*>> fields) {
  std::string out = "(";
  bool first = true;
  for (const auto& [label, name] : fields) {
    if (!first) out += ", ";
    first = false;
    out += std::string(label) + "=" + rt.ToString(Field(rt, o, name));
  }
  return out + ")";
}

// --- Point

Value PointCtor(Runtime& rt, CallArgs& c) {
  InitFields(rt, c, {"x", "y"}, {0, 0});
  return Value();
}
Value PointToString(Runtime& rt, CallArgs& c) { return Value(Describe(rt, c.thisv, {{"x", "x"}, {"y", "y"}})); }
Value PointLength(Runtime& rt, CallArgs& c) {
  // Non-numeric fields convert to NaN, so the length is NaN.
  const double x = rt.ToNumber(Field(rt, c.thisv, "x")), y = rt.ToNumber(Field(rt, c.thisv, "y"));
  return Value(std::sqrt(x * x + y * y));
}
// Uses Plus, so a string coordinate concatenates: x "1" plus 2 gives "12".
Value PointAdd(Runtime& rt, CallArgs& c) {
  return NewGeom(rt, "Point", {Plus(rt, Field(rt, c.thisv, "x"), Field(rt, c[0], "x")),
                               Plus(rt, Field(rt, c.thisv, "y"), Field(rt, c[0], "y"))});
}
Value PointSubtract(Runtime& rt, CallArgs& c) {
  return NewGeom(rt, "Point", {Minus(rt, Field(rt, c.thisv, "x"), Field(rt, c[0], "x")),
                               Minus(rt, Field(rt, c.thisv, "y"), Field(rt, c[0], "y"))});
}
// Needs an instance of the current flash.geom.Point. Loose equality makes "1" equal 1.
Value PointEquals(Runtime& rt, CallArgs& c) {
  Object* o = c[0].AsObject();
  if (!o || !rt.InstanceOf(o, rt.Get(GeomPackage(rt, "geom"), "Point").AsObject())) return Value(false);
  return Value(rt.LooseEquals(Field(rt, c.thisv, "x"), Field(rt, c[0], "x")) &&
               rt.LooseEquals(Field(rt, c.thisv, "y"), Field(rt, c[0], "y")));
}
Value PointClone(Runtime& rt, CallArgs& c) {
  return NewGeom(rt, "Point", {Field(rt, c.thisv, "x"), Field(rt, c.thisv, "y")});
}
Value PointOffset(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "x", Plus(rt, Field(rt, c.thisv, "x"), c[0]));
  SetField(rt, c.thisv, "y", Plus(rt, Field(rt, c.thisv, "y"), c[1]));
  return Value();
}
// Acts only when x and y are already numbers, with no conversion, and leaves a zero-length point
// as it is. Example: (3,4) with normalize(10) gives length 5, factor 2, result (6,8).
Value PointNormalize(Runtime& rt, CallArgs& c) {
  const Value x = Field(rt, c.thisv, "x"), y = Field(rt, c.thisv, "y");
  if (!x.IsNumber() || !y.IsNumber()) return Value();
  const double len = std::sqrt(x.AsNumber() * x.AsNumber() + y.AsNumber() * y.AsNumber());
  if (len > 0) {
    const double f = rt.ToNumber(c[0]) / len;
    SetField(rt, c.thisv, "x", Value(x.AsNumber() * f));
    SetField(rt, c.thisv, "y", Value(y.AsNumber() * f));
  }
  return Value();
}
Value PointDistance(Runtime& rt, CallArgs& c) {
  // Calls the first argument's own subtract method and reads its length, so script overrides of
  // either are used.
  return rt.GetValue(rt.CallMethod(c[0], "subtract", {c[1]}), "length");
}
Value PointInterpolate(Runtime& rt, CallArgs& c) {
  // A factor of 1 gives the first point and 0 the second. Example: (0,0), (10,0) and 0.25 give x =
  // 10 + (0-10)*0.25 = 7.5.
  const double f = rt.ToNumber(c[2]);
  auto at = [&](const char* n) {
    const double a = rt.ToNumber(Field(rt, c[0], n)), b = rt.ToNumber(Field(rt, c[1], n));
    return Value(b + (a - b) * f);
  };
  return NewGeom(rt, "Point", {at("x"), at("y")});
}
Value PointPolar(Runtime& rt, CallArgs& c) {
  // The angle is in radians.
  const double len = rt.ToNumber(c[0]), angle = rt.ToNumber(c[1]);
  return NewGeom(rt, "Point", {Value(len * std::cos(angle)), Value(len * std::sin(angle))});
}

// --- Rectangle

Value RectCtor(Runtime& rt, CallArgs& c) {
  InitFields(rt, c, {"x", "y", "width", "height"}, {0, 0, 0, 0});
  return Value();
}
Value RectToString(Runtime& rt, CallArgs& c) {
  return Value(Describe(rt, c.thisv, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}}));
}
Value Get(Runtime& rt, CallArgs& c, const char* n) { return Field(rt, c.thisv, n); }
// right and bottom use Plus, so a string width concatenates instead of adding.
Value RectRight(Runtime& rt, CallArgs& c) { return Plus(rt, Get(rt, c, "x"), Get(rt, c, "width")); }
Value RectBottom(Runtime& rt, CallArgs& c) { return Plus(rt, Get(rt, c, "y"), Get(rt, c, "height")); }
Value RectLeft(Runtime& rt, CallArgs& c) { return Get(rt, c, "x"); }
Value RectTop(Runtime& rt, CallArgs& c) { return Get(rt, c, "y"); }
// Moving the left or top edge keeps the opposite edge where it is.
Value RectSetLeft(Runtime& rt, CallArgs& c) {
  // The width comes from the old right edge, so it must be set before x changes. Example: x=10,
  // width=20, left=4 gives width 30-4=26 and x=4.
  SetField(rt, c.thisv, "width", Minus(rt, RectRight(rt, c), c[0]));
  SetField(rt, c.thisv, "x", c[0]);
  return Value();
}
Value RectSetTop(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "height", Minus(rt, RectBottom(rt, c), c[0]));
  SetField(rt, c.thisv, "y", c[0]);
  return Value();
}
// Setting right or bottom changes only width or height; x and y stay.
Value RectSetRight(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "width", Minus(rt, c[0], Get(rt, c, "x")));
  return Value();
}
Value RectSetBottom(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "height", Minus(rt, c[0], Get(rt, c, "y")));
  return Value();
}
Value RectTopLeft(Runtime& rt, CallArgs& c) { return NewGeom(rt, "Point", {Get(rt, c, "x"), Get(rt, c, "y")}); }
Value RectSetTopLeft(Runtime& rt, CallArgs& c) {
  // The point's x and y are read once, and both extents come from the old right and bottom before
  // x and y are overwritten.
  const Value x = Field(rt, c[0], "x"), y = Field(rt, c[0], "y");
  SetField(rt, c.thisv, "width", Minus(rt, RectRight(rt, c), x));
  SetField(rt, c.thisv, "height", Minus(rt, RectBottom(rt, c), y));
  SetField(rt, c.thisv, "x", x);
  SetField(rt, c.thisv, "y", y);
  return Value();
}
Value RectBottomRight(Runtime& rt, CallArgs& c) { return NewGeom(rt, "Point", {RectRight(rt, c), RectBottom(rt, c)}); }
Value RectSetBottomRight(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "width", Minus(rt, Field(rt, c[0], "x"), Get(rt, c, "x")));
  SetField(rt, c.thisv, "height", Minus(rt, Field(rt, c[0], "y"), Get(rt, c, "y")));
  return Value();
}
Value RectSize(Runtime& rt, CallArgs& c) { return NewGeom(rt, "Point", {Get(rt, c, "width"), Get(rt, c, "height")}); }
// The size point's x and y become width and height, unconverted.
Value RectSetSize(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "width", Field(rt, c[0], "x"));
  SetField(rt, c.thisv, "height", Field(rt, c[0], "y"));
  return Value();
}
Value RectClone(Runtime& rt, CallArgs& c) {
  return NewGeom(rt, "Rectangle", {Get(rt, c, "x"), Get(rt, c, "y"), Get(rt, c, "width"), Get(rt, c, "height")});
}
Value RectIsEmpty(Runtime& rt, CallArgs& c) {
  // A NaN width or height makes a comparison false, so the rectangle counts as empty.
  return Value(!(rt.ToNumber(Get(rt, c, "width")) > 0 && rt.ToNumber(Get(rt, c, "height")) > 0));
}
Value RectSetEmpty(Runtime& rt, CallArgs& c) {
  for (const char* n : {"x", "y", "width", "height"}) SetField(rt, c.thisv, n, Value(0));
  return Value();
}
// A half-open test: left and top are inside, right and bottom outside. For (0,0,10,10), x=10 gives
// false. A NaN gives undefined if it is reached before a false.
Value Contains(Runtime& rt, CallArgs& c, const Value& x, const Value& y) {
  return And(rt, {NotLess(rt, x, Get(rt, c, "x")), Less(rt, x, RectRight(rt, c)), NotLess(rt, y, Get(rt, c, "y")),
                  Less(rt, y, RectBottom(rt, c))});
}
Value RectContains(Runtime& rt, CallArgs& c) { return Contains(rt, c, c[0], c[1]); }
Value RectContainsPoint(Runtime& rt, CallArgs& c) { return Contains(rt, c, Field(rt, c[0], "x"), Field(rt, c[0], "y")); }
// Every edge is inclusive here, so a rectangle contains itself.
Value RectContainsRectangle(Runtime& rt, CallArgs& c) {
  const Value x = Field(rt, c[0], "x"), y = Field(rt, c[0], "y");
  const Value r = Plus(rt, x, Field(rt, c[0], "width")), b = Plus(rt, y, Field(rt, c[0], "height"));
  return And(rt, {NotLess(rt, x, Get(rt, c, "x")), NotLess(rt, y, Get(rt, c, "y")),
                  NotLess(rt, RectRight(rt, c), r), NotLess(rt, RectBottom(rt, c), b)});
}
Value RectEquals(Runtime& rt, CallArgs& c) {
  Object* o = c[0].AsObject();
  // Needs a current Rectangle instance, then loose equality on all four fields.
  if (!o || !rt.InstanceOf(o, rt.Get(GeomPackage(rt, "geom"), "Rectangle").AsObject())) return Value(false);
  for (const char* n : {"x", "y", "width", "height"}) {
    if (!rt.LooseEquals(Get(rt, c, n), Field(rt, c[0], n))) return Value(false);
  }
  return Value(true);
}
Value RectOffset(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "x", Plus(rt, Get(rt, c, "x"), c[0]));
  SetField(rt, c.thisv, "y", Plus(rt, Get(rt, c, "y"), c[1]));
  return Value();
}
Value RectOffsetPoint(Runtime& rt, CallArgs& c) {
  SetField(rt, c.thisv, "x", Plus(rt, Get(rt, c, "x"), Field(rt, c[0], "x")));
  SetField(rt, c.thisv, "y", Plus(rt, Get(rt, c, "y"), Field(rt, c[0], "y")));
  return Value();
}
// Each side moves out by dx or dy. For example, (0,0,10,10) inflated by (2,3) becomes
// (-2,-3,14,16).
void Inflate(Runtime& rt, CallArgs& c, const Value& dx, const Value& dy) {
  SetField(rt, c.thisv, "x", Minus(rt, Get(rt, c, "x"), dx));
  SetField(rt, c.thisv, "width", Plus(rt, Get(rt, c, "width"), Times(rt, dx, Value(2))));
  SetField(rt, c.thisv, "y", Minus(rt, Get(rt, c, "y"), dy));
  SetField(rt, c.thisv, "height", Plus(rt, Get(rt, c, "height"), Times(rt, dy, Value(2))));
}
Value RectInflate(Runtime& rt, CallArgs& c) {
  Inflate(rt, c, c[0], c[1]);
  return Value();
}
Value RectInflatePoint(Runtime& rt, CallArgs& c) {
  Inflate(rt, c, Field(rt, c[0], "x"), Field(rt, c[0], "y"));
  return Value();
}
// The four edges of a rectangle value as numbers.
struct Edges {
  double l, t, r, b;
};
Edges EdgesOf(Runtime& rt, const Value& o) {
  const double x = rt.ToNumber(Field(rt, o, "x")), y = rt.ToNumber(Field(rt, o, "y"));
  return {x, y, x + rt.ToNumber(Field(rt, o, "width")), y + rt.ToNumber(Field(rt, o, "height"))};
}
// Lesser and greater of two edges; NaN when either is.
double Lo(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }
// std::min and std::max return their first argument when either is NaN, so the order of arguments
// would decide; these make NaN win either way.
double Hi(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }
Value RectIntersects(Runtime& rt, CallArgs& c) {
  const Edges a = EdgesOf(rt, c.thisv), b = EdgesOf(rt, c[0]);
  // Strict comparison, so rectangles that only share an edge do not intersect, and any NaN gives
  // false.
  return Value(Hi(a.l, b.l) < Lo(a.r, b.r) && Hi(a.t, b.t) < Lo(a.b, b.b));
}
Value RectIntersection(Runtime& rt, CallArgs& c) {
  const Edges a = EdgesOf(rt, c.thisv), b = EdgesOf(rt, c[0]);
  const double l = Hi(a.l, b.l), t = Hi(a.t, b.t), r = Lo(a.r, b.r), bt = Lo(a.b, b.b);
  // Without overlap the result is new Rectangle() with no arguments, so all zeros. (0,0,10,10) and
  // (5,5,10,10) overlap in (5,5,5,5).
  if (!(l < r && t < bt)) return NewGeom(rt, "Rectangle", {});
  return NewGeom(rt, "Rectangle", {Value(l), Value(t), Value(r - l), Value(bt - t)});
}
Value RectUnion(Runtime& rt, CallArgs& c) {
  const Edges a = EdgesOf(rt, c.thisv), b = EdgesOf(rt, c[0]);
  // A NaN extent makes both tests false, so the rectangle is not treated as empty. For an empty
  // this, the other's raw fields are copied unconverted.
  const bool aEmpty = a.r - a.l <= 0 || a.b - a.t <= 0, bEmpty = b.r - b.l <= 0 || b.b - b.t <= 0;
  if (aEmpty) {
    return NewGeom(rt, "Rectangle",
                   {Field(rt, c[0], "x"), Field(rt, c[0], "y"), Field(rt, c[0], "width"), Field(rt, c[0], "height")});
  }
  if (bEmpty) return RectClone(rt, c);
  const double l = Lo(a.l, b.l), t = Lo(a.t, b.t), r = Hi(a.r, b.r), bt = Hi(a.b, b.b);
  // For example, (0,0,10,10) with (5,5,10,10) gives (0,0,15,15).
  return NewGeom(rt, "Rectangle", {Value(l), Value(t), Value(r - l), Value(bt - t)});
}

// --- Matrix

const char* const kMatrixFields[] = {"a", "b", "c", "d", "tx", "ty"};

Value MatrixCtor(Runtime& rt, CallArgs& c) {
  InitFields(rt, c, {"a", "b", "c", "d", "tx", "ty"}, {1, 0, 0, 1, 0, 0});
  return Value();
}
Value MatrixToString(Runtime& rt, CallArgs& c) {
  return Value(Describe(rt, c.thisv, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}}));
}
struct M6 {
  double a, b, c, d, tx, ty;
};
// Each field is converted with ToNumber, so missing ones read as NaN.
M6 Read(Runtime& rt, const Value& o) {
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = rt.ToNumber(Field(rt, o, kMatrixFields[i]));
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}
void Write(Runtime& rt, const Value& o, const M6& m) {
  const double v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  for (int i = 0; i < 6; ++i) SetField(rt, o, kMatrixFields[i], Value(v[i]));
}
// x' = a x + c y + tx: `first` then `then`.
M6 Concat(const M6& first, const M6& then) {
  // Example: `first` scaling by 2 and `then` translating by (5,0) give a=d=2 and tx=5, mapping
  // (1,0) to (7,0).
  return {first.a * then.a + first.b * then.c,        first.a * then.b + first.b * then.d,
          first.c * then.a + first.d * then.c,        first.c * then.b + first.d * then.d,
          first.tx * then.a + first.ty * then.c + then.tx, first.tx * then.b + first.ty * then.d + then.ty};
}
Value MatrixIdentity(Runtime& rt, CallArgs& c) {
  Write(rt, c.thisv, {1, 0, 0, 1, 0, 0});
  return Value();
}
Value MatrixClone(Runtime& rt, CallArgs& c) {
  std::vector<Value> args;
  for (const char* n : kMatrixFields) args.push_back(Field(rt, c.thisv, n));
  return NewGeom(rt, "Matrix", std::move(args));
}
Value MatrixConcat(Runtime& rt, CallArgs& c) {
  // The argument is applied after this matrix.
  Write(rt, c.thisv, Concat(Read(rt, c.thisv), Read(rt, c[0])));
  return Value();
}
Value MatrixTranslate(Runtime& rt, CallArgs& c) {
  // Adds straight onto tx and ty, so the move happens after the existing transform and is not
  // scaled by a to d.
  SetField(rt, c.thisv, "tx", Plus(rt, Field(rt, c.thisv, "tx"), c[0]));
  SetField(rt, c.thisv, "ty", Plus(rt, Field(rt, c.thisv, "ty"), c[1]));
  return Value();
}
Value MatrixScale(Runtime& rt, CallArgs& c) {
  const double sx = rt.ToNumber(c[0]), sy = rt.ToNumber(c[1]);
  // Appended after this matrix, so the translation scales too: tx 10 with scale(2,2) becomes 20.
  Write(rt, c.thisv, Concat(Read(rt, c.thisv), {sx, 0, 0, sy, 0, 0}));
  return Value();
}
Value MatrixRotate(Runtime& rt, CallArgs& c) {
  const double a = rt.ToNumber(c[0]), cs = std::cos(a), sn = std::sin(a);
  // The angle is in radians, and the rotation is appended, so tx and ty rotate as well.
  Write(rt, c.thisv, Concat(Read(rt, c.thisv), {cs, sn, -sn, cs, 0, 0}));
  return Value();
}
Value MatrixInvert(Runtime& rt, CallArgs& c) {
  const M6 m = Read(rt, c.thisv);
  const double det = m.a * m.d - m.b * m.c;
  // A singular matrix becomes the identity. Otherwise, for example, a=d=2 and tx=4 give det 4,
  // a=0.5 and tx=-2.
  if (det == 0) {
    Write(rt, c.thisv, {1, 0, 0, 1, 0, 0});
    return Value();
  }
  const double a = m.d / det, b = -m.b / det, cc = -m.c / det, d = m.a / det;
  Write(rt, c.thisv, {a, b, cc, d, -(a * m.tx + cc * m.ty), -(b * m.tx + d * m.ty)});
  return Value();
}
Value MatrixCreateBox(Runtime& rt, CallArgs& c) {
  const double sx = rt.ToNumber(c[0]), sy = rt.ToNumber(c[1]), r = rt.ToNumber(c[2]);
  // tx and ty fall back to 0 only by argument count; an explicit undefined converts to NaN.
  const double tx = c.size() > 3 ? rt.ToNumber(c[3]) : 0, ty = c.size() > 4 ? rt.ToNumber(c[4]) : 0;
  Write(rt, c.thisv, {sx * std::cos(r), sy * std::sin(r), -sx * std::sin(r), sy * std::cos(r), tx, ty});
  return Value();
}
Value MatrixCreateGradientBox(Runtime& rt, CallArgs& c) {
  // Both sides are divided by this constant, and the translation is offset by half the box. For
  // example, createGradientBox(100,50) gives a≈0.061, tx=50 and ty=25.
  const double w = rt.ToNumber(c[0]) / 1638.4, h = rt.ToNumber(c[1]) / 1638.4;
  const double r = c.size() > 2 ? rt.ToNumber(c[2]) : 0;
  const double tx = c.size() > 3 ? rt.ToNumber(c[3]) : 0, ty = c.size() > 4 ? rt.ToNumber(c[4]) : 0;
  Write(rt, c.thisv, {w * std::cos(r), h * std::sin(r), -w * std::sin(r), h * std::cos(r),
                      tx + rt.ToNumber(c[0]) / 2, ty + rt.ToNumber(c[1]) / 2});
  return Value();
}
Value MatrixTransformPoint(Runtime& rt, CallArgs& c) {
  const M6 m = Read(rt, c.thisv);
  const double x = rt.ToNumber(Field(rt, c[0], "x")), y = rt.ToNumber(Field(rt, c[0], "y"));
  return NewGeom(rt, "Point", {Value(m.a * x + m.c * y + m.tx), Value(m.b * x + m.d * y + m.ty)});
}
// The same as transformPoint but without tx and ty.
Value MatrixDeltaTransformPoint(Runtime& rt, CallArgs& c) {
  const M6 m = Read(rt, c.thisv);
  const double x = rt.ToNumber(Field(rt, c[0], "x")), y = rt.ToNumber(Field(rt, c[0], "y"));
  return NewGeom(rt, "Point", {Value(m.a * x + m.c * y), Value(m.b * x + m.d * y)});
}

// --- ColorTransform: eight numbers kept by the object; its fields are
// accessors that convert what is assigned to a number.

const char* const kCxFields[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                 "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};

// Native storage in the order of kCxFields and the constructor's arguments: four multipliers,
// default 1, then four offsets, default 0.
class CxObject : public Object {
 public:
  CxObject(Heap& heap, Object* proto) : Object(heap, proto) {}
  double v[8] = {1, 1, 1, 1, 0, 0, 0, 0};
};

// Null for anything but a CxObject, even a plain object inheriting ColorTransform.prototype. The
// accessors then read undefined and writes do nothing.
CxObject* ThisCx(CallArgs& c) { return dynamic_cast<CxObject*>(c.thisv.AsObject()); }

Value CxCtor(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  // Builds a CxObject with the prototype of the object made for `new` and returns it as the
  // result, copying __constructor__ so that link carries over. Missing arguments, by count, keep
  // the defaults.
  auto* cx = rt.heap().Make<CxObject>(self ? self->Proto() : nullptr);
  for (int i = 0; i < 8 && static_cast<size_t>(i) < c.size(); ++i) cx->v[i] = rt.ToNumber(c[i]);
  if (self) {
    if (Property* p = self->FindOwn("__constructor__")) cx->DefineOwn("__constructor__", p->value, kDontEnum);
  }
  return Value(static_cast<Object*>(cx));
}
template <int I>
Value CxGet(Runtime& rt, CallArgs& c) {
  CxObject* cx = ThisCx(c);
  return cx ? Value(cx->v[I]) : Value();
}
template <int I>
Value CxSet(Runtime& rt, CallArgs& c) {
  if (CxObject* cx = ThisCx(c)) cx->v[I] = rt.ToNumber(c[0]);
  return Value();
}
// Reads through the field accessors, so a script override of one shows here.
Value CxToString(Runtime& rt, CallArgs& c) {
  std::string out = "(";
  for (int i = 0; i < 8; ++i) {
    if (i) out += ", ";
    out += std::string(kCxFields[i]) + "=" + rt.ToString(Field(rt, c.thisv, kCxFields[i]));
  }
  return Value(out + ")");
}
Value CxRgb(Runtime& rt, CallArgs& c) {
  CxObject* cx = ThisCx(c);
  if (!cx) return Value();
  // Offsets are truncated to integers and masked to 8 bits. For example, offsets 255, 128 and -1
  // give 0xFF80FF.
  auto ch = [&](int i) { return static_cast<uint32_t>(rt.ToInt32(Value(cx->v[i]))) & 0xFF; };
  return Value(static_cast<double>(ch(4) << 16 | ch(5) << 8 | ch(6)));
}
Value CxSetRgb(Runtime& rt, CallArgs& c) {
  CxObject* cx = ThisCx(c);
  if (!cx) return Value();
  // 0x336699 sets the offsets to 51, 102 and 153. The colour multipliers become 0, and alpha is
  // untouched.
  const uint32_t v = rt.ToUint32(c[0]);
  cx->v[4] = v >> 16 & 0xFF;
  cx->v[5] = v >> 8 & 0xFF;
  cx->v[6] = v & 0xFF;
  cx->v[0] = cx->v[1] = cx->v[2] = 0;
  return Value();
}
Value CxConcat(Runtime& rt, CallArgs& c) {
  CxObject* a = ThisCx(c);
  CxObject* b = dynamic_cast<CxObject*>(c[0].AsObject());
  if (!a || !b) return Value();
  // The result applies the argument first, then this: c' = a.m*b.m*c + a.m*b.o + a.o. The offset
  // is updated first because it needs a's old multiplier.
  for (int i = 0; i < 4; ++i) {
    a->v[i + 4] += a->v[i] * b->v[i + 4];
    a->v[i] *= b->v[i];
  }
  return Value();
}

// --- Transform: a view of one display object's matrix and colour
// transform. Every read makes a new Matrix or ColorTransform; changing one
// changes nothing until it is assigned back.

class TransformObject : public Object {
 public:
  TransformObject(Heap& heap, Object* proto) : Object(heap, proto) {}
  // Reported by Trace, so the display object stays reachable while the Transform is.
  display::DisplayObject* target = nullptr;
  void Trace(std::vector<Object*>& out) override {
    Object::Trace(out);
    if (target) out.push_back(target);
  }
};

display::DisplayObject* DisplayArg(const Value& v) {
  Object* o = v.AsObject();
  return o && o->IsDisplayObject() ? static_cast<display::DisplayObject*>(o) : nullptr;
}

display::DisplayObject* TransformTarget(CallArgs& c) {
  auto* t = dynamic_cast<TransformObject*>(c.thisv.AsObject());
  // Null once the clip has been removed, so every accessor then yields undefined or does nothing.
  return t && t->target && !t->target->removed ? t->target : nullptr;
}

// new Transform(clip); anything but a display object gives undefined.
Value TransformCtor(Runtime& rt, CallArgs& c) {
  display::DisplayObject* target = DisplayArg(c[0]);
  Object* self = c.thisv.AsObject();
  if (!target || !self) {
    c.thisv = Value();
    return Value();
  }
  // As in CxCtor, the returned object keeps the prototype and the __constructor__ of the object
  // made for `new`.
  auto* t = rt.heap().Make<TransformObject>(self->Proto());
  t->target = target;
  if (Property* p = self->FindOwn("__constructor__")) t->DefineOwn("__constructor__", p->value, kDontEnum);
  return Value(static_cast<Object*>(t));
}

Value MatrixValue(Runtime& rt, const render::Matrix& m) {
  // Translation is held in twentieths of a pixel, as the pixel-bounds rounding shows: tx 200 reads
  // as 10.
  return NewGeom(rt, "Matrix", {Value(m.a), Value(m.b), Value(m.c), Value(m.d), Value(m.tx / 20), Value(m.ty / 20)});
}

Value CxValue(Runtime& rt, const render::ColorTransform& x) {
  return NewGeom(rt, "ColorTransform", {Value(x.rMul), Value(x.gMul), Value(x.bMul), Value(x.aMul), Value(x.rAdd),
                                        Value(x.gAdd), Value(x.bAdd), Value(x.aAdd)});
}

// Colour transforms are kept as the format stores them: multipliers in
// 1/256 steps and offsets, each a 16-bit integer.
double Fixed16(double v) { return static_cast<int16_t>(static_cast<int32_t>(std::isfinite(v) ? v : 0)); }
render::ColorTransform Quantized(const double v[8]) {
  auto mul = [](double m) { return Fixed16(m * 256) / 256; };
  return {mul(v[0]), mul(v[1]), mul(v[2]), mul(v[3]), Fixed16(v[4]), Fixed16(v[5]), Fixed16(v[6]), Fixed16(v[7])};
}

// `outer` after `inner` in the same 8.8 fixed point, offsets wrapping at 16 bits.
render::ColorTransform ConcatFixed(const render::ColorTransform& outer, const render::ColorTransform& inner) {
  const double om[4] = {outer.rMul, outer.gMul, outer.bMul, outer.aMul};
  const double oa[4] = {outer.rAdd, outer.gAdd, outer.bAdd, outer.aAdd};
  const double im[4] = {inner.rMul, inner.gMul, inner.bMul, inner.aMul};
  const double ia[4] = {inner.rAdd, inner.gAdd, inner.bAdd, inner.aAdd};
  double v[8];
  for (int i = 0; i < 4; ++i) {
    // Products are 8.8 integers shifted right by 8: multipliers 0.5 and 0.5 give 128*128>>8 = 64,
    // so 0.25. An inner offset of 100 under outer multiplier 0.5 adds 50.
    const int64_t m = static_cast<int64_t>(std::lround(om[i] * 256));
    v[i] = static_cast<double>((m * std::lround(im[i] * 256)) >> 8) / 256;
    v[i + 4] = oa[i] + static_cast<double>((m * static_cast<int64_t>(ia[i])) >> 8);
  }
  return Quantized(v);
}

Value TransformMatrix(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = TransformTarget(c);
  return d ? MatrixValue(rt, d->matrix) : Value();
}

// Takes a, b, c, d, tx, ty from a Matrix; other values change nothing.
void SetMatrixFrom(Runtime& rt, display::DisplayObject* d, const Value& v) {
  Object* m = v.AsObject();
  if (!m || !rt.InstanceOf(m, rt.Get(GeomPackage(rt, "geom"), "Matrix").AsObject())) return;
  auto num = [&](const char* n) { return rt.ToNumber(rt.Get(m, n)); };
  // Pixels go back to twentieths, truncated: tx 10.57 gives 211. Both flags are then set as
  // ClipSetTransform sets them.
  d->matrix = {num("a"), num("b"), num("c"), num("d"), std::trunc(num("tx") * 20), std::trunc(num("ty") * 20)};
  d->transformCached = false;
  d->scriptTransformed = true;
}

Value TransformSetMatrix(Runtime& rt, CallArgs& c) {
  if (display::DisplayObject* d = TransformTarget(c)) SetMatrixFrom(rt, d, c[0]);
  return Value();
}

Value TransformColor(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = TransformTarget(c);
  return d ? CxValue(rt, d->cxform) : Value();
}

Value TransformSetColor(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = TransformTarget(c);
  auto* cx = dynamic_cast<CxObject*>(c[0].AsObject());
  // Only a real ColorTransform object is accepted, and it is quantized to the stored format before
  // being kept.
  if (d && cx) d->cxform = Quantized(cx->v);
  return Value();
}

Value TransformConcatMatrix(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = TransformTarget(c);
  // The world matrix, returned in pixels through MatrixValue.
  return d ? MatrixValue(rt, d->WorldMatrix()) : Value();
}

Value TransformConcatColor(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = TransformTarget(c);
  if (!d) return Value();
  render::ColorTransform x = d->cxform;
  // Walks outward, applying each parent after what has been gathered so far, so child and parent
  // multipliers of 0.5 each give 0.25.
  for (const display::DisplayObject* p = d->parent; p; p = p->parent) x = ConcatFixed(p->cxform, x);
  return CxValue(rt, x);
}

// The object's bounds on the stage, in whole pixels.
Value TransformPixelBounds(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = TransformTarget(c);
  if (!d) return Value();
  swf::Rect r;
  if (!d->BoundsIn(d->WorldMatrix(), r)) r = {};
  // Rounds outward so partly covered pixels count: xmin 25 and xmax 215 give x 1 and width 10.
  // Failing bounds give (0,0,0,0).
  const double x0 = std::floor(r.xmin / 20.0), y0 = std::floor(r.ymin / 20.0);
  const double x1 = std::ceil(r.xmax / 20.0), y1 = std::ceil(r.ymax / 20.0);
  return NewGeom(rt, "Rectangle", {Value(x0), Value(y0), Value(x1 - x0), Value(y1 - y0)});
}

// clip.transform: a new Transform of the clip on every read; assigning a
// Transform copies its object's matrix and colour transform.
Value ClipTransform(Runtime& rt, CallArgs& c) {
  // Constructs through the current flash.geom.Transform, so each read gives a new object.
  if (!DisplayArg(c.thisv)) return Value();
  return rt.Construct(rt.Get(GeomPackage(rt, "geom"), "Transform"), {c.thisv});
}

Value ClipSetTransform(Runtime& rt, CallArgs& c) {
  display::DisplayObject* d = DisplayArg(c.thisv);
  auto* from = dynamic_cast<TransformObject*>(c[0].AsObject());
  if (!d || !from || !from->target) return Value();
  // Copies the source clip's values at this moment; later changes to that clip are not followed.
  d->matrix = from->target->matrix;
  d->cxform = from->target->cxform;
  d->transformCached = false;
  d->scriptTransformed = true;
  return Value();
}

// prototype and constructor are non-enumerable and undeletable. The class itself is defined on the
// package with default attributes, and `proto` returns the new prototype.
FunctionObject* Class(Runtime& rt, Object* pkg, const char* name, NativeFn ctor, Object*& proto) {
  proto = rt.NewObject();
  FunctionObject* f = rt.NewNative(ctor, name);
  f->DefineOwn("prototype", Value(static_cast<Object*>(proto)), kDontEnum | kDontDelete);
  proto->DefineOwn("constructor", Value(static_cast<Object*>(f)), kDontEnum | kDontDelete);
  pkg->DefineOwn(name, Value(static_cast<Object*>(f)));
  return f;
}

void Accessor(Runtime& rt, Object* proto, const char* name, NativeFn get, NativeFn set) {
  // Non-enumerable. A null setter leaves the property with only a getter.
  proto->DefineAccessor(name, rt.NewNative(get, name), set ? rt.NewNative(set, name) : nullptr, kDontEnum);
}

}  // namespace

void InstallGeomBuiltins(Runtime& rt) {
  Object* geom = GeomPackage(rt, "geom");
  // One `proto` variable is reused, and each Class call overwrites it with that class's prototype.
  Object* proto;
  FunctionObject* point = Class(rt, geom, "Point", PointCtor, proto);
  rt.Methods(proto, {{"toString", PointToString}, {"add", PointAdd}, {"subtract", PointSubtract},
                     {"equals", PointEquals}, {"clone", PointClone}, {"offset", PointOffset},
                     {"normalize", PointNormalize}});
  Accessor(rt, proto, "length", PointLength, nullptr);
  // distance, interpolate and polar are defined on the constructor, not the prototype.
  rt.Methods(point, {{"distance", PointDistance}, {"interpolate", PointInterpolate}, {"polar", PointPolar}});

  Class(rt, geom, "Rectangle", RectCtor, proto);
  rt.Methods(proto, {{"toString", RectToString}, {"clone", RectClone}, {"isEmpty", RectIsEmpty},
                     {"setEmpty", RectSetEmpty}, {"contains", RectContains}, {"containsPoint", RectContainsPoint},
                     {"containsRectangle", RectContainsRectangle}, {"equals", RectEquals}, {"offset", RectOffset},
                     {"offsetPoint", RectOffsetPoint}, {"inflate", RectInflate}, {"inflatePoint", RectInflatePoint},
                     {"intersects", RectIntersects}, {"intersection", RectIntersection}, {"union", RectUnion}});
  Accessor(rt, proto, "left", RectLeft, RectSetLeft);
  Accessor(rt, proto, "top", RectTop, RectSetTop);
  Accessor(rt, proto, "right", RectRight, RectSetRight);
  Accessor(rt, proto, "bottom", RectBottom, RectSetBottom);
  Accessor(rt, proto, "topLeft", RectTopLeft, RectSetTopLeft);
  Accessor(rt, proto, "bottomRight", RectBottomRight, RectSetBottomRight);
  Accessor(rt, proto, "size", RectSize, RectSetSize);

  Class(rt, geom, "Matrix", MatrixCtor, proto);
  rt.Methods(proto, {{"toString", MatrixToString}, {"identity", MatrixIdentity}, {"clone", MatrixClone},
                     {"concat", MatrixConcat}, {"translate", MatrixTranslate}, {"scale", MatrixScale},
                     {"rotate", MatrixRotate}, {"invert", MatrixInvert}, {"createBox", MatrixCreateBox},
                     {"createGradientBox", MatrixCreateGradientBox}, {"transformPoint", MatrixTransformPoint},
                     {"deltaTransformPoint", MatrixDeltaTransformPoint}});

  // Everything on this prototype shows in for..in, accessors included.
  Class(rt, geom, "ColorTransform", CxCtor, proto);
  auto field = [&](const char* name, NativeFn get, NativeFn set) {
    proto->DefineAccessor(name, rt.NewNative(get, name), rt.NewNative(set, name));
  };
  field("alphaMultiplier", CxGet<3>, CxSet<3>);
  field("redMultiplier", CxGet<0>, CxSet<0>);
  field("greenMultiplier", CxGet<1>, CxSet<1>);
  field("blueMultiplier", CxGet<2>, CxSet<2>);
  field("alphaOffset", CxGet<7>, CxSet<7>);
  field("redOffset", CxGet<4>, CxSet<4>);
  field("greenOffset", CxGet<5>, CxSet<5>);
  field("blueOffset", CxGet<6>, CxSet<6>);
  field("rgb", CxRgb, CxSetRgb);
  proto->DefineOwn("concat", Value(static_cast<Object*>(rt.NewNative(CxConcat, "concat"))));
  proto->DefineOwn("toString", Value(static_cast<Object*>(rt.NewNative(CxToString, "toString"))));

  Class(rt, geom, "Transform", TransformCtor, proto);
  Accessor(rt, proto, "matrix", TransformMatrix, TransformSetMatrix);
  Accessor(rt, proto, "colorTransform", TransformColor, TransformSetColor);
  // The concatenated views and pixelBounds have no setter.
  Accessor(rt, proto, "concatenatedMatrix", TransformConcatMatrix, nullptr);
  Accessor(rt, proto, "concatenatedColorTransform", TransformConcatColor, nullptr);
  Accessor(rt, proto, "pixelBounds", TransformPixelBounds, nullptr);
}

void InstallClipTransform(Runtime& rt, Object* clipProto) {
  // ClipTransform finds Transform only when called, so this may be installed before or after
  // InstallGeomBuiltins.
  Accessor(rt, clipProto, "transform", ClipTransform, ClipSetTransform);
}

}  // namespace vlm::avm1
