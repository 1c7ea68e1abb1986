#include "avm1/runtime.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <span>
#include <unordered_set>

#include "avm1/builtins_text.h"
#include "avm1/class_on_use.h"
#include "avm1/interpreter.h"
#include "display/clip_props.h"
#include "display/display_object.h"
#include "display/player.h"
#include "engine.h"

namespace vlm::avm1 {

namespace {

// "0".."4294967294" as an array index; -1 otherwise.
int64_t ArrayIndex(const std::string& s) {
  if (s.empty() || s.size() > 10) return -1;
  if (s.size() > 1 && s[0] == '0') return -1;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v < 4294967295LL ? v : -1;
}

struct DepthGuard {
  explicit DepthGuard(int& d) : d_(d) { ++d_; }
  ~DepthGuard() { --d_; }
  int& d_;
};

}  // namespace

Runtime::Runtime(int swfVersion, engine::HostServices& host, display::Player* player)
    : rules_(swfVersion), heap_(rules_.caseSensitiveNames), host_(host), player_(player) {
  InitBuiltins();
  ResetBudget();
}

Runtime::~Runtime() = default;

void Runtime::InitBuiltins() {
  // The two root prototypes first: everything else hangs off them.
  objectProto = heap_.Make<Object>(nullptr);
  functionProto = heap_.Make<Object>(objectProto);
  // The global object has no prototype: it answers only for its own names.
  global = heap_.Make<Object>(nullptr);
  InstallObjectBuiltins(*this);
  InstallFunctionBuiltins(*this);
  InstallArrayBuiltins(*this);
  InstallStringBuiltins(*this);
  InstallNumberBuiltins(*this);
  InstallMathBuiltins(*this);
  InstallGlobalFunctions(*this);
  InstallDateBuiltins(*this);
  InstallErrorBuiltins(*this);
  InstallInputBuiltins(*this);
  InstallStageBuiltins(*this);
  InstallMovieClipBuiltins(*this);
  InstallGeomBuiltins(*this);
  InstallBitmapDataBuiltins(*this);
  InstallLoadingBuiltins(*this);
  // Sound, like XML and ContextMenu (whose places are among the global
  // functions), is made when a script first uses its name.
  Methods(global, {{"Sound", ClassOnUse, kSoundClass}});
  InstallFileReferenceBuiltins(*this);
  InstallExternalInterfaceBuiltins(*this);
  InstallAsNativeTable(*this);
  InstallTextBuiltins(*this);
}

// ---------------------------------------------------------------------------
// Creating objects.

Object* Runtime::NewObject() { return heap_.Make<Object>(objectProto); }

Object* Runtime::NewObject(Object* proto) { return heap_.Make<Object>(proto); }

Object* Runtime::NewArray() { return heap_.Make<Object>(arrayProto, Object::Kind::Array); }

Object* Runtime::NewArray(const std::vector<Value>& items) {
  Object* a = NewArray();
  for (size_t i = 0; i < items.size(); ++i) a->DefineOwn(std::to_string(i), items[i]);
  a->length = static_cast<int>(items.size());
  return a;
}

FunctionObject* Runtime::NewNative(NativeFn fn, const std::string& name, int magic) {
  auto* f = heap_.Make<FunctionObject>(functionProto);
  f->native = fn;
  f->magic = magic;
  f->nativeName = name;
  return f;
}

FunctionObject* Runtime::Method(Object* target, const std::string& name, NativeFn fn, int magic, uint32_t flags) {
  FunctionObject* f = NewNative(fn, name, magic);
  target->DefineOwn(name, Value(static_cast<Object*>(f)), flags);
  return f;
}

namespace {

Value NotImplementedMethod(Runtime& rt, CallArgs& c) {
  rt.NotImplemented(c.callee->nativeName);
  return Value();
}

}  // namespace

void Runtime::Methods(Object* target, std::initializer_list<MethodSpec> methods, const std::string& owner) {
  target->DeferMethods(*this, methods.begin(), methods.size(), owner);
}

void Runtime::MakeMethods(Object* target, const MethodSpec* methods, size_t count, const std::string& owner) {
  for (const MethodSpec& m : std::span(methods, count)) {
    if (m.fn == ClassOnUse) {
      MakeClassOnUse(*this, m.name, m.magic);
    } else if (m.fn) {
      Method(target, m.name, m.fn, m.magic);
    } else {
      FunctionObject* f = Method(target, m.name, NotImplementedMethod, m.magic);
      if (!owner.empty()) f->nativeName = owner + "." + m.name;
    }
  }
}

FunctionObject* Runtime::NewClass(const std::string& name, NativeFn ctor, Object* proto) {
  FunctionObject* f = NewNative(ctor, name);
  f->DefineOwn("prototype", Value(proto), kDontEnum | kDontDelete);
  proto->DefineOwn("constructor", Value(static_cast<Object*>(f)), kDontEnum | kDontDelete);
  if (!name.empty()) global->DefineOwn(name, Value(static_cast<Object*>(f)), kDontEnum);
  return f;
}

Object* Runtime::NewError(const std::string& message) {
  Object* e = heap_.Make<Object>(errorProto, Object::Kind::Error);
  e->DefineOwn("message", Value(message));
  return e;
}

// ---------------------------------------------------------------------------
// Properties.

Value Runtime::GetDisplayOrChild(Object* o, const std::string& name, bool& found) {
  found = true;
  auto* d = static_cast<display::DisplayObject*>(o);
  int idx = display::PropertyIndex(name);
  if (idx >= 0) return display::GetDisplayProperty(*this, d, idx);
  Value v;
  if (o->kind() == Object::Kind::Text && GetTextFieldProperty(*this, static_cast<display::TextObject*>(o), name, v))
    return v;
  if (display::GetSpecialProperty(*this, d, name, v)) return v;
  if (auto* mc = d->AsClip()) {
    // A shape or static text scripts cannot address stands for its clip.
    if (auto* child = mc->ChildByName(name, heap_.caseSensitive()))
      return Value(child->kind() == Object::Kind::Other ? static_cast<Object*>(mc) : static_cast<Object*>(child));
  }
  found = false;
  return Value();
}

// A getter or setter that uses its own property calls itself again only up
// to the version's depth; beyond it the name reads and writes a plain value.
// An assignment through the setter leaves the assigned value there.
Value Runtime::ReadProperty(Object* holder, Property* p, const std::string& name, const Value& thisv) {
  if (!p->getter || p->depth >= rules_.accessorDepth) return p->value;
  ++p->depth;
  Value getter(static_cast<Object*>(p->getter));
  auto done = [&] {
    if (Property* again = holder->FindOwn(name); again && again->depth) --again->depth;
  };
  try {
    Value r = Call(getter, thisv, {});
    done();
    return r;
  } catch (...) {
    done();
    throw;
  }
}

void Runtime::WriteAccessor(Object* holder, Property* p, const std::string& name, const Value& thisv,
                            const Value& v) {
  if (p->depth >= rules_.accessorDepth) {
    p->value = v;
    return;
  }
  if (!p->setter) return;
  ++p->depth;
  Value setter(static_cast<Object*>(p->setter));
  auto done = [&] {
    Property* again = holder->FindOwn(name);
    if (again && again->depth) --again->depth;
    return again;
  };
  try {
    Call(setter, thisv, {v});
  } catch (...) {
    done();
    throw;
  }
  if (Property* again = done(); again && again->getter) again->value = v;
}

bool Runtime::TryGet(Object* o, const std::string& name, Value& out) {
  if (!o) return false;
  switch (o->kind()) {
    case Object::Kind::Array:
      if (name == "length") {
        out = Value(static_cast<double>(o->length));
        return true;
      }
      break;
    case Object::Kind::Super: {
      auto* s = static_cast<SuperObject*>(o);
      Object* start = s->holder ? s->holder->Proto() : nullptr;
      int depth = 0;
      for (Object* cur = start; cur && depth < 256; cur = cur->Proto(), ++depth) {
        if (Property* p = Visible(cur->FindOwn(name))) {
          out = ReadProperty(cur, p, name, s->thisv);
          return true;
        }
      }
      return false;
    }
    default:
      break;
  }
  if (Property* p = Visible(o->FindOwn(name))) {
    out = ReadProperty(o, p, name, Value(o));
    return true;
  }
  if (o->IsDisplayObject()) {
    bool found = false;
    Value v = GetDisplayOrChild(o, name, found);
    if (found) {
      out = std::move(v);
      return true;
    }
  }
  int guard = 0;
  Object* cur = o->Proto();
  for (; cur && guard < 256; cur = cur->Proto(), ++guard) {
    if (Property* p = Visible(cur->FindOwn(name))) {
      out = ReadProperty(cur, p, name, Value(o));
      return true;
    }
  }
  // A prototype chain that goes on (a cycle) ends the running action list.
  if (cur && current) throw ScriptAbort{"the prototype chain of an object is too long (a cycle?); the actions stop"};
  return false;
}

Value Runtime::Get(Object* o, const std::string& name) {
  Value out;
  if (!o || TryGet(o, name, out)) return out;
  if (o->kind() == Object::Kind::Super) return Value();
  // __resolve answers for properties that exist nowhere: the first plain
  // function value named __resolve along the chain (accessors do not count).
  // A primitive or clip value does not stop the search; another object does.
  if (name != "__resolve") {
    int guard = 0;
    for (Object* cur = o; cur && guard < 256; cur = cur->Proto(), ++guard) {
      Property* p = cur->FindOwn("__resolve");
      if (!p || p->getter) continue;
      Object* r = p->value.AsObject();
      if (!r || r->IsDisplayObject()) continue;
      if (r->IsFunction()) return Call(p->value, Value(o), {Value(name)});
      break;
    }
  }
  return Value();
}

Object* Runtime::Live(Object* o) {
  if (!o || !o->IsDisplayObject() || !player_) return o;
  auto* d = static_cast<display::DisplayObject*>(o);
  if (!d->removed) return o;
  if (display::DisplayObject* again = player_->Reresolve(d)) return again;
  return o;
}

Value Runtime::GetValue(const Value& v, const std::string& name) {
  switch (v.type()) {
    case Value::Type::Object: {
      // A reference to a clip that left the stage and was not placed again
      // finds nothing on it.
      Object* o = Live(v.AsObject());
      if (o && o->IsDisplayObject() && static_cast<display::DisplayObject*>(o)->removed) return Value();
      return Get(o, name);
    }
    case Value::Type::String:
      if (name == "length") return Value(static_cast<double>(ToUtf16(v.AsString()).size()));
      return Get(stringProto, name);
    case Value::Type::Number:
      return Get(numberProto, name);
    case Value::Type::Boolean:
      return Get(booleanProto, name);
    default:
      return Value();
  }
}

bool Runtime::Has(Object* o, const std::string& name) {
  if (!o) return false;
  if (o->kind() == Object::Kind::Array && name == "length") return true;
  if (Visible(o->FindOwn(name))) return true;
  if (o->IsDisplayObject()) {
    bool found = false;
    GetDisplayOrChild(o, name, found);
    if (found) return true;
  }
  int guard = 0;
  for (Object* cur = o->Proto(); cur && guard < 256; cur = cur->Proto(), ++guard)
    if (Visible(cur->FindOwn(name))) return true;
  return false;
}

Property* Runtime::FindInherited(Object* o, const std::string& name) {
  int guard = 0;
  for (Object* cur = o->Proto(); cur && guard < 256; cur = cur->Proto(), ++guard)
    if (Property* p = Visible(cur->FindOwn(name))) return p;
  return nullptr;
}

Object* Runtime::FindHolder(Object* o, const std::string& name) {
  int guard = 0;
  for (Object* cur = o; cur && guard < 256; cur = cur->Proto(), ++guard)
    if (cur->FindOwn(name)) return cur;
  return nullptr;
}

void Runtime::Set(Object* o, const std::string& name, const Value& v) {
  if (!o) return;
  if (o->IsDisplayObject()) {
    int idx = display::PropertyIndex(name);
    if (idx >= 0) {
      display::SetDisplayProperty(*this, static_cast<display::DisplayObject*>(o), idx, v);
      return;
    }
    if (o->kind() == Object::Kind::Text && SetTextFieldProperty(*this, static_cast<display::TextObject*>(o), name, v))
      return;
  }
  if (o->kind() == Object::Kind::Array && name == "length") {
    SetArrayLength(o, ToNumber(v));
    return;
  }
  if (o->kind() == Object::Kind::Super) {
    auto* s = static_cast<SuperObject*>(o);
    if (Object* t = s->thisv.AsObject()) Set(t, name, v);
    return;
  }
  Value value = v;
  Property* own = o->FindOwn(name);
  if (own && !Visible(own)) {
    // A property hidden from this version is replaced by the assignment.
    own->getter = own->setter = nullptr;
    own->flags = 0;
  }
  if (!o->watches.empty()) {
    const std::string key = o->Key(name);
    auto it = o->watches.find(key);
    // A watcher that assigns its own name runs again only up to the same
    // depth as accessors; beyond it the assignment is plain.
    if (it != o->watches.end() && it->second.depth < rules_.accessorDepth) {
      // The watcher sees the value the name had (inherited ones too) and
      // decides the value stored. If it throws, undefined is stored.
      // On an accessor property the watcher sees the plain value, and while
      // it runs the property counts as in use (its getter and setter are
      // not called up to the same depth).
      Value old;
      Property* wp = o->FindOwn(name);
      bool accessor = wp && wp->getter;
      if (accessor) {
        old = wp->value;
        ++wp->depth;
      } else if (Property* inherited = wp ? nullptr : FindInherited(o, name); inherited && inherited->getter) {
        old = inherited->value;
      } else {
        old = Get(o, name);
      }
      Object::Watch w = it->second;
      ++it->second.depth;
      auto done = [&] {
        auto again = o->watches.find(key);
        if (again != o->watches.end() && again->second.depth) --again->second.depth;
        if (!accessor) return;
        if (Property* p = o->FindOwn(name); p && p->depth) --p->depth;
      };
      try {
        value = Call(w.callback, Value(o), {Value(name), old, value, w.userData});
      } catch (const ScriptThrow&) {
        done();
        if (Property* p = o->FindOwn(name); p && !p->getter && !(p->flags & kReadOnly)) p->value = Value();
        else if (!o->FindOwn(name)) o->DefineOwn(name, Value());
        throw;
      } catch (...) {
        done();
        throw;
      }
      done();
      own = o->FindOwn(name);
    }
  }
  if (!own) {
    // An accessor further up the chain handles the assignment.
    int guard = 0;
    for (Object* cur = o->Proto(); cur && guard < 256; cur = cur->Proto(), ++guard) {
      Property* p = Visible(cur->FindOwn(name));
      if (!p) continue;
      if (p->getter) {
        WriteAccessor(cur, p, name, Value(o), value);
        return;
      }
      break;
    }
  }
  if (own) {
    if (own->flags & kReadOnly) return;
    if (own->getter) {
      WriteAccessor(o, own, name, Value(o), value);
      return;
    }
    own->value = value;
    if (o->Key(name) == "__proto__") o->ProtoAssigned(value);
  } else {
    o->DefineOwn(name, value);
  }
  if (o->kind() == Object::Kind::Array) {
    int64_t idx = ArrayIndex(name);
    if (idx >= 0 && idx >= o->length) o->length = static_cast<int>(std::min<int64_t>(idx + 1, INT32_MAX));
  }
}

void Runtime::SetValue(const Value& target, const std::string& name, const Value& v) {
  if (Object* o = target.AsObject()) Set(Live(o), name, v);
  // Assignments to primitives are lost.
}

bool Runtime::Delete(Object* o, const std::string& name) {
  if (!o) return false;
  bool r = o->DeleteOwn(name);
  return r;
}

std::vector<std::string> Runtime::EnumerableNames(Object* o) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  int guard = 0;
  for (Object* cur = o; cur && guard < 256; cur = cur->Proto(), ++guard) {
    // A clip's children come out after its own properties (the list is
    // enumerated from its end).
    if (cur->IsDisplayObject()) {
      if (auto* mc = static_cast<display::DisplayObject*>(cur)->AsClip()) {
        for (auto& [depth, child] : mc->children) {
          if (child->name.empty()) continue;
          if (cur->FindOwn(child->name)) continue;
          if (!seen.insert(cur->Key(child->name)).second) continue;
          names.push_back(child->name);
        }
      }
    }
    cur->ForEachOwn([&](Property& p) {
      std::string key = cur->Key(p.name);
      if (!seen.insert(key).second) return;
      if (p.flags & kDontEnum) return;
      names.push_back(p.name);
    });
  }
  return names;
}

bool Runtime::InstanceOf(Object* o, Object* ctor) {
  Value protoV = Get(ctor, "prototype");
  Object* proto = protoV.AsObject();
  if (!proto) return false;
  int guard = 0;
  for (Object* cur = o->Proto(); cur && guard < 256; cur = cur->Proto(), ++guard) {
    if (cur == proto) return true;
    if (Property* p = cur->FindOwn("__interfaces__")) {
      if (Object* list = p->value.AsObject()) {
        for (int i = 0; i < list->length; ++i) {
          Value iface = Get(list, std::to_string(i));
          if (iface.AsObject() == ctor) return true;
          if (Object* io = iface.AsObject()) {
            Object* ip = Get(io, "prototype").AsObject();
            if (ip && ip == proto) return true;
          }
        }
      }
    }
  }
  return false;
}

double Runtime::ArrayLength(Object* o) {
  if (!o) return 0;
  if (o->kind() == Object::Kind::Array) return o->length;
  double n = ToNumber(Get(o, "length"));
  return std::isnan(n) ? 0 : n;
}

void Runtime::SetArrayLength(Object* o, double len) {
  if (std::isnan(len) || len < 0) len = 0;
  int newLen = len >= 2147483647.0 ? 2147483647 : static_cast<int>(len);
  if (newLen < o->length) {
    std::vector<std::string> drop;
    o->ForEachOwn([&](Property& p) {
      int64_t idx = ArrayIndex(p.name);
      if (idx >= newLen) drop.push_back(p.name);
    });
    for (auto& n : drop) o->DeleteOwn(n);
  }
  o->length = newLen;
}

// ---------------------------------------------------------------------------
// Calls.

Value Runtime::Call(const Value& fnv, const Value& thisv, std::vector<Value> args, Object* superHolder,
                    bool superCall) {
  Object* fo = fnv.AsObject();
  if (!fo || !fo->IsFunction()) return Value();
  auto* f = static_cast<FunctionObject*>(fo);
  if (callDepth >= budget.maxCallDepth)
    RecursionOverflow();
  DepthGuard guard(callDepth);
  if (f->native) {
    CallArgs call;
    call.thisv = thisv;
    call.args = std::move(args);
    call.callee = f;
    call.construct = superCall && thisv.IsObject();
    return f->native(*this, call);
  }
  if (!f->code) return Value();
  return CallScriptFunction(*this, f, thisv, args, superHolder);
}

Value Runtime::CallMethod(const Value& obj, const std::string& name, std::vector<Value> args) {
  Value fn = GetValue(obj, name);
  Object* holder = obj.AsObject() ? FindHolder(obj.AsObject(), name) : nullptr;
  return Call(fn, obj, std::move(args), holder);
}

Value Runtime::Construct(const Value& ctorv, std::vector<Value> args) {
  Object* co = ctorv.AsObject();
  if (!co || !co->IsFunction()) return Value();
  auto* f = static_cast<FunctionObject*>(co);
  Value protoV = Get(f, "prototype");
  Object* obj = heap_.Make<Object>(protoV.AsObject());
  obj->DefineOwn("__constructor__", ctorv, kDontEnum);
  if (rules_.ownConstructorProperty) obj->DefineOwn("constructor", ctorv, kDontEnum);
  if (callDepth >= budget.maxCallDepth)
    RecursionOverflow();
  DepthGuard guard(callDepth);
  if (f->native) {
    CallArgs call;
    call.thisv = Value(obj);
    call.args = std::move(args);
    call.construct = true;
    call.callee = f;
    Value r = f->native(*this, call);
    if (r.IsObject()) return r;
    // A constructor that refuses its arguments clears `this`: new gives undefined.
    if (!call.thisv.AsObject()) return Value();
    return Value(obj);
  }
  if (!f->code) return Value(obj);
  CallScriptFunction(*this, f, Value(obj), args, protoV.AsObject());
  return Value(obj);
}

// ---------------------------------------------------------------------------
// Running code.

// Like the original, deep recursion ends ActionScript for the whole movie.
void Runtime::RecursionOverflow() {
  halted_ = true;
  throw ScriptAbort{std::to_string(budget.maxCallDepth) +
                    " levels of recursion were exceeded in one action list; actions are disabled for the rest of "
                    "the movie"};
}

void Runtime::ResetBudget() {
  actionsLeft_ = budget.actionsPerFrame ? budget.actionsPerFrame : UINT64_MAX;
  frameStartMs_ = lastStopPollMs_ = host_.ScriptClockMs();
}

namespace {
std::string Megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }
}  // namespace

// Past the time or memory budget, or asked by the host to stop, the running
// action list ends and so does the rest of the frame's code (as with the
// action budget); the next frame starts afresh. Past the time limit the host
// may let the scripts go on for another full period instead.
void Runtime::CheckLimits() {
  textAtCheck_ = Value::TextBytes();
  if (OverMemoryBudget()) {
    actionsLeft_ = 0;
    memoryHit_ = true;
    throw ScriptAbort{"a script used more than the memory budget (" + Megabytes(budget.memoryBytes) +
                      ") and was stopped"};
  }
  double now = host_.ScriptClockMs();
  // A runtime made without a player (no movie to take the time from) keeps
  // the default.
  const double timeoutMs =
      budget.timeoutMs > 0 ? budget.timeoutMs : engine::limits::kDefaultScriptTimeoutSeconds * 1000.0;
  if (now - frameStartMs_ > timeoutMs) {
    if (!host_.ContinueSlowScript()) {
      actionsLeft_ = 0;
      throw ScriptAbort{"a script ran too long (more than " +
                        NumberToString(timeoutMs / 1000) + " seconds in one frame) and was stopped"};
    }
    // The time spent asking does not count against the new period.
    now = frameStartMs_ = lastStopPollMs_ = host_.ScriptClockMs();
  }
  if (now - lastStopPollMs_ >= kStopPollMs) {
    lastStopPollMs_ = now;
    if (host_.ShouldStop()) {
      actionsLeft_ = 0;
      throw ScriptAbort{"a running script was stopped by the player"};
    }
  }
}

void Runtime::Halt(const std::string& reason) {
  if (halted_) return;
  halted_ = true;
  host_.ScriptsStopped(reason);
}

void Runtime::StopForMemory() {
  Halt("the movie holds too much memory to go on (its budget is " + Megabytes(budget.memoryBytes) +
       "); its scripts are stopped for the rest of the movie");
}

void Runtime::RunTopLevel(const swf::ActionCode& code, display::DisplayObject* clip, const std::string& what) {
  if (actionsLeft_ == 0 || halted_) return;  // this frame's budget is spent, or scripts are off
  try {
    RunActionList(*this, code, clip);
  } catch (const ScriptThrow& t) {
    Warn("uncaught exception in " + what + ": " + (t.value.IsUndefined() ? "undefined" : ToString(t.value)));
  } catch (const ScriptAbort& a) {
    Warn(a.reason);
  } catch (const std::bad_alloc&) {
    // The machine ran out before the budget did.
    StopForMemory();
  }
}

void Runtime::CallHandler(const Value& fn, const Value& thisv, std::vector<Value> args, const std::string& what) {
  if (actionsLeft_ == 0 || halted_) return;
  try {
    Call(fn, thisv, std::move(args));
  } catch (const ScriptThrow& t) {
    Warn("uncaught exception in " + what + ": " + (t.value.IsUndefined() ? "undefined" : ToString(t.value)));
  } catch (const ScriptAbort& a) {
    Warn(a.reason);
  } catch (const std::bad_alloc&) {
    // The machine ran out before the budget did.
    StopForMemory();
  }
}

// An interval whose period is shorter than the time that passed runs several
// times, in due order, up to a limit per call; periods under 10 ms count as
// 10 ms.
void Runtime::RunIntervals(double nowMs) {
  constexpr int kMaxRunsPerInterval = 20;
  constexpr double kMinPeriodMs = 10;
  std::map<int, int> runs;
  for (;;) {
    // The earliest due interval (handlers may add or clear intervals).
    auto due = intervals.end();
    for (auto it = intervals.begin(); it != intervals.end(); ++it) {
      if (it->nextMs > nowMs || runs[it->id] >= kMaxRunsPerInterval) continue;
      if (due == intervals.end() || it->nextMs < due->nextMs) due = it;
    }
    if (due == intervals.end()) break;
    Interval iv = *due;
    ++runs[iv.id];
    if (iv.once) {
      intervals.erase(due);
    } else {
      due->nextMs += std::max(iv.periodMs, kMinPeriodMs);
    }
    if (iv.method.empty()) {
      CallHandler(iv.function, Value(), iv.args, "an interval");
    } else {
      Value fn = GetValue(iv.object, iv.method);
      CallHandler(fn, iv.object, iv.args, "an interval");
    }
  }
  // Intervals that fell far behind start again from now.
  for (auto& iv : intervals)
    if (iv.nextMs <= nowMs) iv.nextMs = nowMs + std::max(iv.periodMs, kMinPeriodMs);
}

// ---------------------------------------------------------------------------
// Diagnostics and roots.

void Runtime::Warn(const std::string& text) {
  if (warned_.size() > 1000) return;
  if (warned_.insert(text).second) host_.Warning(text);
}

void Runtime::NotImplemented(const std::string& name) { Warn(name + " is not implemented yet"); }

void Runtime::Trace(const std::string& line) { host_.Trace(line); }

std::vector<Object*> Runtime::ExtraRoots() {
  std::vector<Object*> roots = {global,        objectProto,  functionProto, arrayProto,     stringProto,
                                numberProto,   booleanProto, dateProto,     errorProto,     movieClipProto,
                                buttonProto,   textFieldProto, objectCtor,  functionCtor,   arrayCtor,
                                movieClipCtor, keyObject,    mouseObject,   stageObject};
  auto add = [&](const Value& v) {
    if (Object* o = v.AsObject()) roots.push_back(o);
  };
  for (auto& v : pinned) add(v);
  for (auto& iv : intervals) {
    add(iv.object);
    add(iv.function);
    for (auto& a : iv.args) add(a);
  }
  for (auto& [k, v] : registeredClasses) add(v);
  if (loads) roots.push_back(loads);
  return roots;
}

}  // namespace vlm::avm1
