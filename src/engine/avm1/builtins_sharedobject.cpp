// SharedObject: data a movie keeps between runs. getLocal reads the store
// through the host's FileService (LoadLocal) and flush writes it back
// (SaveLocal) in the .sol layout of amf0.h. A store that cannot be read is
// an empty one.
#include <string>

#include "avm1/amf0.h"
#include "avm1/builtins_util.h"
#include "host.h"

namespace vlm::avm1 {

namespace {

// Characters a shared object's name may not hold (as in the original).
bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (std::string("~%&\\;:\"',<>?# ").find(c) != std::string::npos) return false;
  return true;
}

Object* Cache(Runtime& rt) {
  Object* ctor = rt.Get(rt.global, "SharedObject").AsObject();
  if (!ctor) return nullptr;
  if (!ctor->internal) ctor->internal = rt.NewObject(nullptr);
  return ctor->internal;
}

std::string StoreName(Runtime& rt, Object* so) { return rt.ToString(rt.Get(so, "__storeName")); }

Object* DataOf(Runtime& rt, CallArgs& c) {
  Object* so = c.thisv.AsObject();
  return so ? rt.Get(so, "data").AsObject() : nullptr;
}

// getLocal(name): the same object for the same name during a run; null for
// a name with forbidden characters.
Value GetLocal(Runtime& rt, CallArgs& c) {
  const std::string name = rt.ToString(c[0]);
  if (!ValidName(name)) return Value::Null();
  Object* cache = Cache(rt);
  if (!cache) return Value::Null();
  if (Property* p = cache->FindOwn(name)) return p->value;
  Object* proto = rt.GetValue(rt.Get(rt.global, "SharedObject"), "prototype").AsObject();
  Object* so = rt.NewObject(proto);
  Object* data = rt.NewObject();
  so->DefineOwn("data", Value(data), kDontDelete);
  so->DefineOwn("__storeName", Value(name), kDontEnum | kDontDelete | kReadOnly);
  if (auto bytes = rt.host().Files().LoadLocal(name); bytes && !DecodeSol(rt, *bytes, data))
    rt.Warn("the stored shared object \"" + name + "\" could not be read; it starts empty");
  cache->DefineOwn(name, Value(so));
  return Value(so);
}

Value Flush(Runtime& rt, CallArgs& c) {
  Object* so = c.thisv.AsObject();
  if (!so) return Value(false);
  const std::string name = StoreName(rt, so);
  return Value(rt.host().Files().SaveLocal(name, EncodeSol(rt, name, DataOf(rt, c))));
}

// clear(): empties the data and the store.
Value Clear(Runtime& rt, CallArgs& c) {
  Object* so = c.thisv.AsObject();
  Object* data = DataOf(rt, c);
  if (!so || !data) return Value();
  for (const auto& name : rt.EnumerableNames(data)) rt.Delete(data, name);
  const std::string name = StoreName(rt, so);
  rt.host().Files().SaveLocal(name, EncodeSol(rt, name, nullptr));
  return Value();
}

Value GetSize(Runtime& rt, CallArgs& c) {
  Object* so = c.thisv.AsObject();
  if (!so) return Value(0.0);
  Object* data = DataOf(rt, c);
  if (!data || rt.EnumerableNames(data).empty()) return Value(0.0);
  return Value(static_cast<double>(EncodeSol(rt, StoreName(rt, so), data).size()));
}

Value Ctor(Runtime&, CallArgs&) { return Value(); }

}  // namespace

void FlushSharedObjects(Runtime& rt) {
  Object* ctor = rt.Get(rt.global, "SharedObject").AsObject();
  Object* cache = ctor ? ctor->internal : nullptr;
  if (!cache) return;
  rt.ResetBudget();
  cache->ForEachOwn([&](Property& p) {
    Object* so = p.value.AsObject();
    Object* data = so ? rt.Get(so, "data").AsObject() : nullptr;
    if (!data) return;
    try {
      rt.host().Files().SaveLocal(p.name, EncodeSol(rt, p.name, data));
    } catch (...) {
      // A getter in the data that throws or runs too long: that store keeps
      // what was flushed last.
    }
  });
}

void InstallSharedObject(Runtime& rt) {
  Object* proto = rt.NewObject();
  FunctionObject* ctor = rt.NewClass("SharedObject", Ctor, proto);
  rt.Methods(ctor, {{"getLocal", GetLocal}, {"getRemote"}, {"deleteAll"}, {"getDiskUsage"}}, "SharedObject");
  rt.Methods(proto, {
      {"flush", Flush},
      {"clear", Clear},
      {"getSize", GetSize},
      {"connect"},
      {"close"},
      {"send"},
      {"setFps"},
  }, "SharedObject");
}

}  // namespace vlm::avm1
