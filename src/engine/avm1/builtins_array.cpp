// Array.
#include <algorithm>
#include <cmath>
#include <functional>

#include "avm1/builtins_util.h"
#include "avm1/case_table.h"

namespace vlm::avm1 {

namespace {

// The same numbers are published as Array.CASEINSENSITIVE and the others, so callers combine them
// with `|`; DESCENDING|NUMERIC is 18.
enum SortFlags : int {
  kCaseInsensitive = 1,
  kDescending = 2,
  kUniqueSort = 4,
  kReturnIndexedArray = 8,
  kNumeric = 16,
};

// Under `new` the fresh `this` is turned into an array; a plain call makes a new one. A single
// numeric argument sets only the length, so new Array(3) has length 3 and no elements, while new
// Array("3") holds "3". NaN and negative numbers give length 0, and lengths are capped at
// 2147483647 so the int cast cannot overflow.
Value ArrayCtor(Runtime& rt, CallArgs& c) {
  Object* a = c.construct ? c.thisv.AsObject() : nullptr;
  if (!a) a = rt.NewArray();
  a->SetKind(Object::Kind::Array);
  if (c.size() == 1 && c[0].IsNumber()) {
    double n = c[0].AsNumber();
    int len = std::isnan(n) || n < 0 ? 0 : static_cast<int>(std::min(n, 2147483647.0));
    a->length = len;
  } else {
    SetArrayElements(rt, a, c.args);
  }
  return Value(a);
}

// Text of an element for join/toString: undefined reads "undefined" from
// version 7 on and "" before.
std::string ElementText(Runtime& rt, const Value& v) { return rt.ToString(v); }

// The separator goes between elements, not after the last: [1,2,3] with "-" gives "1-2-3", and an
// empty array gives "".
std::string Join(Runtime& rt, Object* a, const std::string& sep) {
  std::string out;
  std::vector<Value> items = ArrayElements(rt, a);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += ElementText(rt, items[i]);
  }
  return out;
}

Value ArrayJoin(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  // A missing or undefined separator means a comma; any other value goes through ToString.
  std::string sep = c.size() == 0 || c[0].IsUndefined() ? std::string(",") : rt.ToString(c[0]);
  return Value(Join(rt, a, sep));
}

Value ArrayToString(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  return Value(Join(rt, a, ","));
}

// Values are written at indices counting up from the current length. On a true array this function
// does not write length; other objects get their "length" property set. It returns the new length,
// so pushing two values onto a one-element array gives 3.
Value ArrayPush(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  int n = static_cast<int>(rt.ArrayLength(a));
  for (auto& v : c.args) rt.Set(a, std::to_string(n++), v);
  if (a->kind() != Object::Kind::Array) rt.Set(a, "length", Value(static_cast<double>(n)));
  return Value(static_cast<double>(n));
}

// Reads the last element, deletes it and shortens the length by one. An empty array returns
// undefined and is left unchanged.
Value ArrayPop(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  int n = static_cast<int>(rt.ArrayLength(a));
  if (n == 0) return Value();
  Value v = rt.Get(a, std::to_string(n - 1));
  a->DeleteOwn(std::to_string(n - 1));
  if (a->kind() == Object::Kind::Array) a->length = n - 1;
  else rt.Set(a, "length", Value(static_cast<double>(n - 1)));
  return v;
}

// Moves element `from` to `to` the way shift and unshift do: the target is
// deleted and written again, so it moves to the end of the enumeration
// order; a hole becomes an undefined element. Protected elements stay.
void MoveElement(Runtime& rt, Object* a, int from, int to) {
  Value v = rt.Get(a, std::to_string(from));
  a->DeleteOwn(std::to_string(to));
  rt.Set(a, std::to_string(to), v);
}

void SetLength(Runtime& rt, Object* a, int n) {
  if (a->kind() == Object::Kind::Array) a->length = n;
  else rt.Set(a, "length", Value(static_cast<double>(n)));
}

// Elements move down in ascending order, so each one is read before its slot is overwritten. The
// last slot, now a duplicate, is then deleted. For [a,b,c]: 1→0, 2→1, delete "2", length 2,
// returns a.
Value ArrayShift(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  int n = static_cast<int>(rt.ArrayLength(a));
  if (n <= 0) return Value();
  Value first = rt.Get(a, "0");
  for (int i = 1; i < n; ++i) MoveElement(rt, a, i, i - 1);
  a->DeleteOwn(std::to_string(n - 1));
  SetLength(rt, a, n - 1);
  return first;
}

// Elements move from the top down so none is overwritten before it moves: for [a,b] with two
// arguments, 1→3 then 0→2, then the arguments fill 0 and 1. Each of those slots is deleted before
// it is written, as MoveElement does. With no arguments only the length is written again.
Value ArrayUnshift(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  int n = static_cast<int>(rt.ArrayLength(a));
  int k = static_cast<int>(c.size());
  if (k > 0) {
    for (int i = n - 1; i >= 0; --i) MoveElement(rt, a, i, i + k);
    for (int j = 0; j < k; ++j) {
      a->DeleteOwn(std::to_string(j));
      rt.Set(a, std::to_string(j), c.args[j]);
    }
  }
  SetLength(rt, a, n + k);
  return Value(static_cast<double>(n + k));
}

Value ArrayReverse(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  std::vector<Value> items = ArrayElements(rt, a);
  std::reverse(items.begin(), items.end());
  SetArrayElements(rt, a, items);
  return c.thisv;
}

// Only array arguments are flattened, and only one level. Any other argument, a non-array object
// included, becomes one element. The result is a new array, and `this` is not changed.
Value ArrayConcat(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  std::vector<Value> items = ArrayElements(rt, a);
  for (auto& v : c.args) {
    Object* o = v.AsObject();
    if (o && o->kind() == Object::Kind::Array) {
      auto more = ArrayElements(rt, o);
      items.insert(items.end(), more.begin(), more.end());
    } else {
      items.push_back(v);
    }
  }
  return Value(rt.NewArray(items));
}

// A negative position counts from the end, and the result is clamped to 0..len. With len 5: -2
// gives 3, -9 gives 0, 7 gives 5. Undefined takes the caller's default.
int RelativeIndex(Runtime& rt, const Value& v, int len, int dflt) {
  if (v.IsUndefined()) return dflt;
  double d = rt.ToInteger(v);
  if (d < 0) d += len;
  return static_cast<int>(std::clamp(d, 0.0, static_cast<double>(len)));
}

// If end is at or before start, the loop does not run and the result is empty. slice(1,-1) on
// [a,b,c,d] gives start 1, end 3, result [b,c].
Value ArraySlice(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  std::vector<Value> items = ArrayElements(rt, a);
  int len = static_cast<int>(items.size());
  int start = RelativeIndex(rt, c[0], len, 0);
  int end = c.size() < 2 ? len : RelativeIndex(rt, c[1], len, len);
  std::vector<Value> out;
  for (int i = start; i < end; ++i) out.push_back(items[i]);
  return Value(rt.NewArray(out));
}

// Without a count, everything from start on is removed. The count is clamped to what remains after
// start, so the erase never passes the end. splice(1,2,"x") on [a,b,c,d] leaves [a,"x",d] and
// returns [b,c]. With no arguments it returns undefined and changes nothing.
Value ArraySplice(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a || c.size() == 0) return Value();
  std::vector<Value> items = ArrayElements(rt, a);
  int len = static_cast<int>(items.size());
  int start = RelativeIndex(rt, c[0], len, 0);
  int count = len - start;
  if (c.size() >= 2) {
    double d = rt.ToInteger(c[1]);
    count = static_cast<int>(std::clamp(d, 0.0, static_cast<double>(len - start)));
  }
  std::vector<Value> removed(items.begin() + start, items.begin() + start + count);
  items.erase(items.begin() + start, items.begin() + start + count);
  if (c.size() > 2) items.insert(items.begin() + start, c.args.begin() + 2, c.args.end());
  SetArrayElements(rt, a, items);
  return Value(rt.NewArray(removed));
}

// --- Sorting.

int CompareStrings(const std::string& x, const std::string& y, bool caseInsensitive) {
  // The case-sensitive path compares the stored bytes. The other path lowers each UTF-16 unit, and
  // a string that is a prefix of the other sorts first, so "ab" comes before "ABC".
  if (!caseInsensitive) return x < y ? -1 : x > y ? 1 : 0;
  std::u16string a = ToUtf16(x), b = ToUtf16(y);
  auto lower = [](char16_t ch) { return ToLowerChar(ch); };
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t p = lower(a[i]), q = lower(b[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// NUMERIC puts NaN after every number and treats two NaNs as equal. Without NUMERIC both sides are
// compared as text, so 10 sorts before 9.
int CompareValues(Runtime& rt, const Value& x, const Value& y, int flags) {
  if (flags & kNumeric) {
    if (x.IsNumber() && y.IsNumber()) {
      double a = x.AsNumber(), b = y.AsNumber();
      if (std::isnan(a) && std::isnan(b)) return 0;
      if (std::isnan(a)) return 1;
      if (std::isnan(b)) return -1;
      return a < b ? -1 : a > b ? 1 : 0;
    }
    // Anything but two numbers compares as text.
  }
  return CompareStrings(rt.ToString(x), rt.ToString(y), flags & kCaseInsensitive);
}

// The original's sort: a quicksort that takes the first element of a range
// as the pivot and moves smaller elements behind it one by one (Lomuto's
// scheme). It is not stable, and movies can see the order it leaves equal
// elements in, so the same scheme is used here.
void QuickSort(std::vector<size_t>& idx, const std::function<int(size_t, size_t)>& cmp, long lo, long hi) {
  // idx holds positions into the items, and cmp compares the items at two positions, so the items
  // never move during the sort. Recursing on the smaller side and looping on the larger keeps the
  // stack depth logarithmic in the length.
  while (lo < hi) {
    size_t pivot = idx[lo];
    long store = lo;
    for (long k = lo + 1; k <= hi; ++k) {
      if (cmp(idx[k], pivot) < 0) {
        ++store;
        std::swap(idx[store], idx[k]);
      }
    }
    // This puts the pivot between the smaller elements and the rest. For values [3,1,4,2], store
    // ends at 2 and the order becomes [2,1,3,4].
    std::swap(idx[lo], idx[store]);
    // Recurse into the smaller side; the sides are independent, so the
    // order of work does not change the result.
    if (store - lo < hi - store) {
      QuickSort(idx, cmp, lo, store - 1);
      lo = store + 1;
    } else {
      QuickSort(idx, cmp, store + 1, hi);
      hi = store - 1;
    }
  }
}

// Sorts `items` by cmp; applies UNIQUESORT / RETURNINDEXEDARRAY / DESCENDING.
Value FinishSort(Runtime& rt, Object* a, std::vector<Value>& items, int flags,
                 const std::function<int(const Value&, const Value&)>& cmp) {
  // Sorting positions instead of values lets RETURNINDEXEDARRAY answer the original indices
  // without rewriting the array.
  std::vector<size_t> idx(items.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  // Each comparison counts against the frame's action budget, so a huge
  // sort cannot freeze the host.
  auto c = [&](size_t i, size_t j) {
    if (!rt.ChargeAction()) throw ScriptAbort{"a sort ran too long and was stopped"};
    int r = cmp(items[i], items[j]);
    // DESCENDING negates every comparison, the UNIQUESORT check included.
    return (flags & kDescending) ? -r : r;
  };
  QuickSort(idx, c, 0, static_cast<long>(idx.size()) - 1);
  // A pair of equal neighbours answers 0 and leaves the array untouched, because the array is only
  // rewritten further down.
  if (flags & kUniqueSort) {
    // Equal elements end up next to each other.
    for (size_t k = 1; k < idx.size(); ++k)
      if (c(idx[k - 1], idx[k]) == 0) return Value(0.0);
  }
  // Returns a new array of original positions in sorted order and leaves `this` unchanged: [c,a,b]
  // gives [1,2,0].
  if (flags & kReturnIndexedArray) {
    std::vector<Value> out;
    for (size_t i : idx) out.push_back(Value(static_cast<double>(i)));
    return Value(rt.NewArray(out));
  }
  std::vector<Value> sorted;
  for (size_t i : idx) sorted.push_back(items[i]);
  SetArrayElements(rt, a, sorted);
  return Value(a);
}

// A first argument that is neither an object nor a number, such as a string, makes sort answer
// undefined and sort nothing.
Value ArraySort(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a) return Value();
  // sort(), sort(flags), sort(compare), sort(compare, flags); a number in
  // the first place with defined flags after it only holds the place.
  Value compare;
  int flags = 0;
  if (c.size() >= 1) {
    if (c[0].IsObject()) {
      // A non-function object compares everything as equal.
      compare = c[0];
      if (c.size() >= 2) flags = rt.ToInt32(c[1]);
    } else if (c[0].IsNumber()) {
      // sort(2) uses 2 as the flags, sort(0, 2) uses 2, and sort(2, undefined) falls back to 2.
      flags = c.size() >= 2 && !c[1].IsUndefined() ? rt.ToInt32(c[1]) : rt.ToInt32(c[0]);
    } else {
      return Value();
    }
  }
  std::vector<Value> items = ArrayElements(rt, a);
  // The compare function's result is reduced to its sign, so NaN counts as equal. It is called
  // with an undefined `this`. When every comparison is 0, the partition swaps nothing, so the
  // elements keep their order.
  if (!compare.IsUndefined()) {
    return FinishSort(rt, a, items, flags, [&](const Value& x, const Value& y) {
      if (!IsCallable(compare)) return 0;
      double r = rt.ToNumber(rt.Call(compare, Value(), {x, y}));
      return r < 0 ? -1 : r > 0 ? 1 : 0;
    });
  }
  return FinishSort(rt, a, items, flags,
                    [&](const Value& x, const Value& y) { return CompareValues(rt, x, y, flags); });
}

// With no arguments it answers undefined; with an undefined first argument it returns the array
// unsorted. A field array takes either one flags number for every field or a flags array of the
// same length. A flags array of another length is ignored, and the flags stay 0.
Value ArraySortOn(Runtime& rt, CallArgs& c) {
  Object* a = ThisObject(c);
  if (!a || c.size() == 0 || c[0].IsUndefined()) return c.size() == 0 ? Value() : Value(a);
  std::vector<std::string> fields;
  std::vector<int> fieldFlags;
  int flags = 0;
  if (Object* f = c[0].AsObject(); f && f->kind() == Object::Kind::Array) {
    for (auto& v : ArrayElements(rt, f)) fields.push_back(rt.ToString(v));
    if (Object* ff = c[1].AsObject(); ff && ff->kind() == Object::Kind::Array) {
      auto fv = ArrayElements(rt, ff);
      if (fv.size() == fields.size())
        for (auto& v : fv) fieldFlags.push_back(rt.ToInt32(v));
    } else if (c.size() > 1) {
      flags = rt.ToInt32(c[1]);
    }
  } else {
    fields.push_back(rt.ToString(c[0]));
    // With a single field name, the last argument is the flags, whatever comes between.
    if (c.size() > 1) flags = rt.ToInt32(c[c.size() - 1]);
  }
  if (fields.empty()) return Value(a);
  // With per-field flags, the first field's flags decide DESCENDING, UNIQUESORT and
  // RETURNINDEXEDARRAY for the whole sort.
  if (!fieldFlags.empty()) flags = fieldFlags[0];
  std::vector<Value> items = ArrayElements(rt, a);
  int outerFlags = flags & (kUniqueSort | kReturnIndexedArray | kDescending);
  // Fields are read as the objects' own stored values (no getters, nothing
  // inherited); an element that is not an object stands for itself.
  auto field = [&](const Value& e, const std::string& name) -> Value {
    Object* o = e.AsObject();
    if (!o) return e;
    const Property* p = o->FindOwn(name);
    return p && !p->getter ? p->value : Value();
  };
  return FinishSort(rt, a, items, outerFlags, [&](const Value& x, const Value& y) {
    for (size_t i = 0; i < fields.size(); ++i) {
      int f = fieldFlags.empty() ? flags : fieldFlags[i];
      Value vx = field(x, fields[i]);
      Value vy = field(y, fields[i]);
      // DESCENDING is stripped here. It reaches the result through outerFlags, which negates the
      // whole comparison. A later field's own DESCENDING is applied on top of that, so flags [0,
      // DESCENDING] sort the first field ascending and the second descending.
      int r = CompareValues(rt, vx, vy, f & ~kDescending);
      if (!fieldFlags.empty() && i > 0 && (f & kDescending)) r = -r;
      if (r != 0) return r;
    }
    return 0;
  });
}

}  // namespace

// The prototype is itself of Array kind. The flag constants are read-only, undeletable and left
// out of enumeration, and their values match SortFlags.
void InstallArrayBuiltins(Runtime& rt) {
  Object* proto = rt.heap().Make<Object>(rt.objectProto, Object::Kind::Array);
  rt.arrayProto = proto;
  rt.arrayCtor = rt.NewClass("Array", ArrayCtor, proto);
  rt.Methods(proto, {
      {"push", ArrayPush},
      {"pop", ArrayPop},
      {"shift", ArrayShift},
      {"unshift", ArrayUnshift},
      {"reverse", ArrayReverse},
      {"concat", ArrayConcat},
      {"slice", ArraySlice},
      {"splice", ArraySplice},
      {"join", ArrayJoin},
      {"toString", ArrayToString},
      {"sort", ArraySort},
      {"sortOn", ArraySortOn},
  });
  Object* ctor = rt.arrayCtor;
  const uint32_t ro = kDontEnum | kDontDelete | kReadOnly;
  ctor->DefineOwn("CASEINSENSITIVE", Value(1.0), ro);
  ctor->DefineOwn("DESCENDING", Value(2.0), ro);
  ctor->DefineOwn("UNIQUESORT", Value(4.0), ro);
  ctor->DefineOwn("RETURNINDEXEDARRAY", Value(8.0), ro);
  ctor->DefineOwn("NUMERIC", Value(16.0), ro);
}

}  // namespace vlm::avm1
