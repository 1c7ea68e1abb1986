// Object, Function, AsBroadcaster and ASSetPropFlags.
#include <algorithm>

#include "avm1/builtins_util.h"

namespace vlm::avm1 {

namespace {

// A non-null, non-undefined argument is converted by ToObject, and that object is returned in
// place of this. If the conversion gives nothing, it falls through to the cases below.
Value ObjectCtor(Runtime& rt, CallArgs& c) {
  if (c.size() > 0 && !c[0].IsNullish()) {
    Object* o = rt.ToObject(c[0]);
    if (o) return Value(o);
  }
  if (c.construct) return c.thisv;
  // Object() called as a function gives a bare object without prototype.
  return Value(rt.NewObject(nullptr));
}

Value ObjToString(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  // Functions report "[type Function]"; every other object, whatever its kind, reports "[object
  // Object]".
  if (o && o->IsFunction()) return Value("[type Function]");
  return Value("[object Object]");
}

Value ObjValueOf(Runtime& rt, CallArgs& c) { return c.thisv; }

Value HasOwnProperty(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (!o || c.size() == 0) return Value(false);
  std::string name = rt.ToString(c[0]);
  if (o->FindOwn(name)) return Value(true);
  // Arrays and String objects count length as their own even when it is not stored as an own
  // property.
  if (o->kind() == Object::Kind::Array && name == "length") return Value(true);
  if (o->kind() == Object::Kind::String && name == "length") return Value(true);
  return Value(false);
}

Value IsPropertyEnumerable(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (!o || c.size() == 0) return Value(false);
  const Property* p = o->FindOwn(rt.ToString(c[0]));
  // Only own properties count, so an inherited enumerable property gives false.
  return Value(p && !(p->flags & kDontEnum));
}

Value IsPrototypeOf(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  Object* v = c[0].AsObject();
  if (!o || !v) return Value(false);
  // The walk starts at v's prototype, so o.isPrototypeOf(o) is false. It stops after 256 links, so
  // a cyclic chain ends.
  int guard = 0;
  for (Object* cur = v->Proto(); cur && guard < 256; cur = cur->Proto(), ++guard)
    if (cur == o) return Value(true);
  return Value(false);
}

// Needs a non-empty name, a callable getter and a setter that is callable or exactly null; any
// other input returns false and changes nothing. An existing own property's flags carry over to
// the new accessor.
Value AddProperty(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (!o || c.size() < 2) return Value(false);
  std::string name = rt.ToString(c[0]);
  if (name.empty()) return Value(false);
  if (!IsCallable(c[1])) return Value(false);
  FunctionObject* setter = nullptr;
  if (IsCallable(c[2])) setter = static_cast<FunctionObject*>(c[2].AsObject());
  else if (!c[2].IsNull()) return Value(false);
  uint32_t flags = 0;
  if (Property* existing = o->FindOwn(name)) flags = existing->flags;
  o->DefineAccessor(name, static_cast<FunctionObject*>(c[1].AsObject()), setter, flags);
  return Value(true);
}

Value Watch(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (!o || c.size() < 2 || !IsCallable(c[1])) return Value(false);
  std::string name = rt.ToString(c[0]);
  // One watch per property key: a second watch on the same name replaces the first. The third
  // argument is stored alongside the callback.
  o->watches[o->Key(name)] = Object::Watch{c[1], c[2]};
  return Value(true);
}

Value Unwatch(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (!o || c.size() < 1) return Value(false);
  // True only if a watch for that name existed and was removed.
  return Value(o->watches.erase(o->Key(rt.ToString(c[0]))) > 0);
}

Value RegisterClass(Runtime& rt, CallArgs& c) {
  if (c.size() < 2) return Value(false);
  std::string name = rt.ToString(c[0]);
  // Null or undefined removes the registration and returns true even when none existed.
  if (c[1].IsNull() || c[1].IsUndefined()) {
    rt.registeredClasses.erase(name);
    return Value(true);
  }
  // Only a function registers (anything else is refused).
  if (!IsCallable(c[1])) return Value(false);
  rt.registeredClasses[name] = c[1];
  return Value(true);
}

// --- Function.

Value FunctionCtor(Runtime& rt, CallArgs& c) {
  if (c.construct) return c.thisv;
  // As a plain call, the first argument comes back unchanged; with no arguments, a new empty
  // object is returned.
  return c.size() ? c[0] : Value(rt.NewObject());
}

Value FunctionCall(Runtime& rt, CallArgs& c) {
  // thisv is the function being invoked; the first argument becomes its this and the rest become
  // its arguments.
  Value thisArg = c.size() ? c[0] : Value();
  std::vector<Value> args;
  for (size_t i = 1; i < c.size(); ++i) args.push_back(c[i]);
  return rt.Call(c.thisv, thisArg, std::move(args));
}

Value FunctionApply(Runtime& rt, CallArgs& c) {
  Value thisArg = c.size() ? c[0] : Value();
  std::vector<Value> args;
  // A second argument that is not an object calls with no arguments; an object's array elements
  // become the arguments.
  if (Object* a = c[1].AsObject()) args = ArrayElements(rt, a);
  return rt.Call(c.thisv, thisArg, std::move(args));
}

// --- AsBroadcaster.

Object* Listeners(Runtime& rt, Object* o) {
  Value l = rt.Get(o, "_listeners");
  return l.AsObject();
}

// The listener list compares with ==, so undefined and null are one listener.
// Adding removes an equal listener first and appends the new one.
bool RemoveFromList(Runtime& rt, Object* list, const Value& listener) {
  // Only the first equal entry is removed, and the whole list is written back through
  // SetArrayElements.
  std::vector<Value> items = ArrayElements(rt, list);
  for (size_t i = 0; i < items.size(); ++i) {
    if (rt.LooseEquals(items[i], listener)) {
      items.erase(items.begin() + static_cast<long>(i));
      SetArrayElements(rt, list, items);
      return true;
    }
  }
  return false;
}

Value AddListener(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  Object* list = o ? Listeners(rt, o) : nullptr;
  if (!list) return Value(false);
  // Removing before appending moves a listener already present to the end: adding a to [a, b]
  // gives [b, a], never a duplicate.
  RemoveFromList(rt, list, c[0]);
  std::vector<Value> items = ArrayElements(rt, list);
  items.push_back(c[0]);
  SetArrayElements(rt, list, items);
  return Value(true);
}

Value RemoveListener(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  Object* list = o ? Listeners(rt, o) : nullptr;
  if (!list) return Value(false);
  return Value(RemoveFromList(rt, list, c[0]));
}

Value BroadcastMessage(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  Object* list = o ? Listeners(rt, o) : nullptr;
  if (!list || c.size() == 0) return Value();
  std::string name = rt.ToString(c[0]);
  std::vector<Value> args(c.args.begin() + 1, c.args.end());
  // The list is copied before any call, so listeners added or removed by a handler only take
  // effect from the next broadcast.
  std::vector<Value> items = ArrayElements(rt, list);
  for (auto& l : items) {
    // Called like CallMethod: an empty name calls the listener itself.
    Value fn = name.empty() ? l : rt.GetValue(l, name);
    if (IsCallable(fn)) rt.Call(fn, l, args);
  }
  // True whenever the list has entries, even if none of them had the named method.
  return Value(!items.empty());
}

Value BroadcasterInitialize(Runtime& rt, CallArgs& c) {
  if (Object* o = c[0].AsObject()) InitBroadcaster(rt, o);
  return Value();
}

// ASSetPropFlags(object, names, set, clear)
Value AsSetPropFlags(Runtime& rt, CallArgs& c) {
  Object* o = c[0].AsObject();
  if (!o) return Value();
  uint32_t set = static_cast<uint32_t>(rt.ToInt32(c[2]));
  // A missing clear mask is 0, so only bits are set.
  uint32_t clear = c.size() > 3 ? static_cast<uint32_t>(rt.ToInt32(c[3])) : 0;
  std::vector<std::string> names;
  // Null or undefined names select every own property, and an array supplies names from its
  // elements. Anything else is text split at commas: "a,b" gives a and b, and "a," gives a and an
  // empty name.
  bool all = c[1].IsNull() || c[1].IsUndefined();
  if (!all) {
    if (Object* list = c[1].AsObject()) {
      for (auto& v : ArrayElements(rt, list)) names.push_back(rt.ToString(v));
    } else {
      std::string s = rt.ToString(c[1]);
      size_t start = 0;
      while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        names.push_back(s.substr(start, comma - start));
        start = comma + 1;
      }
    }
  }
  // The clear mask is applied before the set mask, so a bit in both ends up set; flags 3 with
  // clear 1 and set 4 give 6.
  auto apply = [&](Property& p) { p.flags = (p.flags & ~clear) | set; };
  if (all) {
    o->ForEachOwn(apply);
  } else {
    // Names that are not own properties are skipped.
    for (auto& n : names)
      if (Property* p = o->FindOwn(n)) apply(*p);
  }
  return Value();
}

}  // namespace

void InitBroadcaster(Runtime& rt, Object* obj) {
  // Each broadcaster gets its own fresh listener array.
  obj->DefineOwn("_listeners", Value(rt.NewArray()), kDontEnum);
  // AsBroadcaster's current methods are copied when they are callable, so replacements assigned to
  // it are picked up. When AsBroadcaster is absent, as before InstallObjectBuiltins runs, or a
  // method is not callable, the native method is installed.
  Object* bc = rt.Get(rt.global, "AsBroadcaster").AsObject();
  auto copy = [&](const char* name, NativeFn fn) {
    Value m = bc ? rt.Get(bc, name) : Value();
    if (IsCallable(m)) obj->DefineOwn(name, m, kDontEnum);
    else rt.Method(obj, name, fn);
  };
  copy("addListener", AddListener);
  copy("removeListener", RemoveListener);
  copy("broadcastMessage", BroadcastMessage);
}

// Walks a dotted path from the global object and creates hidden plain objects for missing parts,
// so "a.b" yields global.a.b. A part holding a non-object is replaced by a new object, and an
// empty part, as in "a..b", is used as the name "".
Object* Package(Runtime& rt, const std::string& dotted) {
  Object* at = rt.global;
  size_t start = 0;
  while (start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    const std::string name = dotted.substr(start, dot - start);
    Property* p = at->FindOwn(name);
    Object* next = p ? p->value.AsObject() : nullptr;
    if (!next) {
      next = rt.NewObject();
      at->DefineOwn(name, Value(next), kDontEnum);
    }
    at = next;
    start = dot + 1;
  }
  return at;
}

void InstallObjectBuiltins(Runtime& rt) {
  Object* proto = rt.objectProto;
  // rt.objectProto exists beforehand; only the constructor is created here.
  rt.objectCtor = rt.NewClass("Object", ObjectCtor, proto);
  rt.Methods(proto, {
      {"toString", ObjToString},
      {"toLocaleString", ObjToString},
      {"valueOf", ObjValueOf},
      {"hasOwnProperty", HasOwnProperty},
      {"isPropertyEnumerable", IsPropertyEnumerable},
      {"isPrototypeOf", IsPrototypeOf},
      {"addProperty", AddProperty},
      {"watch", Watch},
      {"unwatch", Unwatch},
  });
  rt.Method(rt.objectCtor, "registerClass", RegisterClass);
  rt.Method(rt.global, "ASSetPropFlags", AsSetPropFlags);

  Object* bc = rt.NewObject();
  rt.global->DefineOwn("AsBroadcaster", Value(bc), kDontEnum);
  rt.Methods(bc, {
      {"initialize", BroadcasterInitialize},
      {"addListener", AddListener},
      {"removeListener", RemoveListener},
      {"broadcastMessage", BroadcastMessage},
  });
}

void InstallFunctionBuiltins(Runtime& rt) {
  Object* proto = rt.functionProto;
  rt.functionCtor = rt.NewClass("Function", FunctionCtor, proto);
  rt.Methods(proto, {
      {"call", FunctionCall},
      {"apply", FunctionApply},
  });
  // Functions created before Function.prototype existed point at it now.
  for (Object* o : {static_cast<Object*>(rt.objectCtor), static_cast<Object*>(rt.functionCtor)})
    if (o->Proto() != proto) o->SetProto(proto);
}

}  // namespace vlm::avm1
