// ASnative(class, index): the built-in functions by number, as the original
// player numbers them. Each call gives a new function object running the
// same native as the built-in, so a movie that replaced the built-in's name
// still gets the original.
#include <cmath>
#include <map>
#include <utility>

#include "avm1/builtins_util.h"

namespace vlm::avm1 {

namespace {

struct Native {
  NativeFn fn;
  int magic;
  std::string name;
};

// The numbered natives, read from the built-ins when the runtime is set up.
// Only function pointers and magic numbers go in, the same for every runtime.
std::map<std::pair<uint32_t, uint32_t>, Native>& Table() {
  static std::map<std::pair<uint32_t, uint32_t>, Native> table;
  return table;
}

Value TraceNative(Runtime& rt, CallArgs& c) {
  rt.Trace(c[0].IsUndefined() ? std::string("undefined") : rt.ToString(c[0]));
  return Value();
}

// An index of the Math class that names no function: the first two
// arguments are still converted, and the answer is NaN.
Value MathUnknown(Runtime& rt, CallArgs& c) {
  if (c.size() > 0) rt.ToNumber(c[0]);
  if (c.size() > 1) rt.ToNumber(c[1]);
  return Value(std::nan(""));
}

constexpr uint32_t kMathClass = 200;

void Record(Runtime& rt, uint32_t cls, uint32_t index, Object* owner, const char* name) {
  auto* f = dynamic_cast<FunctionObject*>(rt.Get(owner, name).AsObject());
  if (f && f->native) Table()[{cls, index}] = {f->native, f->magic, name};
}

}  // namespace

Value AsNative(Runtime& rt, CallArgs& c) {
  if (c.size() != 2) return Value();
  const double cls = rt.ToNumber(c[0]);
  if (std::isnan(cls)) return Value();
  const uint32_t a = rt.ToUint32(Value(cls));
  const uint32_t b = rt.ToUint32(c[1]);
  auto it = Table().find({a, b});
  if (it != Table().end()) return Fn(rt.NewNative(it->second.fn, it->second.name, it->second.magic));
  if (a == kMathClass && b < 0x10000) return Fn(rt.NewNative(MathUnknown, ""));
  return Value();
}

void InstallAsNativeTable(Runtime& rt) {
  if (!Table().empty()) return;
  const char* const globals[] = {"escape", "unescape", "parseInt", "parseFloat"};
  for (uint32_t i = 0; i < 4; ++i) Record(rt, 100, i, rt.global, globals[i]);
  Table()[{100, 4}] = {TraceNative, 0, "trace"};
  Object* math = rt.Get(rt.global, "Math").AsObject();
  if (!math) return;
  const char* const mathNames[] = {"abs", "min",    "max",   "sin",  "cos",  "atan2", "tan",  "exp",  "log",
                                   "sqrt", "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
  for (uint32_t i = 0; i < std::size(mathNames); ++i) Record(rt, kMathClass, i, math, mathNames[i]);
}

}  // namespace vlm::avm1
