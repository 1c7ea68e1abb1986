// Operators: arithmetic, comparison, logic, strings, bits, conversions and
// type tests. The version 4 forms convert to numbers and strings first.
#include <algorithm>
#include <cmath>
#include <random>

#include "avm1/interp.h"

namespace vlm::avm1 {
namespace {

// Text longer than this ends the script instead of exhausting memory.
constexpr size_t kMaxStringBytes = 64u << 20;

Value Concat(const std::string& x, const std::string& y) {
  // The sizes are checked before building, so an oversized result is refused without being
  // allocated: 40 MB plus 30 MB aborts.
  if (x.size() + y.size() > kMaxStringBytes) throw ScriptAbort{"a script built a string of more than 64 MB"};
  return Value(x + y);
}

// Concatenates when either side is a string after valueOf; otherwise adds
// numbers (an object whose valueOf gives an object counts as NaN).
Value Add2(Runtime& rt, const Value& x, const Value& y) {
  // The right operand is made primitive before the left, so its valueOf runs first.
  Value b = rt.ToPrimitive(y);
  Value a = rt.ToPrimitive(x);
  if (a.IsString() || b.IsString()) return Concat(rt.ToString(a), rt.ToString(b));
  return Value(rt.ToNumber(a) + rt.ToNumber(b));
}

std::string Substr16(const std::string& s, int start, int count) {
  // Indices count UTF-16 code units, so a character outside the Basic Multilingual Plane takes
  // two.
  std::u16string u = ToUtf16(s);
  int len = static_cast<int>(u.size());
  if (start < 0) start = 0;
  if (start > len) return "";
  // A negative count, or one that reaches past the end, takes the rest: "hello" from 1 for 10
  // gives "ello".
  if (count < 0 || start + count > len) count = len - start;
  return ToUtf8(u.substr(start, count));
}

// The result of a version 4 comparison or logic action: 1/0 there, a
// boolean later.
Value LegacyBool(const Activation& a, bool b) {
  if (a.rules.numericBooleans) return Value(b ? 1.0 : 0.0);
  return Value(b);
}

uint32_t RandomBelow(uint32_t n) {
  // One generator with a fixed seed serves every call, so the sequence of results repeats on each
  // run of the program.
  static std::mt19937 gen(12345);
  // A zero bound gives 0 instead of an empty range.
  if (n == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen);
}

// Two operands converted by `conv` (the right one first, as popped), the
// result of `op` pushed.
template <class Conv, class Op>
Flow Binary(Step& s, Conv conv, Op op) {
  // The right operand is converted first because it is popped first; this matters when conversions
  // run script valueOf or toString.
  auto y = conv(s.rt, Pop(s.a));
  auto x = conv(s.rt, Pop(s.a));
  PushV(s.a, op(x, y));
  return Flow::Normal;
}

constexpr auto kNumber = [](Runtime& rt, const Value& v) { return rt.ToNumber(v); };
constexpr auto kString = [](Runtime& rt, const Value& v) { return rt.ToString(v); };
constexpr auto kBool = [](Runtime& rt, const Value& v) { return rt.ToBoolean(v); };
constexpr auto kInt32 = [](Runtime& rt, const Value& v) { return rt.ToInt32(v); };
constexpr auto kValue = [](Runtime&, Value v) { return v; };

// Shifts: the count is popped first and uses its low five bits.
template <class Op>
Flow Shift(Step& s, Op op) {
  // Only the low five bits count, so a count of 33 shifts by 1 and -1 shifts by 31.
  int32_t count = s.rt.ToInt32(Pop(s.a)) & 31;
  Value x = Pop(s.a);
  PushV(s.a, Value(static_cast<double>(op(x, count))));
  return Flow::Normal;
}

Flow StringLength(Step& s) {
  std::string str = s.rt.ToString(Pop(s.a));
  // The length is in UTF-16 code units, so a character above U+FFFF counts as 2.
  PushV(s.a, Value(static_cast<double>(ToUtf16(str).size())));
  return Flow::Normal;
}

Flow StringExtract(Step& s) {
  double count = s.rt.ToNumber(Pop(s.a));
  double index = s.rt.ToNumber(Pop(s.a));
  std::string str = s.rt.ToString(Pop(s.a));
  // The index is 1-based, and the clamp keeps the int cast defined. "hello" with index 2 and count
  // 3 gives start 1 and "ell"; index 0 or below starts at 0.
  int start = std::isnan(index) ? 0 : static_cast<int>(std::clamp(index, -1e9, 1e9)) - 1;
  // A NaN count becomes 0, giving an empty string; a negative count becomes -1, taking the rest of
  // the string.
  int cnt = std::isnan(count) ? 0 : static_cast<int>(std::max(-1.0, std::min(count, 1e9)));
  if (start < 0) start = 0;
  PushV(s.a, Value(Substr16(str, start, cnt)));
  return Flow::Normal;
}

Flow CharToAscii(Step& s) {
  std::u16string u = ToUtf16(s.rt.ToString(Pop(s.a)));
  double c = 0;
  if (!u.empty()) {
    c = u[0];
    // A high surrogate and the unit after it are combined into one code point: D83D DE00 gives
    // 0x1F600.
    if (u[0] >= 0xD800 && u[0] < 0xDC00 && u.size() > 1) c = 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00);
  }
  PushV(s.a, Value(c));
  return Flow::Normal;
}

// AsciiToChar takes one byte (Windows-1252 in ANSI movies); MBAsciiToChar a
// whole code point.
Flow AsciiToChar(Step& s, bool singleByte) {
  double n = s.rt.ToNumber(Pop(s.a));
  // The number wraps modulo 2^32, and NaN and infinities give 0. fmod keeps the sign, so -1
  // becomes 0xFFFFFFFF; the single-byte form then keeps 0xFF, and 321 becomes 65.
  uint32_t c = std::isfinite(n) ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(n, 4294967296.0))) : 0;
  if (singleByte) c &= 0xFF;
  // Code 0 yields an empty string rather than a NUL character.
  if (c == 0) {
    PushV(s.a, Value(""));
    return Flow::Normal;
  }
  // In ANSI movies the byte is decoded as Windows-1252; otherwise the value is taken as a code
  // point.
  if (singleByte && s.a.rules.ansiText) {
    PushV(s.a, Value(swf::Cp1252ToUtf8(std::string(1, static_cast<char>(c)))));
    return Flow::Normal;
  }
  std::u16string u;
  AppendUtf16(u, c);
  PushV(s.a, Value(ToUtf8(u)));
  return Flow::Normal;
}

}  // namespace

// ---- Version 4 arithmetic, comparison and logic.

// Add and Multiply convert the left operand first; the other binary
// actions convert the right one (popped first) first.
template <class Op>
Flow LeftFirst(Step& s, Op op) {
  Value yv = Pop(s.a);
  // The right operand is popped first but converted after the left.
  double x = s.rt.ToNumber(Pop(s.a));
  double y = s.rt.ToNumber(yv);
  PushV(s.a, op(x, y));
  return Flow::Normal;
}

Flow OpAdd(Step& s) { return LeftFirst(s, [](double x, double y) { return Value(x + y); }); }
Flow OpSubtract(Step& s) { return Binary(s, kNumber, [](double x, double y) { return Value(x - y); }); }
Flow OpMultiply(Step& s) { return LeftFirst(s, [](double x, double y) { return Value(x * y); }); }
Flow OpDivide(Step& s) {
  const bool error = s.a.rules.divideByZeroError;
  // Under the divideByZeroError rule any zero divisor, including 0/0, pushes the string "#ERROR#";
  // otherwise the IEEE quotient is pushed.
  return Binary(s, kNumber, [error](double x, double y) { return y == 0 && error ? Value("#ERROR#") : Value(x / y); });
}
// fmod takes the sign of the dividend: -7 modulo 3 gives -1.
Flow OpModulo(Step& s) { return Binary(s, kNumber, [](double x, double y) { return Value(std::fmod(x, y)); }); }
Flow OpEquals(Step& s) {
  // The operands are compared as numbers, so NaN is never equal, even to itself.
  return Binary(s, kNumber, [&](double x, double y) { return LegacyBool(s.a, x == y); });
}
Flow OpLess(Step& s) { return LeftFirst(s, [&](double x, double y) { return LegacyBool(s.a, x < y); }); }
Flow OpAnd(Step& s) { return Binary(s, kBool, [&](bool x, bool y) { return LegacyBool(s.a, x && y); }); }
Flow OpOr(Step& s) { return Binary(s, kBool, [&](bool x, bool y) { return LegacyBool(s.a, x || y); }); }
Flow OpNot(Step& s) {
  bool x = s.rt.ToBoolean(Pop(s.a));
  PushV(s.a, LegacyBool(s.a, !x));
  return Flow::Normal;
}
Flow OpToInteger(Step& s) {
  // int() truncates to a 32-bit integer.
  PushV(s.a, Value(static_cast<double>(s.rt.ToInt32(Pop(s.a)))));
  return Flow::Normal;
}

// ---- Strings.

Flow OpStringEquals(Step& s) {
  return Binary(s, kString, [&](const std::string& x, const std::string& y) { return LegacyBool(s.a, x == y); });
}
Flow OpStringLess(Step& s) {
  return Binary(s, kString, [&](const std::string& x, const std::string& y) { return LegacyBool(s.a, x < y); });
}
Flow OpStringGreater(Step& s) {
  return Binary(s, kString, [&](const std::string& x, const std::string& y) { return LegacyBool(s.a, x > y); });
}
Flow OpStringAdd(Step& s) {
  return Binary(s, kString, [](const std::string& x, const std::string& y) { return Concat(x, y); });
}
Flow OpStringLength(Step& s) { return StringLength(s); }
Flow OpMBStringLength(Step& s) { return StringLength(s); }
Flow OpStringExtract(Step& s) { return StringExtract(s); }
Flow OpMBStringExtract(Step& s) { return StringExtract(s); }
Flow OpCharToAscii(Step& s) { return CharToAscii(s); }
Flow OpMBCharToAscii(Step& s) { return CharToAscii(s); }
Flow OpAsciiToChar(Step& s) { return AsciiToChar(s, true); }
Flow OpMBAsciiToChar(Step& s) { return AsciiToChar(s, false); }

// ---- Numbers from the host.

Flow OpRandomNumber(Step& s) {
  double m = s.rt.ToNumber(Pop(s.a));
  // A non-finite, zero or negative bound becomes 0, so 0 is pushed. A fractional bound is
  // truncated: 5.9 gives results 0 to 4.
  uint32_t max = std::isfinite(m) && m > 0 ? static_cast<uint32_t>(std::min(m, 4294967295.0)) : 0;
  PushV(s.a, Value(static_cast<double>(RandomBelow(max))));
  return Flow::Normal;
}

Flow OpGetTime(Step& s) {
  // The host clock is floored to whole milliseconds.
  PushV(s.a, Value(std::floor(s.rt.host().NowMs())));
  return Flow::Normal;
}

// ---- Version 5 operators.

Flow OpAdd2(Step& s) {
  Runtime& rt = s.rt;
  return Binary(s, kValue, [&rt](const Value& x, const Value& y) { return Add2(rt, x, y); });
}
Flow OpLess2(Step& s) {
  Runtime& rt = s.rt;
  return Binary(s, kValue, [&rt](const Value& x, const Value& y) { return rt.LessThan(x, y); });
}
Flow OpGreater(Step& s) {
  Runtime& rt = s.rt;
  // Greater reuses LessThan with the operands swapped.
  return Binary(s, kValue, [&rt](const Value& x, const Value& y) { return rt.LessThan(y, x); });
}
Flow OpEquals2(Step& s) {
  Runtime& rt = s.rt;
  return Binary(s, kValue, [&rt](const Value& x, const Value& y) { return Value(rt.LooseEquals(x, y)); });
}
Flow OpStrictEquals(Step& s) {
  Runtime& rt = s.rt;
  return Binary(s, kValue, [&rt](const Value& x, const Value& y) { return Value(rt.StrictEquals(x, y)); });
}
Flow OpToNumber(Step& s) {
  PushV(s.a, Value(s.rt.ToNumber(Pop(s.a))));
  return Flow::Normal;
}
Flow OpToString(Step& s) {
  PushV(s.a, Value(s.rt.ToString(Pop(s.a))));
  return Flow::Normal;
}
Flow OpIncrement(Step& s) {
  PushV(s.a, Value(s.rt.ToNumber(Pop(s.a)) + 1));
  return Flow::Normal;
}
Flow OpDecrement(Step& s) {
  PushV(s.a, Value(s.rt.ToNumber(Pop(s.a)) - 1));
  return Flow::Normal;
}

// ---- Bits.

Flow OpBitAnd(Step& s) {
  return Binary(s, kInt32, [](int32_t x, int32_t y) { return Value(static_cast<double>(x & y)); });
}
Flow OpBitOr(Step& s) {
  return Binary(s, kInt32, [](int32_t x, int32_t y) { return Value(static_cast<double>(x | y)); });
}
Flow OpBitXor(Step& s) {
  return Binary(s, kInt32, [](int32_t x, int32_t y) { return Value(static_cast<double>(x ^ y)); });
}
Flow OpBitLShift(Step& s) {
  Runtime& rt = s.rt;
  // Shifting the unsigned value avoids signed overflow; 1 << 31 is pushed as -2147483648.
  return Shift(s, [&rt](const Value& x, int n) { return static_cast<int32_t>(rt.ToUint32(x) << n); });
}
Flow OpBitRShift(Step& s) {
  Runtime& rt = s.rt;
  // The arithmetic shift keeps the sign: -8 >> 1 gives -4.
  return Shift(s, [&rt](const Value& x, int n) { return static_cast<double>(rt.ToInt32(x) >> n); });
}
Flow OpBitURShift(Step& s) {
  Runtime& rt = s.rt;
  // The unsigned result is pushed as a signed 32-bit integer.
  return Shift(s, [&rt](const Value& x, int n) {
    // -1 >>> 0 gives 0xFFFFFFFF, which is pushed as -1.
    return static_cast<double>(static_cast<int32_t>(rt.ToUint32(x) >> n));
  });
}

// ---- Types.

Flow OpTypeOf(Step& s) {
  PushV(s.a, Value(s.rt.TypeOf(Pop(s.a))));
  return Flow::Normal;
}

Flow OpInstanceOf(Step& s) {
  Value ctor = Pop(s.a);
  Value obj = Pop(s.a);
  bool r = false;
  // A primitive value, or a constructor that is not an object, gives false without calling
  // InstanceOf.
  if (Object* o = obj.AsObject(); o && ctor.AsObject()) r = s.rt.InstanceOf(o, ctor.AsObject());
  PushV(s.a, Value(r));
  return Flow::Normal;
}

Flow OpCastOp(Step& s) {
  // The object is on top and the constructor below it; on a mismatch, null is pushed.
  Value obj = Pop(s.a);
  Value ctor = Pop(s.a);
  Object* o = obj.AsObject();
  if (o && ctor.AsObject() && s.rt.InstanceOf(o, ctor.AsObject())) PushV(s.a, obj);
  else PushV(s.a, Value::Null());
  return Flow::Normal;
}

}  // namespace vlm::avm1
