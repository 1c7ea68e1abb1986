// Value conversions: number <-> text in the original player's formats, and
// the version-dependent coercions between the value types.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "avm1/runtime.h"
#include "display/display_object.h"

namespace vlm::avm1 {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

// Up to 15 significant digits; plain notation for exponents -5..14, else
// "d.ddde+N" / "d.ddde-N".
std::string NumberToString(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return "0";
  if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", d);
  // buf: [-]D.DDDDDDDDDDDDDDe[+-]XX
  const char* p = buf;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exp = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  if (exp >= 15 || exp < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    out += std::to_string(std::abs(exp));
  } else if (exp >= 0) {
    if (static_cast<int>(digits.size()) <= exp + 1) {
      out += digits;
      out += std::string(exp + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, exp + 1);
      out += '.';
      out += digits.substr(exp + 1);
    }
  } else {
    out += "0.";
    out += std::string(-exp - 1, '0');
    out += digits;
  }
  return out;
}

std::string NumberToStringRadix(double d, int radix) {
  if (radix == 10 || radix < 2 || radix > 36) return NumberToString(d);
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  // Other radixes print the integer part of the value as a 32-bit integer.
  int64_t v = static_cast<int32_t>(static_cast<int64_t>(std::trunc(std::fmod(d, 4294967296.0))));
  bool neg = v < 0;
  uint64_t u = neg ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  std::string s;
  do {
    s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[u % radix]);
    u /= radix;
  } while (u);
  return neg ? "-" + s : s;
}

double StringToNumber(const std::string& str, const VersionRules& rules) {
  const char* s = str.c_str();
  const char* end = s + str.size();
  if (rules.textLeadingNumber) {
    // Version 4 reads a leading decimal number and ignores the rest; no
    // number at all is 0.
    const char* p = s;
    while (p < end && IsSpace(*p)) ++p;
    const char* start = p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p < end && *p == '.') {
      ++p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
      const char* e = p + 1;
      if (e < end && (*e == '+' || *e == '-')) ++e;
      if (e < end && *e >= '0' && *e <= '9') {
        while (e < end && *e >= '0' && *e <= '9') ++e;
        p = e;
      }
    }
    return std::strtod(std::string(start, p).c_str(), nullptr);
  }
  // Leading whitespace is skipped; anything after the number (trailing
  // whitespace included) makes it NaN.
  while (s < end && IsSpace(*s)) ++s;
  if (s == end) return std::nan("");
  const char* p = s;
  bool neg = false;
  if (*p == '-' || *p == '+') {
    neg = *p == '-';
    ++p;
  }
  if (rules.textHexOctal) {
    // Version 6 and later also read "0x1F" hex and "017" octal, as a 32-bit
    // integer (higher digits wrap, the top bit is the sign) to which the
    // sign applies. Octal only counts without leading whitespace.
    if (p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      const char* h = p + 2;
      if (h == end) return std::nan("");
      uint32_t v = 0;
      for (; h < end; ++h) {
        int dv = DigitValue(*h);
        if (dv >= 16) return std::nan("");
        v = v * 16 + static_cast<uint32_t>(dv);
      }
      double d = static_cast<int32_t>(v);
      return neg ? -d : d;
    }
    if (p + 1 < end && p[0] == '0' && s == str.c_str()) {
      bool octal = true;
      for (const char* o = p + 1; o < end; ++o)
        if (*o < '0' || *o > '7') octal = false;
      if (octal) {
        uint32_t v = 0;
        for (const char* o = p + 1; o < end; ++o) v = v * 8 + static_cast<uint32_t>(*o - '0');
        double d = static_cast<int32_t>(v);
        return neg ? -d : d;
      }
    }
  }
  const char* q = p;
  bool anyDigits = false;
  while (q < end && *q >= '0' && *q <= '9') {
    ++q;
    anyDigits = true;
  }
  if (q < end && *q == '.') {
    ++q;
    while (q < end && *q >= '0' && *q <= '9') {
      ++q;
      anyDigits = true;
    }
  }
  if (!anyDigits) return std::nan("");
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e < end && *e >= '0' && *e <= '9') {
      while (e < end && *e >= '0' && *e <= '9') ++e;
      q = e;
    } else {
      return std::nan("");
    }
  }
  if (q != end) return std::nan("");
  std::string num(s, q);
  return std::strtod(num.c_str(), nullptr);
}

std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out += static_cast<char16_t>(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      out += static_cast<char16_t>(0xFFFD);
      ++i;
      continue;
    }
    i += extra + 1;
    AppendUtf16(out, cp);
  }
  return out;
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

double Runtime::ToNumber(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
      return rules_.undefinedIsNaN ? std::nan("") : 0.0;
    case Value::Type::Boolean:
      return v.AsBool() ? 1 : 0;
    case Value::Type::Number:
      return v.AsNumber();
    case Value::Type::String:
      return StringToNumber(v.AsString(), rules_);
    case Value::Type::Object: {
      Value p = ToPrimitive(v);
      if (p.IsObject()) return std::nan("");
      if (p.IsString() && p.AsString().empty() && rules_.emptyTextIsZero) return 0;
      return ToNumber(p);
    }
  }
  return 0;
}

std::string Runtime::ToString(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
      return rules_.undefinedText ? "undefined" : "";
    case Value::Type::Null:
      return "null";
    case Value::Type::Boolean:
      if (rules_.numericBooleans) return v.AsBool() ? "1" : "0";
      return v.AsBool() ? "true" : "false";
    case Value::Type::Number:
      return NumberToString(v.AsNumber());
    case Value::Type::String:
      return v.AsString();
    case Value::Type::Object: {
      Object* o = v.AsObject();
      Value ts = Get(o, "toString");
      auto* f = static_cast<FunctionObject*>(ts.AsObject());
      if (o->IsDisplayObject() && (!f || !f->IsFunction() || f->native)) {
        // A clip converts to its dot path unless its class overrides toString.
        return static_cast<display::DisplayObject*>(o)->DotPath();
      }
      if (f && f->IsFunction()) {
        Value r = Call(ts, v, {});
        if (r.IsString()) return r.AsString();
      }
      return o->IsFunction() ? "[type Function]" : "[type Object]";
    }
  }
  return "";
}

bool Runtime::ToBoolean(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
      return false;
    case Value::Type::Boolean:
      return v.AsBool();
    case Value::Type::Number:
      return !std::isnan(v.AsNumber()) && v.AsNumber() != 0;
    case Value::Type::String:
      if (rules_.textTruthByLength) return !v.AsString().empty();
      {
        // Before version 7 a string is true when it reads as a non-zero number.
        double n = StringToNumber(v.AsString(), rules_);
        return !std::isnan(n) && n != 0;
      }
    case Value::Type::Object:
      return true;
  }
  return false;
}

int32_t Runtime::ToInt32(const Value& v) {
  double d = ToNumber(v);
  if (std::isnan(d) || std::isinf(d)) return 0;
  d = std::trunc(d);
  double m = std::fmod(d, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  uint32_t u = static_cast<uint32_t>(m);
  return static_cast<int32_t>(u);
}

double Runtime::ToInteger(const Value& v) {
  double d = ToNumber(v);
  if (std::isnan(d)) return 0;
  if (std::isinf(d)) return d;
  return std::trunc(d);
}

Value Runtime::ToPrimitive(const Value& v, bool preferString) {
  Object* o = v.AsObject();
  if (!o) return v;
  // Dates and string hints convert through toString; everything else asks
  // valueOf, whose result may still be an object.
  if (preferString || o->kind() == Object::Kind::Date) return Value(ToString(v));
  Value f = Get(o, "valueOf");
  if (f.AsObject() && f.AsObject()->IsFunction()) {
    Value r = Call(f, v, {});
    // valueOf giving an object leaves the original object in place.
    return r.IsObject() ? v : r;
  }
  // A bare object (no valueOf or toString to call, as _global) has the
  // value undefined.
  if (IsBare(o)) return Value();
  return v;
}

bool Runtime::IsBare(Object* o) {
  if (o->IsDisplayObject()) return false;
  for (const char* name : {"valueOf", "toString"}) {
    Object* f = Get(o, name).AsObject();
    if (f && f->IsFunction()) return false;
  }
  return true;
}

Object* Runtime::ToObject(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Object:
      return v.AsObject();
    case Value::Type::Boolean: {
      Object* o = heap_.Make<Object>(booleanProto, Object::Kind::Boolean);
      o->primitive = v;
      return o;
    }
    case Value::Type::Number: {
      Object* o = heap_.Make<Object>(numberProto, Object::Kind::Number);
      o->primitive = v;
      return o;
    }
    case Value::Type::String: {
      Object* o = heap_.Make<Object>(stringProto, Object::Kind::String);
      o->primitive = v;
      return o;
    }
  }
  return nullptr;
}

std::string Runtime::TypeOf(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
      return "undefined";
    case Value::Type::Null:
      return "null";
    case Value::Type::Boolean:
      return "boolean";
    case Value::Type::Number:
      return "number";
    case Value::Type::String:
      return "string";
    case Value::Type::Object:
      if (v.AsObject()->IsFunction()) return "function";
      if (v.AsObject()->IsClip()) return "movieclip";
      return "object";
  }
  return "undefined";
}

bool Runtime::StrictEquals(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
      return true;
    case Value::Type::Boolean:
      return a.AsBool() == b.AsBool();
    case Value::Type::Number:
      // Movies of version 6 and below see NaN === NaN as true.
      if (rules_.nanStrictEqualsNaN && std::isnan(a.AsNumber()) && std::isnan(b.AsNumber())) return true;
      return a.AsNumber() == b.AsNumber();
    case Value::Type::String:
      return a.AsString() == b.AsString();
    case Value::Type::Object:
      return a.AsObject() == b.AsObject();
  }
  return false;
}

bool Runtime::LooseEquals(const Value& a, const Value& b) {
  using T = Value::Type;
  if (a.type() == b.type()) return StrictEquals(a, b);
  if (a.IsNullish() && b.IsNullish()) return true;
  // A bare object's value is undefined, so it equals undefined and null.
  if (a.IsNullish() && b.IsObject()) return IsBare(b.AsObject());
  if (b.IsNullish() && a.IsObject()) return IsBare(a.AsObject());
  if (a.IsNullish() || b.IsNullish()) return false;
  if (a.IsNumber() && b.IsString()) return a.AsNumber() == ToNumber(b);
  if (a.IsString() && b.IsNumber()) return ToNumber(a) == b.AsNumber();
  if (a.IsBool()) return LooseEquals(Value(a.AsBool() ? 1.0 : 0.0), b);
  if (b.IsBool()) return LooseEquals(a, Value(b.AsBool() ? 1.0 : 0.0));
  if ((a.type() == T::Number || a.type() == T::String) && b.IsObject()) {
    Value p = ToPrimitive(b);
    if (p.IsObject()) return false;
    return LooseEquals(a, p);
  }
  if (a.IsObject() && (b.type() == T::Number || b.type() == T::String)) {
    Value p = ToPrimitive(a);
    if (p.IsObject()) return false;
    return LooseEquals(p, b);
  }
  return false;
}

// Comparison operands: valueOf gives the primitive; when it gives an object
// the comparison is false at once (the other operand is not converted).
// Movie clips and objects without valueOf compare as NaN; bare objects as
// undefined.
Value Runtime::LessThan(const Value& a, const Value& b) {
  bool isObject = false;
  auto prim = [&](const Value& v) -> Value {
    Object* o = v.AsObject();
    if (!o) return v;
    if (o->IsDisplayObject()) return Value(std::nan(""));
    Value f = Get(o, "valueOf");
    if (!f.AsObject() || !f.AsObject()->IsFunction()) return IsBare(o) ? Value() : Value(std::nan(""));
    Value r = Call(f, v, {});
    if (r.IsObject()) isObject = true;
    return r;
  };
  Value pa = prim(a);
  if (isObject) return Value(false);
  Value pb = prim(b);
  if (isObject) return Value(false);
  if (pa.IsString() && pb.IsString()) return Value(pa.AsString() < pb.AsString());
  double x = ToNumber(pa);
  double y = ToNumber(pb);
  if (std::isnan(x) || std::isnan(y)) return Value();
  return Value(x < y);
}

}  // namespace vlm::avm1
