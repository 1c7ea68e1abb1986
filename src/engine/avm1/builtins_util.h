#pragma once
// Small helpers shared by the built-in classes.
#include <algorithm>
#include <string>
#include <vector>

#include "avm1/runtime.h"

namespace vlm::avm1 {

inline Object* ThisObject(CallArgs& c) { return c.thisv.AsObject(); }

// Array methods work on at most this many elements.
constexpr int kMaxArrayElements = 1 << 22;

inline Value Fn(FunctionObject* f) { return Value(static_cast<Object*>(f)); }

inline bool IsCallable(const Value& v) { return v.AsObject() && v.AsObject()->IsFunction(); }

// Elements 0..length-1 of an array. Other objects given to array methods
// count their length but read as holes (undefined), as in the original.
inline std::vector<Value> ArrayElements(Runtime& rt, Object* a) {
  std::vector<Value> out;
  if (!a) return out;
  double len = rt.ArrayLength(a);
  if (len > kMaxArrayElements) {
    rt.Warn("an array longer than " + std::to_string(kMaxArrayElements) + " elements was cut short");
    len = kMaxArrayElements;
  }
  int n = static_cast<int>(len);
  out.reserve(n);
  const bool isArray = a->kind() == Object::Kind::Array;
  for (int i = 0; i < n; ++i) {
    // Reading millions of elements takes seconds: every 64 count as an
    // action, so the script's limits are looked at while it runs.
    if ((i & 63) == 63 && !rt.ChargeAction()) throw ScriptAbort{"a script ran too long and was stopped"};
    out.push_back(isArray ? rt.Get(a, std::to_string(i)) : Value());
  }
  return out;
}

// Replaces the elements of an array with `items` (length follows).
inline void SetArrayElements(Runtime& rt, Object* a, const std::vector<Value>& items) {
  rt.SetArrayLength(a, 0);
  for (size_t i = 0; i < items.size(); ++i) a->DefineOwn(std::to_string(i), items[i]);
  a->length = static_cast<int>(items.size());
}

// Every byte but ASCII letters and digits as %XX (escape(), form values).
std::string PercentEncode(const std::string& bytes);

// Installs AsBroadcaster behaviour (_listeners, addListener, removeListener,
// broadcastMessage) on obj.
void InitBroadcaster(Runtime& rt, Object* obj);

// The package object of a dotted name ("flash.net"), made on _global when
// missing, each level a hidden property.
Object* Package(Runtime& rt, const std::string& dotted);

}  // namespace vlm::avm1
