// Math and the global functions.
#include <cmath>
#include <random>

#include "avm1/builtins_util.h"
#include "avm1/class_on_use.h"
#include "engine.h"

namespace vlm::avm1 {

namespace {

// --- Math.

enum MathFn { kAbs, kAcos, kAsin, kAtan, kCeil, kCos, kExp, kFloor, kLog, kRound, kSin, kSqrt, kTan };

// The one-argument functions still convert a second argument (valueOf runs),
// as the two-argument ones do; further arguments are left alone.
Value MathUnary(Runtime& rt, CallArgs& c) {
  // With no arguments every one-argument function gives NaN. The function is chosen by the
  // callee's magic number, which InstallMathBuiltins sets from MathFn.
  if (c.size() == 0) return Value(std::nan(""));
  double x = rt.ToNumber(c[0]);
  if (c.size() > 1) rt.ToNumber(c[1]);
  switch (c.callee->magic) {
    case kAbs: return Value(std::fabs(x));
    case kAcos: return Value(std::acos(x));
    case kAsin: return Value(std::asin(x));
    case kAtan: return Value(std::atan(x));
    case kCeil: return Value(std::ceil(x));
    case kCos: return Value(std::cos(x));
    case kExp: return Value(std::exp(x));
    case kFloor: return Value(std::floor(x));
    case kLog: return Value(std::log(x));
    // Rounds half up toward positive infinity: 2.5 gives 3, but -2.5 gives floor(-2.0) = -2, not
    // -3.
    case kRound: return Value(std::floor(x + 0.5));
    case kSin: return Value(std::sin(x));
    case kSqrt: return Value(std::sqrt(x));
    case kTan: return Value(std::tan(x));
    // A magic value outside MathFn gives NaN rather than failing.
    default: return Value(std::nan(""));
  }
}

Value MathAtan2(Runtime& rt, CallArgs& c) {
  // Converted in argument order; a missing argument is NaN.
  if (c.size() == 0) return Value(std::nan(""));
  double y = rt.ToNumber(c[0]);
  double x = c.size() > 1 ? rt.ToNumber(c[1]) : std::nan("");
  return Value(std::atan2(y, x));
}

Value MathPow(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value(std::nan(""));
  double base = rt.ToNumber(c[0]);
  // With no exponent the result is pow(base, NaN), which is NaN except that C's pow gives 1 when
  // the base is exactly 1.
  double exp = c.size() > 1 ? rt.ToNumber(c[1]) : std::nan("");
  return Value(std::pow(base, exp));
}

// min/max compare their first two arguments; a missing second one makes
// the result NaN (an undefined one converts by the version's rule).
Value MathMinMax(Runtime& rt, CallArgs& c) {
  // InstallMathBuiltins registers min with magic 0 and max with magic 1.
  bool isMax = c.callee->magic == 1;
  // With no arguments the result is the identity of the comparison: max() gives -Infinity and
  // min() gives Infinity.
  if (c.size() == 0) return Value(isMax ? -INFINITY : INFINITY);
  double x = rt.ToNumber(c[0]);
  if (c.size() == 1) return Value(std::nan(""));
  double y = rt.ToNumber(c[1]);
  // NaN is checked explicitly because std::max and std::min do not reliably propagate it; max(NaN,
  // 3) would otherwise depend on argument order.
  if (std::isnan(x) || std::isnan(y)) return Value(std::nan(""));
  return Value(isMax ? std::max(x, y) : std::min(x, y));
}

Value MathRandom(Runtime& rt, CallArgs& c) {
  // Like the other functions it converts up to two arguments it ignores.
  for (size_t i = 0; i < c.size() && i < 2; ++i) rt.ToNumber(c[i]);
  // The generator is a function-local static with a fixed seed. Every run of the process therefore
  // produces the same sequence, and all callers share one stream.
  static std::mt19937_64 gen(20240521);
  return Value(std::uniform_real_distribution<double>(0.0, 1.0)(gen));
}

// --- Global functions.

bool IsWs(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Letters map to 10–35 in either case. Anything else returns 99, which is at least every allowed
// radix, so it ends the digit loop in ParseInt and fails the h < 16 test in Unescape.
int Digit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

Value ParseInt(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value();
  std::u16string s = ToUtf16(rt.ToString(c[0]));
  int radix = 0;
  bool radixGiven = c.size() > 1;
  if (radixGiven) {
    double r = rt.ToNumber(c[1]);
    if (std::isnan(r)) return Value(std::nan(""));
    // The radix is truncated toward zero, so 16.9 counts as 16. Values outside 2–36 give NaN
    // before the string is scanned.
    radix = static_cast<int>(r);
    if (radix < 2 || radix > 36) return Value(std::nan(""));
  }
  size_t i = 0;
  const size_t n = s.size();
  auto isX = [&](size_t k) { return k < n && (s[k] == 'x' || s[k] == 'X'); };
  auto isSign = [&](size_t k) { return k < n && (s[k] == '-' || s[k] == '+'); };
  bool hex = false;
  if (n >= 2 && s[0] == '0' && isX(1)) {
    i = 2;
    hex = true;
  } else if (n >= 3 && isSign(0) && s[1] == '0' && isX(2)) {
    // The original consumes the sign and the zero here and forgets the sign.
    i = 2;
    hex = true;
  }
  // A "0x" prefix only selects radix 16 when no radix was passed. With a radix, the scan still
  // starts after the prefix, so parseInt("0x11", 10) reads "11" and gives 11.
  if (hex && !radixGiven) radix = 16;
  // Without a radix, a string is octal only if it starts with a zero (after an optional sign)
  // followed by nothing but 0–7. So "017" gives 15, "019" gives 19, and "0" alone is decimal.
  // Leading spaces defeat the test because s[0] must itself be the sign or the zero.
  if (!hex && !radixGiven) {
    size_t j = isSign(0) ? 1 : 0;
    bool octal = j + 1 < n && s[j] == '0';
    for (size_t k = j + 1; octal && k < n; ++k)
      if (s[k] < '0' || s[k] > '7') octal = false;
    radix = octal ? 8 : 10;
  }
  while (i < n && IsWs(s[i])) ++i;
  bool neg = false;
  if (isSign(i) && !(hex && i == 2 && isSign(0))) {
    neg = s[i] == '-';
    ++i;
  }
  double v = 0;
  bool any = false;
  for (; i < n; ++i) {
    int d = Digit(s[i]);
    // Digits are accumulated until the first character whose value is not below the radix. For
    // example, "12z" in radix 10 gives 12; a string with no leading digit gives NaN.
    if (d >= radix) break;
    v = v * radix + d;
    any = true;
  }
  if (!any) return Value(std::nan(""));
  return Value(neg ? -v : v);
}

Value ParseFloat(Runtime& rt, CallArgs& c) {
  std::string s = rt.ToString(c[0]);
  size_t i = 0;
  while (i < s.size() && IsWs(static_cast<unsigned char>(s[i]))) ++i;
  size_t start = i;
  // The sign is kept in the substring passed to strtod, which applies it.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++i;
    any = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      any = true;
    }
  }
  // At least one digit is required before or after the point: "." and "-" give NaN, while ".5" and
  // "5." parse.
  if (!any) return Value(std::nan(""));
  // An exponent is taken only if a digit follows the 'e' and its optional sign. So "1e" gives 1,
  // "1e+" gives 1, and "2e3x" gives 2000.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && s[e] >= '0' && s[e] <= '9') {
      while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
      i = e;
    }
  }
  return Value(std::strtod(s.substr(start, i - start).c_str(), nullptr));
}

// Without an argument isNaN is true and isFinite false, whatever undefined
// converts to in the movie's version.
Value IsNaNFn(Runtime& rt, CallArgs& c) { return Value(c.size() == 0 || std::isnan(rt.ToNumber(c[0]))); }

Value IsFiniteFn(Runtime& rt, CallArgs& c) { return Value(c.size() > 0 && std::isfinite(rt.ToNumber(c[0]))); }

std::string EncodeBytes(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : bytes) {
    // Only ASCII letters and digits pass through. Every other byte, including a space and each
    // byte of a UTF-8 sequence, becomes %XX with uppercase hex, so a space gives "%20".
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

Value Escape(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value();
  std::string s = rt.ToString(c[0]);
  if (rt.rules().escapeLatin1) {
    // Version 5 escapes the Latin-1 bytes of the text.
    std::string bytes;
    // Characters above U+00FF become '?', which EncodeBytes then writes as "%3F".
    for (char16_t ch : ToUtf16(s)) bytes += static_cast<char>(ch < 256 ? ch : '?');
    s = bytes;
  }
  return Value(EncodeBytes(s));
}

Value Unescape(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return Value();
  std::string s = rt.ToString(c[0]);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' followed by two hex digits becomes that byte. A '%' without them is copied as is, so
    // "%4g" stays "%4g".
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = Digit(static_cast<unsigned char>(s[i + 1]));
      int l = Digit(static_cast<unsigned char>(s[i + 2]));
      if (h < 16 && l < 16) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  if (rt.rules().escapeLatin1) {
    // Version 5 text is Latin-1; bytes above 0x7F become characters.
    std::u16string u;
    // Each decoded byte becomes the code point of the same value and is re-encoded as UTF-8, so
    // "%E9" yields é.
    for (unsigned char ch : out) u += static_cast<char16_t>(ch);
    return Value(ToUtf8(u));
  }
  return Value(out);
}

// The host's millisecond clock is floored to a whole number.
Value GetTimer(Runtime& rt, CallArgs& c) { return Value(std::floor(rt.host().NowMs())); }

Value TraceFn(Runtime& rt, CallArgs& c) {
  rt.Trace(c[0].IsUndefined() ? std::string("undefined") : rt.ToString(c[0]));
  return Value();
}

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...)
Value SetIntervalFn(Runtime& rt, CallArgs& c) {
  Runtime::Interval iv;
  size_t next;
  // A callable first argument takes the function form. Otherwise an object with at least a
  // method-name argument takes the object form. Any other call returns undefined and schedules
  // nothing.
  if (IsCallable(c[0])) {
    iv.function = c[0];
    next = 1;
  } else if (c[0].IsObject() && c.size() >= 2) {
    iv.object = c[0];
    iv.method = rt.ToString(c[1]);
    next = 2;
  } else {
    return Value();
  }
  // No delay, or an undefined one, makes no interval (null is 0 ms).
  if (c.size() <= next || c[next].IsUndefined()) return Value();
  iv.periodMs = rt.ToNumber(c[next]);
  // A NaN or negative delay is clamped to 0, so the callback is due immediately.
  if (std::isnan(iv.periodMs) || iv.periodMs < 0) iv.periodMs = 0;
  for (size_t i = next + 1; i < c.size(); ++i) iv.args.push_back(c[i]);
  // setTimeout is registered with magic 1 and is marked to run once; setInterval repeats.
  iv.once = c.callee->magic == 1;
  // Ids come from a counter on the runtime that only increases, so a cleared id is never reused.
  // The id is returned to the script as a number.
  iv.id = rt.nextIntervalId++;
  iv.nextMs = rt.host().NowMs() + iv.periodMs;
  rt.intervals.push_back(iv);
  return Value(static_cast<double>(iv.id));
}

Value ClearIntervalFn(Runtime& rt, CallArgs& c) {
  // Only the first interval with a matching id is removed. An unknown id, or one already cleared,
  // does nothing. clearTimeout shares this function.
  int id = rt.ToInt32(c[0]);
  for (auto it = rt.intervals.begin(); it != rt.intervals.end(); ++it) {
    if (it->id == id) {
      rt.intervals.erase(it);
      break;
    }
  }
  return Value();
}

Value Nothing(Runtime& rt, CallArgs& c) { return Value(); }

Value GetVersion(Runtime& rt, CallArgs& c) { return Value("WIN 9,0,0,0"); }

// Classes the engine does not have yet: `new` gives a plain object and a
// warning naming the class.
Value MissingClass(Runtime& rt, CallArgs& c) {
  rt.NotImplemented(c.callee->nativeName);
  return c.construct ? c.thisv : Value();
}

Value SelectionGetFocus(Runtime& rt, CallArgs& c) { return Value::Null(); }

Value SelectionSetFocus(Runtime& rt, CallArgs& c) { return Value(false); }

}  // namespace

Value ClassOnUse(Runtime& rt, CallArgs& c) { return Value(); }

void MakeClassOnUse(Runtime& rt, const char* name, int group) {
  Object* g = rt.global;
  // If the global already has the name as its own property, nothing is done. This covers a class
  // already installed by an earlier use of its group.
  if (g->FindOwn(name)) return;
  // A group's names in the order their places were given (which is not
  // always the order its installer makes them in).
  auto places = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) g->DefineOwn(n, Value(), kDontEnum);
  };
  switch (group) {
    case kPlaceholderClass:
      // Placeholder classes get a constructor that warns and a fresh empty prototype.
      rt.NewClass(name, MissingClass, rt.NewObject());
      break;
    case kXmlClasses:
      places({"XML", "XMLNode"});
      InstallXmlBuiltins(rt);
      break;
    case kContextMenuClasses:
      places({"ContextMenu", "ContextMenuItem"});
      InstallContextMenuBuiltins(rt);
      break;
    // The sound group defines no places beforehand, so its installer alone decides the property
    // order.
    case kSoundClass:
      InstallSoundBuiltins(rt);
      break;
  }
}

std::string PercentEncode(const std::string& bytes) { return EncodeBytes(bytes); }

void InstallMathBuiltins(Runtime& rt) {
  Object* math = rt.NewObject();
  rt.global->DefineOwn("Math", Value(math), kDontEnum);
  rt.Methods(math, {
      {"abs", MathUnary, kAbs},
      {"acos", MathUnary, kAcos},
      {"asin", MathUnary, kAsin},
      {"atan", MathUnary, kAtan},
      {"ceil", MathUnary, kCeil},
      {"cos", MathUnary, kCos},
      {"exp", MathUnary, kExp},
      {"floor", MathUnary, kFloor},
      {"log", MathUnary, kLog},
      {"round", MathUnary, kRound},
      {"sin", MathUnary, kSin},
      {"sqrt", MathUnary, kSqrt},
      {"tan", MathUnary, kTan},
      {"atan2", MathAtan2},
      {"pow", MathPow},
      {"min", MathMinMax, 0},
      {"max", MathMinMax, 1},
      {"random", MathRandom},
  });
  // The constants are hidden from for..in, cannot be deleted and cannot be reassigned by scripts.
  const uint32_t ro = kDontEnum | kDontDelete | kReadOnly;
  math->DefineOwn("E", Value(M_E), ro);
  math->DefineOwn("LN10", Value(M_LN10), ro);
  math->DefineOwn("LN2", Value(M_LN2), ro);
  math->DefineOwn("LOG10E", Value(M_LOG10E), ro);
  math->DefineOwn("LOG2E", Value(M_LOG2E), ro);
  math->DefineOwn("PI", Value(M_PI), ro);
  math->DefineOwn("SQRT1_2", Value(M_SQRT1_2), ro);
  math->DefineOwn("SQRT2", Value(M_SQRT2), ro);
}

void InstallGlobalFunctions(Runtime& rt) {
  Object* g = rt.global;
  rt.Methods(g, {
      {"parseInt", ParseInt},
      {"parseFloat", ParseFloat},
      {"isNaN", IsNaNFn},
      {"isFinite", IsFiniteFn},
      {"escape", Escape},
      {"unescape", Unescape},
      {"getTimer", GetTimer},
      {"trace", TraceFn},
      {"setInterval", SetIntervalFn, 0},
      {"setTimeout", SetIntervalFn, 1},
      {"clearInterval", ClearIntervalFn},
      {"clearTimeout", ClearIntervalFn},
      {"updateAfterEvent", Nothing},
      {"getVersion", GetVersion},
      // Not implemented yet.
      {"ASnative", AsNative},
      {"ASconstructor"},
      {"loadVariables"},
      {"loadMovieNum"},
      {"loadVariablesNum"},
      {"showRedrawRegions"},
  });
  // The class names, each first a class the engine does not have: the
  // classes that exist replace theirs in that place. Those made on first use
  // are entries of a table; the others (made now anyway) are made now.
  static const struct {
    const char* name;
    int group;  // -1: made now
  } kClasses[] = {
      {"XML", kXmlClasses},           {"XMLNode", kXmlClasses},
      {"XMLSocket", kPlaceholderClass}, {"LoadVars", -1},
      {"SharedObject", -1},           {"LocalConnection", kPlaceholderClass},
      {"MovieClipLoader", -1},        {"NetConnection", kPlaceholderClass},
      {"NetStream", kPlaceholderClass}, {"TextFormat", -1},
      {"ContextMenu", kContextMenuClasses}, {"ContextMenuItem", kContextMenuClasses},
      {"PrintJob", kPlaceholderClass}, {"TextSnapshot", -1},
      {"Camera", kPlaceholderClass},  {"Microphone", kPlaceholderClass},
      {"Video", kPlaceholderClass},
  };
  for (const auto& c : kClasses) {
    // Classes marked -1 are built immediately as placeholders. The rest become ClassOnUse entries
    // whose magic number carries the group for MakeClassOnUse.
    if (c.group < 0) rt.NewClass(c.name, MissingClass, rt.NewObject());
    else rt.Methods(g, {{c.name, ClassOnUse, c.group}});
  }
  Object* selection = rt.NewObject();
  g->DefineOwn("Selection", Value(selection), kDontEnum);
  rt.Methods(selection, {
      {"getFocus", SelectionGetFocus},
      {"setFocus", SelectionSetFocus},
  });
  // These three getters always report -1.
  for (const char* name : {"getBeginIndex", "getEndIndex", "getCaretIndex"})
    rt.Method(selection, name, [](Runtime&, CallArgs&) { return Value(-1.0); });
  // NaN and Infinity are defined as globals only when the movie's rules ask for them.
  if (rt.rules().numberGlobals) {
    g->DefineOwn("NaN", Value(std::nan("")), kDontEnum);
    g->DefineOwn("Infinity", Value(INFINITY), kDontEnum);
  }
}

}  // namespace vlm::avm1
