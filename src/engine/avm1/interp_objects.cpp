// Objects: members, literals, enumeration, delete, construction and the
// class actions (Extends, ImplementsOp).
#include <algorithm>
#include <cmath>

#include "avm1/interp.h"

namespace vlm::avm1 {
namespace {

// for..in: an end marker (undefined), then the enumerable names.
Flow Enumerate(Step& s, Object* o) {
  PushV(s.a, Value());
  if (o) {
    for (auto& name : s.rt.EnumerableNames(o)) PushV(s.a, Value(name));
  }
  return Flow::Normal;
}

// new on a constructor found by name or member; anything else gives undefined.
Flow Construct(Step& s, const Value& ctor, std::vector<Value> args, const std::string* warnName) {
  if (!ctor.AsObject() || !ctor.AsObject()->IsFunction()) {
    if (warnName) s.rt.Warn("new " + *warnName + ": not a constructor");
    PushV(s.a, Value());
    return Flow::Normal;
  }
  PushV(s.a, s.rt.Construct(ctor, std::move(args)));
  return Flow::Normal;
}

}  // namespace

Flow OpGetMember(Step& s) {
  Value name = Pop(s.a);
  Value obj = Pop(s.a);
  PushV(s.a, s.rt.GetValue(obj, s.rt.ToString(name)));
  return Flow::Normal;
}

Flow OpSetMember(Step& s) {
  Value v = Pop(s.a);
  Value name = Pop(s.a);
  Value obj = Pop(s.a);
  s.rt.SetValue(obj, s.rt.ToString(name), v);
  return Flow::Normal;
}

Flow OpDelete(Step& s) {
  std::string name = s.rt.ToString(Pop(s.a));
  Value obj = Pop(s.a);
  bool r = false;
  if (Object* o = obj.AsObject()) r = s.rt.Delete(o, name);
  PushV(s.a, Value(r));
  return Flow::Normal;
}

// A literal's count beyond 32 bits makes no literal: nothing more is popped
// and undefined is pushed.
static bool InvalidLiteralCount(Step& s, double n) {
  if (!(n >= 2147483648.0)) return false;
  PushV(s.a, Value());
  return true;
}

Flow OpInitArray(Step& s) {
  double n = s.rt.ToNumber(Pop(s.a));
  if (InvalidLiteralCount(s, n)) return Flow::Normal;
  std::vector<Value> items = PopArgs(s.a, n);
  PushV(s.a, Value(s.rt.NewArray(items)));
  return Flow::Normal;
}

Flow OpInitObject(Step& s) {
  double n = s.rt.ToNumber(Pop(s.a));
  if (InvalidLiteralCount(s, n)) return Flow::Normal;
  Object* o = s.rt.NewObject();
  size_t count = std::isnan(n) || n < 0 ? 0 : static_cast<size_t>(std::min(n, 1e6));
  // Pairs past the end of the stack all set the same name (undefined's text)
  // to undefined: one of them does what a million would, in one action.
  count = std::min(count, (s.a.stack.size() + 1) / 2 + 1);
  for (size_t i = 0; i < count; ++i) {
    Value v = Pop(s.a);
    std::string name = s.rt.ToString(Pop(s.a));
    s.rt.Set(o, name, v);
  }
  PushV(s.a, Value(o));
  return Flow::Normal;
}

Flow OpEnumerate(Step& s) {
  Value v = Pop(s.a);
  return Enumerate(s, GetVariable(s.a, s.rt.ToString(v)).AsObject());
}

Flow OpEnumerate2(Step& s) { return Enumerate(s, Pop(s.a).AsObject()); }

Flow OpTargetPath(Step& s) {
  Value v = Pop(s.a);
  Object* o = v.AsObject();
  if (o && o->IsDisplayObject()) PushV(s.a, Value(static_cast<display::DisplayObject*>(o)->TargetPath()));
  else PushV(s.a, Value());
  return Flow::Normal;
}

Flow OpNewObject(Step& s) {
  std::string name = s.rt.ToString(Pop(s.a));
  double n = s.rt.ToNumber(Pop(s.a));
  std::vector<Value> args = PopArgs(s.a, n);
  return Construct(s, GetVariable(s.a, name), std::move(args), &name);
}

Flow OpNewMethod(Step& s) {
  Value nameV = Pop(s.a);
  Value obj = Pop(s.a);
  double n = s.rt.ToNumber(Pop(s.a));
  std::vector<Value> args = PopArgs(s.a, n);
  std::string name = nameV.IsUndefined() ? std::string() : s.rt.ToString(nameV);
  Value ctor = name.empty() ? obj : s.rt.GetValue(obj, name);
  return Construct(s, ctor, std::move(args), nullptr);
}

Flow OpImplementsOp(Step& s) {
  Value ctor = Pop(s.a);
  double n = s.rt.ToNumber(Pop(s.a));
  std::vector<Value> ifaces = PopArgs(s.a, n);
  if (Object* c = ctor.AsObject()) {
    Value proto = s.rt.Get(c, "prototype");
    if (Object* p = proto.AsObject()) {
      Object* list = s.rt.NewArray(ifaces);
      p->DefineOwn("__interfaces__", Value(list), kDontEnum | kDontDelete);
    }
  }
  return Flow::Normal;
}

Flow OpExtends(Step& s) {
  Value super = Pop(s.a);
  Value sub = Pop(s.a);
  Object* sup = super.AsObject();
  Object* sb = sub.AsObject();
  if (sup && sb) {
    Value superProto = s.rt.Get(sup, "prototype");
    Object* proto = s.rt.NewObject(superProto.AsObject());
    proto->DefineOwn("__constructor__", super, kDontEnum);
    if (s.a.rules.ownConstructorProperty) proto->DefineOwn("constructor", super, kDontEnum);
    s.rt.Set(sb, "prototype", Value(proto));
  }
  return Flow::Normal;
}

}  // namespace vlm::avm1
