// String, Number and Boolean.
#include <cfloat>
#include <cmath>

#include "avm1/builtins_util.h"
#include "avm1/case_table.h"

namespace vlm::avm1 {

namespace {

// The text a String method works on: a boxed string's value or this
// converted to text.
std::u16string ThisText(Runtime& rt, CallArgs& c) {
  // A String object gives back its stored primitive, so only the boxed text is read from it; any
  // other this, such as a number, a clip or undefined, goes through the runtime's ToString before
  // being widened to UTF-16, the unit every index below counts in.
  Object* o = ThisObject(c);
  if (o && o->kind() == Object::Kind::String) return ToUtf16(rt.ToString(o->primitive));
  return ToUtf16(rt.ToString(c.thisv));
}

// Methods work on UTF-16 code units and convert back to UTF-8 only for the result, so indexes and
// lengths match what scripts see.
Value Str(const std::u16string& s) { return Value(ToUtf8(s)); }

// Index arguments wrap as 32-bit integers (4294967297 reads as 1).
double Index(Runtime& rt, const Value& v) { return static_cast<double>(rt.ToInt32(v)); }

// Called as a function this returns a plain string. With new, the fresh object becomes a String
// object holding the primitive, and its length is counted in UTF-16 units: "é" is two UTF-8 bytes
// but length 1. The length property is fixed at construction.
Value StringCtor(Runtime& rt, CallArgs& c) {
  std::string s = c.size() ? rt.ToString(c[0]) : std::string();
  if (c.construct) {
    if (Object* o = c.thisv.AsObject()) {
      o->SetKind(Object::Kind::String);
      o->primitive = Value(s);
      o->DefineOwn("length", Value(static_cast<double>(ToUtf16(s).size())), kDontEnum | kDontDelete);
      return c.thisv;
    }
  }
  return Value(s);
}

// Shared by toString and valueOf: a String object yields its primitive, a string this is returned
// as it is, and anything else is converted to text.
Value StringToStringFn(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (o && o->kind() == Object::Kind::String) return o->primitive;
  if (c.thisv.IsString()) return c.thisv;
  return Value(rt.ToString(c.thisv));
}

// Index truncates like ToInt32, so charAt(2.9) reads index 2; an index before the start or at or
// past the end yields an empty string.
Value CharAt(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  double i = Index(rt, c[0]);
  if (i < 0 || i >= static_cast<double>(s.size())) return Value("");
  return Str(s.substr(static_cast<size_t>(i), 1));
}

// The value is a single UTF-16 code unit, so each half of a surrogate pair reads on its own; an
// index out of range yields NaN.
Value CharCodeAt(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  double i = Index(rt, c[0]);
  if (i < 0 || i >= static_cast<double>(s.size())) return Value(std::nan(""));
  return Value(static_cast<double>(s[static_cast<size_t>(i)]));
}

// A negative start counts as 0, and a start past the end gives -1 without searching. An empty
// needle matches at the start itself: "abc".indexOf("", 3) is 3.
Value IndexOf(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  if (c.size() == 0) return Value();
  std::u16string needle = ToUtf16(rt.ToString(c[0]));
  double start = c.size() > 1 ? Index(rt, c[1]) : 0;
  if (start < 0) start = 0;
  if (start > static_cast<double>(s.size())) return Value(-1.0);
  size_t pos = s.find(needle, static_cast<size_t>(start));
  return Value(pos == std::u16string::npos ? -1.0 : static_cast<double>(pos));
}

// Without a second argument the search covers the whole text. rfind finds the last match starting
// at or before `from`, so "abcabc".lastIndexOf("c", 4) is 2; a negative `from` gives -1 at once,
// and large values are capped at 1e9, past any text.
Value LastIndexOf(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  if (c.size() == 0) return Value();
  std::u16string needle = ToUtf16(rt.ToString(c[0]));
  size_t from = std::u16string::npos;
  if (c.size() > 1 && !c[1].IsUndefined()) {
    double d = Index(rt, c[1]);
    if (d < 0) return Value(-1.0);
    from = static_cast<size_t>(std::min(d, 1e9));
  }
  size_t pos = s.rfind(needle, from);
  return Value(pos == std::u16string::npos ? -1.0 : static_cast<double>(pos));
}

// A negative start counts from the end: "hello".substr(-3) starts at 2 and gives "llo". A negative
// count is taken as count + len - start: "hello".substr(1, -1) gives count 3, so "ell". The count
// is then cut to what remains after start.
Value Substr(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value();
  std::u16string s = ThisText(rt, c);
  double len = static_cast<double>(s.size());
  double start = Index(rt, c[0]);
  if (start < 0) start = std::max(0.0, start + len);
  start = std::min(start, len);
  double count = c.size() > 1 && !c[1].IsUndefined() ? Index(rt, c[1]) : len - start;
  if (count < 0) count = std::max(0.0, count + len - start);
  count = std::min(count, len - start);
  if (count <= 0) return Value("");
  return Str(s.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

// Both ends are clamped to [0, len] and swapped when reversed, so "hello".substring(4, 1) is
// "ell", the same as substring(1, 4).
Value Substring(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value();
  std::u16string s = ThisText(rt, c);
  double len = static_cast<double>(s.size());
  double start = std::clamp(Index(rt, c[0]), 0.0, len);
  double end = c.size() > 1 && !c[1].IsUndefined() ? std::clamp(Index(rt, c[1]), 0.0, len) : len;
  if (start > end) std::swap(start, end);
  return Str(s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Negative offsets count from the end, then both are clamped: "hello".slice(-3, -1) is start 2,
// end 4, giving "ll". Unlike substring, a start at or after the end gives "" instead of swapping.
Value Slice(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value();
  std::u16string s = ThisText(rt, c);
  double len = static_cast<double>(s.size());
  auto rel = [&](const Value& v, double dflt) {
    if (v.IsUndefined()) return dflt;
    double d = Index(rt, v);
    if (d < 0) d += len;
    return std::clamp(d, 0.0, len);
  };
  double start = rel(c[0], 0);
  double end = c.size() > 1 ? rel(c[1], len) : len;
  if (start >= end) return Value("");
  return Str(s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// The text is split in full first and the limit is applied afterwards: "a,b,,c".split(",") is
// ["a","b","","c"], and split(",", 2) is ["a","b"]. A negative limit counts as 0, which leaves an
// empty array.
Value Split(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  Object* out = rt.NewArray();
  std::vector<Value> parts;
  size_t limit = SIZE_MAX;
  if (c.size() > 1 && !c[1].IsUndefined()) {
    double l = Index(rt, c[1]);
    limit = l < 0 ? 0 : static_cast<size_t>(l);
  }
  if (c.size() == 0 || c[0].IsUndefined()) {
    // No separator: the whole text, whatever the limit.
    parts.push_back(Str(s));
    limit = SIZE_MAX;
  } else {
    std::u16string sep = ToUtf16(rt.ToString(c[0]));
    if (sep.empty()) {
      // An empty separator makes one element per UTF-16 code unit, so an empty text gives an empty
      // array here.
      for (char16_t ch : s) parts.push_back(Str(std::u16string(1, ch)));
    } else if (s.empty()) {
      // A non-empty separator on empty text still gives one empty element, [""].
      parts.push_back(Value(""));
    } else {
      size_t start = 0;
      for (;;) {
        size_t pos = s.find(sep, start);
        if (pos == std::u16string::npos) {
          parts.push_back(Str(s.substr(start)));
          break;
        }
        parts.push_back(Str(s.substr(start, pos - start)));
        start = pos + sep.size();
      }
    }
  }
  if (parts.size() > limit) parts.resize(limit);
  SetArrayElements(rt, out, parts);
  return Value(out);
}

// Case mapping is one code unit to one code unit through the case table, so the length never
// changes.
char16_t Upper(char16_t ch) { return ToUpperChar(ch); }

char16_t Lower(char16_t ch) { return ToLowerChar(ch); }

Value ToUpper(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  for (auto& ch : s) ch = Upper(ch);
  return Str(s);
}

Value ToLower(Runtime& rt, CallArgs& c) {
  std::u16string s = ThisText(rt, c);
  for (auto& ch : s) ch = Lower(ch);
  return Str(s);
}

// Each argument is converted with ToString and appended in order; with no arguments this returns
// the text of this alone.
Value Concat(Runtime& rt, CallArgs& c) {
  std::string s = ToUtf8(ThisText(rt, c));
  for (auto& v : c.args) s += rt.ToString(v);
  return Value(s);
}

// Each code keeps only its low 16 bits, so 65601 reads as 65, "A". A code of 0 ends the text, and
// later arguments are dropped.
Value FromCharCode(Runtime& rt, CallArgs& c) {
  std::u16string s;
  for (auto& v : c.args) {
    uint32_t code = static_cast<uint32_t>(rt.ToInt32(v)) & 0xFFFF;
    if (code == 0) break;
    s += static_cast<char16_t>(code);
  }
  return Str(s);
}

// --- Number.

Value NumberCtor(Runtime& rt, CallArgs& c) {
  // Number() with no argument is 0. With new, the object becomes a Number object holding the
  // converted value.
  double n = c.size() ? rt.ToNumber(c[0]) : 0;
  if (c.construct) {
    if (Object* o = c.thisv.AsObject()) {
      o->SetKind(Object::Kind::Number);
      o->primitive = Value(n);
      return c.thisv;
    }
  }
  return Value(n);
}

// Only a number or a Number object counts. A numeric string does not, and `ok` is false for it.
double ThisNumber(Runtime& rt, CallArgs& c, bool& ok) {
  ok = true;
  Object* o = ThisObject(c);
  if (o && o->kind() == Object::Kind::Number) return o->primitive.AsNumber();
  if (c.thisv.IsNumber()) return c.thisv.AsNumber();
  ok = false;
  return 0;
}

// A radix outside 2 to 36 falls back to 10. A this that is not a number gives undefined.
Value NumberToStringFn(Runtime& rt, CallArgs& c) {
  bool ok;
  double n = ThisNumber(rt, c, ok);
  if (!ok) return Value();
  int radix = 10;
  if (c.size() && !c[0].IsUndefined()) radix = rt.ToInt32(c[0]);
  if (radix < 2 || radix > 36) radix = 10;
  return Value(NumberToStringRadix(n, radix));
}

Value NumberValueOf(Runtime& rt, CallArgs& c) {
  bool ok;
  double n = ThisNumber(rt, c, ok);
  return ok ? Value(n) : Value();
}

// --- Boolean.

Value BooleanCtor(Runtime& rt, CallArgs& c) {
  // Boolean() called without arguments yields undefined, while new Boolean() is a false Boolean
  // object.
  if (!c.construct && c.size() == 0) return Value();
  bool b = c.size() ? rt.ToBoolean(c[0]) : false;
  if (c.construct) {
    if (Object* o = c.thisv.AsObject()) {
      o->SetKind(Object::Kind::Boolean);
      o->primitive = Value(b);
      return c.thisv;
    }
  }
  return Value(b);
}

// Only a boolean or a Boolean object gives text; anything else gives undefined.
Value BooleanToString(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (o && o->kind() == Object::Kind::Boolean) return Value(o->primitive.AsBool() ? "true" : "false");
  if (c.thisv.IsBool()) return Value(c.thisv.AsBool() ? "true" : "false");
  return Value();
}

Value BooleanValueOf(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (o && o->kind() == Object::Kind::Boolean) return o->primitive;
  if (c.thisv.IsBool()) return c.thisv;
  return Value();
}

}  // namespace

void InstallStringBuiltins(Runtime& rt) {
  Object* proto = rt.heap().Make<Object>(rt.objectProto, Object::Kind::String);
  proto->primitive = Value("");
  rt.stringProto = proto;
  FunctionObject* ctor = rt.NewClass("String", StringCtor, proto);
  rt.Methods(proto, {
      {"toString", StringToStringFn},
      {"valueOf", StringToStringFn},
      {"charAt", CharAt},
      {"charCodeAt", CharCodeAt},
      {"indexOf", IndexOf},
      {"lastIndexOf", LastIndexOf},
      {"substr", Substr},
      {"substring", Substring},
      {"slice", Slice},
      {"split", Split},
      {"toUpperCase", ToUpper},
      {"toLowerCase", ToLower},
      {"concat", Concat},
  });
  rt.Method(ctor, "fromCharCode", FromCharCode);
}

void InstallNumberBuiltins(Runtime& rt) {
  Object* proto = rt.heap().Make<Object>(rt.objectProto, Object::Kind::Number);
  proto->primitive = Value(0.0);
  rt.numberProto = proto;
  FunctionObject* ctor = rt.NewClass("Number", NumberCtor, proto);
  rt.Methods(proto, {
      {"toString", NumberToStringFn},
      {"valueOf", NumberValueOf},
  });
  // The constants can be neither changed, deleted nor enumerated.
  const uint32_t ro = kDontEnum | kDontDelete | kReadOnly;
  ctor->DefineOwn("MAX_VALUE", Value(DBL_MAX), ro);
  // The smallest positive subnormal double, not the smallest normal one.
  ctor->DefineOwn("MIN_VALUE", Value(4.9406564584124654e-324), ro);
  ctor->DefineOwn("NaN", Value(std::nan("")), ro);
  ctor->DefineOwn("NEGATIVE_INFINITY", Value(-INFINITY), ro);
  ctor->DefineOwn("POSITIVE_INFINITY", Value(INFINITY), ro);

  // Boolean is installed here along with Number, with a prototype that is a Boolean object holding
  // false.
  Object* bproto = rt.heap().Make<Object>(rt.objectProto, Object::Kind::Boolean);
  bproto->primitive = Value(false);
  rt.booleanProto = bproto;
  rt.NewClass("Boolean", BooleanCtor, bproto);
  rt.Methods(bproto, {
      {"toString", BooleanToString},
      {"valueOf", BooleanValueOf},
  });
}

}  // namespace vlm::avm1
