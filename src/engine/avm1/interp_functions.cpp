// Functions: definitions, calls by name and by member, super calls, and the
// activation a script function runs in.
#include <algorithm>

#include "avm1/interp.h"

namespace vlm::avm1 {

using display::DisplayObject;

namespace {

FunctionObject* MakeFunction(Activation& a, std::shared_ptr<FunctionCode> code) {
  Runtime& rt = a.rt;
  auto* fn = rt.heap().Make<FunctionObject>(rt.functionProto);
  fn->code = std::move(code);
  fn->scope = a.scope;
  fn->baseClip = a.timelineScope >= 0 ? a.scope[a.timelineScope] : a.baseClip;
  if (!fn->baseClip) fn->baseClip = a.baseClip;
  fn->pool = a.pool;
  Object* proto = rt.NewObject();
  proto->DefineOwn("constructor", Value(fn), kDontEnum);
  // As on built-in classes, a function's prototype cannot be deleted.
  fn->DefineOwn("prototype", Value(proto), kDontEnum | kDontDelete);
  return fn;
}

// Reads the operands of DefineFunction / DefineFunction2 and defines the
// function whose body follows the action.
Flow DefineFunction(Step& s, bool function2) {
  Activation& a = s.a;
  swf::Stream& d = s.d;
  auto fc = std::make_shared<FunctionCode>();
  fc->name = CodeString(a, d.CString());
  int nparams = d.U16();
  if (function2) {
    fc->isFunction2 = true;
    fc->registerCount = d.U8();
    fc->flags = d.U16();
    for (int i = 0; i < nparams; ++i) {
      FunctionCode::Param p;
      p.reg = d.U8();
      p.name = CodeString(a, d.CString());
      fc->params.push_back(p);
    }
  } else {
    for (int i = 0; i < nparams; ++i) fc->params.push_back({0, CodeString(a, d.CString())});
  }
  size_t size = d.U16();
  if (s.next + size > s.end) {
    s.rt.Warn("a function body runs past the end of its code block");
    size = s.end - s.next;
  }
  fc->body = swf::ActionCode{a.bytesOwner, s.next, s.next + size};
  FunctionObject* fn = MakeFunction(a, fc);
  s.next += size;
  if (fc->name.empty()) {
    PushV(a, Value(static_cast<Object*>(fn)));
  } else {
    DefineLocal(a, fc->name, Value(static_cast<Object*>(fn)));
  }
  return Flow::Normal;
}

// super(...): the superclass constructor run on this object.
Value CallSuperConstructor(Runtime& rt, SuperObject* so, std::vector<Value> args) {
  Object* h = so->holder;
  Value ctor = h ? rt.Get(h, "__constructor__") : Value();
  return rt.Call(ctor, so->thisv, std::move(args), h ? h->Proto() : nullptr, true);
}

SuperObject* AsSuper(Object* o) {
  return o && o->kind() == Object::Kind::Super ? static_cast<SuperObject*>(o) : nullptr;
}

}  // namespace

Object* MakeArguments(Runtime& rt, const std::vector<Value>& args, FunctionObject* callee, Activation* caller) {
  Object* arr = rt.NewArray(args);
  arr->DefineOwn("callee", Value(static_cast<Object*>(callee)), kDontEnum);
  Value callerV;
  if (caller && caller->callee) callerV = Value(static_cast<Object*>(caller->callee));
  else callerV = Value::Null();
  arr->DefineOwn("caller", callerV, kDontEnum);
  return arr;
}

// The object `super` refers to: lookups start above the holder of the
// running method (or above this object's prototype for constructors).
Value MakeSuper(Runtime& rt, const Value& thisv, Object* superHolder) {
  Object* holder = superHolder;
  Object* t = thisv.AsObject();
  // A method that is the object's own property has its prototype's
  // prototype for super, as one found on the prototype does.
  if (!holder || (t && holder == t)) holder = t ? t->Proto() : nullptr;
  return Value(static_cast<Object*>(rt.heap().Make<SuperObject>(thisv, holder)));
}

Flow OpDefineFunction(Step& s) { return DefineFunction(s, false); }
Flow OpDefineFunction2(Step& s) { return DefineFunction(s, true); }

Flow OpCallFunction(Step& s) {
  Activation& a = s.a;
  Runtime& rt = s.rt;
  std::string name = rt.ToString(Pop(a));
  double n = rt.ToNumber(Pop(a));
  std::vector<Value> args = PopArgs(a, n);
  Value fn = GetVariable(a, name);
  if (SuperObject* so = AsSuper(fn.AsObject())) {
    PushV(a, CallSuperConstructor(rt, so, std::move(args)));
    return Flow::Normal;
  }
  if (!fn.AsObject() || !fn.AsObject()->IsFunction()) {
    if (!name.empty()) rt.Warn("call to \"" + name + "\", which is not a function");
    PushV(a, Value());
    return Flow::Normal;
  }
  // A plain call runs with the current timeline as this; a call by
  // path ("clip.f", "/clip:f") with the object the path leads to.
  Value thisv = a.target ? Value(static_cast<Object*>(a.target)) : a.thisv;
  if (a.rules.callThisFromPath && HasPathChars(name)) {
    std::string path, var;
    if (SplitVariablePath(name, path, var) && !path.empty())
      if (Object* o = ResolvePath(a, a.target, path)) thisv = Value(o);
  }
  PushV(a, rt.Call(fn, thisv, std::move(args)));
  return Flow::Normal;
}

Flow OpCallMethod(Step& s) {
  Activation& a = s.a;
  Runtime& rt = s.rt;
  Value nameV = Pop(a);
  Value obj = rt.Live(Pop(a));
  double n = rt.ToNumber(Pop(a));
  std::vector<Value> args = PopArgs(a, n);
  std::string name = nameV.IsUndefined() ? std::string() : rt.ToString(nameV);
  Object* o = obj.AsObject();
  SuperObject* so = AsSuper(o);
  if (name.empty()) {
    // The object itself is the function.
    PushV(a, so ? CallSuperConstructor(rt, so, std::move(args)) : rt.Call(obj, Value(), std::move(args)));
    return Flow::Normal;
  }
  if (so) {
    // super.method(): found above the class that holds the running method.
    Object* start = so->holder ? so->holder->Proto() : nullptr;
    Object* holder = start ? rt.FindHolder(start, name) : nullptr;
    Value fn = holder ? rt.Get(o, name) : Value();  // a getter sees the original this
    PushV(a, rt.Call(fn, so->thisv, std::move(args), holder));
    return Flow::Normal;
  }
  if (!o) {
    if (obj.IsNullish()) {
      PushV(a, Value());
      return Flow::Normal;
    }
    // Primitive: methods come from its class prototype.
    Value fn = rt.GetValue(obj, name);
    PushV(a, rt.Call(fn, obj, std::move(args)));
    return Flow::Normal;
  }
  Object* holder = rt.FindHolder(o, name);
  Value fn = rt.Get(o, name);
  if (!fn.AsObject() || !fn.AsObject()->IsFunction()) {
    rt.Warn("method \"" + name + "\" is not a function");
    PushV(a, Value());
    return Flow::Normal;
  }
  PushV(a, rt.Call(fn, obj, std::move(args), holder));
  return Flow::Normal;
}

}  // namespace vlm::avm1
