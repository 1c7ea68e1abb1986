// The action interpreter: one dispatch function over the opcode table.
#include "avm1/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "display/clip_props.h"
#include "display/display_object.h"
#include "display/player.h"
#include "engine.h"
#include "swf/stream.h"
#include "swf/text.h"

namespace vlm::avm1 {

// ---------------------------------------------------------------------------
// The opcode table.

namespace {

const OpcodeInfo kOpcodes[] = {
    {0x00, "End", 1},
    {0x04, "NextFrame", 1},
    {0x05, "PreviousFrame", 1},
    {0x06, "Play", 1},
    {0x07, "Stop", 1},
    {0x08, "ToggleQuality", 1},
    {0x09, "StopSounds", 2},
    {0x0A, "Add", 4},
    {0x0B, "Subtract", 4},
    {0x0C, "Multiply", 4},
    {0x0D, "Divide", 4},
    {0x0E, "Equals", 4},
    {0x0F, "Less", 4},
    {0x10, "And", 4},
    {0x11, "Or", 4},
    {0x12, "Not", 4},
    {0x13, "StringEquals", 4},
    {0x14, "StringLength", 4},
    {0x15, "StringExtract", 4},
    {0x17, "Pop", 4},
    {0x18, "ToInteger", 4},
    {0x1C, "GetVariable", 4},
    {0x1D, "SetVariable", 4},
    {0x20, "SetTarget2", 4},
    {0x21, "StringAdd", 4},
    {0x22, "GetProperty", 4},
    {0x23, "SetProperty", 4},
    {0x24, "CloneSprite", 4},
    {0x25, "RemoveSprite", 4},
    {0x26, "Trace", 4},
    {0x27, "StartDrag", 4},
    {0x28, "EndDrag", 4},
    {0x29, "StringLess", 4},
    {0x2A, "Throw", 7},
    {0x2B, "CastOp", 7},
    {0x2C, "ImplementsOp", 7},
    {0x30, "RandomNumber", 4},
    {0x31, "MBStringLength", 4},
    {0x32, "CharToAscii", 4},
    {0x33, "AsciiToChar", 4},
    {0x34, "GetTime", 4},
    {0x35, "MBStringExtract", 4},
    {0x36, "MBCharToAscii", 4},
    {0x37, "MBAsciiToChar", 4},
    {0x3A, "Delete", 5},
    {0x3B, "Delete2", 5},
    {0x3C, "DefineLocal", 5},
    {0x3D, "CallFunction", 5},
    {0x3E, "Return", 5},
    {0x3F, "Modulo", 5},
    {0x40, "NewObject", 5},
    {0x41, "DefineLocal2", 5},
    {0x42, "InitArray", 5},
    {0x43, "InitObject", 5},
    {0x44, "TypeOf", 5},
    {0x45, "TargetPath", 5},
    {0x46, "Enumerate", 5},
    {0x47, "Add2", 5},
    {0x48, "Less2", 5},
    {0x49, "Equals2", 5},
    {0x4A, "ToNumber", 5},
    {0x4B, "ToString", 5},
    {0x4C, "PushDuplicate", 5},
    {0x4D, "StackSwap", 5},
    {0x4E, "GetMember", 5},
    {0x4F, "SetMember", 5},
    {0x50, "Increment", 5},
    {0x51, "Decrement", 5},
    {0x52, "CallMethod", 5},
    {0x53, "NewMethod", 5},
    {0x54, "InstanceOf", 6},
    {0x55, "Enumerate2", 6},
    {0x60, "BitAnd", 5},
    {0x61, "BitOr", 5},
    {0x62, "BitXor", 5},
    {0x63, "BitLShift", 5},
    {0x64, "BitRShift", 5},
    {0x65, "BitURShift", 5},
    {0x66, "StrictEquals", 6},
    {0x67, "Greater", 6},
    {0x68, "StringGreater", 6},
    {0x69, "Extends", 7},
    {0x81, "GotoFrame", 1},
    {0x83, "GetURL", 1},
    {0x87, "StoreRegister", 5},
    {0x88, "ConstantPool", 5},
    {0x8A, "WaitForFrame", 1},
    {0x8B, "SetTarget", 1},
    {0x8C, "GoToLabel", 3},
    {0x8D, "WaitForFrame2", 4},
    {0x8E, "DefineFunction2", 7},
    {0x8F, "Try", 7},
    {0x94, "With", 5},
    {0x96, "Push", 4},
    {0x99, "Jump", 4},
    {0x9A, "GetURL2", 4},
    {0x9B, "DefineFunction", 5},
    {0x9D, "If", 4},
    {0x9E, "Call", 4},
    {0x9F, "GotoFrame2", 4},
};

struct OpcodeIndex {
  const OpcodeInfo* byCode[256] = {};
  OpcodeIndex() {
    for (const auto& op : kOpcodes) byCode[op.code] = &op;
  }
};

const OpcodeIndex& Index() {
  static const OpcodeIndex index;
  return index;
}

}  // namespace

const OpcodeInfo* FindOpcode(uint8_t code) { return Index().byCode[code]; }

// ---------------------------------------------------------------------------
// Activations.

struct Activation {
  explicit Activation(Runtime& r) : rt(r) {}
  Runtime& rt;
  std::shared_ptr<const std::string> bytesOwner;
  const uint8_t* bytes = nullptr;
  int version = 0;
  std::vector<Object*> scope;  // outermost first
  int timelineScope = -1;      // index of the timeline clip in scope (SetTarget replaces it)
  Object* locals = nullptr;    // function activations
  bool isFunction = false;
  bool isFunction2 = false;
  Value thisv;
  display::DisplayObject* target = nullptr;
  display::DisplayObject* baseClip = nullptr;
  std::shared_ptr<const ConstantPool> pool;
  Value ownRegs[4];
  Value* globalRegs = ownRegs;
  std::vector<Value> localRegs;
  std::vector<Value> stack;
  Object* superHolder = nullptr;
  FunctionObject* callee = nullptr;
  Value returnValue;
  bool returned = false;
  // "arguments" and "super" of a function are made when a script first asks
  // for them, as most functions never do.
  bool lazyArguments = false;
  bool lazySuper = false;
  std::vector<Value> args;
  Activation* caller = nullptr;
};

namespace {

using display::DisplayObject;
using display::MovieClip;

enum class Flow { Normal, Return, Jump };

struct ActivationScope {
  ActivationScope(Runtime& rt, Activation* a) : rt_(rt), prev_(rt.current) { rt.current = a; }
  ~ActivationScope() { rt_.current = prev_; }
  Runtime& rt_;
  Activation* prev_;
};

bool NameIs(const Activation& a, const std::string& name, const char* what) {
  if (a.version >= 7) return name == what;
  size_t n = std::strlen(what);
  if (name.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != what[i]) return false;
  return true;
}

Object* MakeArguments(Runtime& rt, const std::vector<Value>& args, FunctionObject* callee, Activation* caller);
Value MakeSuper(Runtime& rt, const Value& thisv, Object* superHolder);

// Creates a function's lazy "arguments" / "super" local before `name` is
// looked up or assigned.
void Materialize(Activation& a, const std::string& name) {
  if (a.lazyArguments && NameIs(a, name, "arguments")) {
    a.lazyArguments = false;
    a.locals->DefineOwn("arguments", Value(MakeArguments(a.rt, a.args, a.callee, a.caller)));
  } else if (a.lazySuper && NameIs(a, name, "super")) {
    a.lazySuper = false;
    a.locals->DefineOwn("super", MakeSuper(a.rt, a.thisv, a.superHolder));
  }
}

Value Pop(Activation& a) {
  if (a.stack.empty()) return Value();
  Value v = std::move(a.stack.back());
  a.stack.pop_back();
  return v;
}

void PushV(Activation& a, Value v) { a.stack.push_back(std::move(v)); }

Value GetRegister(Activation& a, int r) {
  if (r < static_cast<int>(a.localRegs.size())) return a.localRegs[r];
  if (r < 4) return a.globalRegs[r];
  return Value();
}

void SetRegister(Activation& a, int r, const Value& v) {
  if (r < static_cast<int>(a.localRegs.size())) {
    a.localRegs[r] = v;
    return;
  }
  if (r < 4) a.globalRegs[r] = v;
}

std::string CodeString(const Activation& a, const std::string& raw) {
  return swf::MovieTextToUtf8(a.version, raw);
}

display::Player& PlayerOf(Runtime& rt) { return *rt.player(); }

// The clip a timeline action works on, or null when the target is gone.
MovieClip* TargetClip(Activation& a) {
  if (!a.target || a.target->removed) return nullptr;
  return a.target->AsClip();
}

// ---- Variables and paths.

Value LookupVariable(Activation& a, const std::string& name, bool* found = nullptr);

// Resolves one path segment from `cur`.
Object* PathStep(Activation& a, Object* cur, const std::string& seg, bool first) {
  Runtime& rt = a.rt;
  if (NameIs(a, seg, "_root")) {
    auto* base = static_cast<DisplayObject*>(a.baseClip ? a.baseClip : a.target);
    return base ? static_cast<Object*>(base->Root()) : PlayerOf(rt).root();
  }
  if (NameIs(a, seg, "_global")) return rt.global;
  if (NameIs(a, seg, "this")) {
    if (first) return a.thisv.AsObject() ? a.thisv.AsObject() : cur;
    return cur;
  }
  if (seg.size() > 6 && (NameIs(a, seg.substr(0, 6), "_level"))) {
    bool digits = std::all_of(seg.begin() + 6, seg.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return PlayerOf(rt).LevelClip(std::atoi(seg.c_str() + 6));
  }
  if (!cur) return nullptr;
  if (NameIs(a, seg, "_parent")) {
    if (cur->IsDisplayObject()) return static_cast<DisplayObject*>(cur)->parent;
    return rt.Get(cur, seg).AsObject();
  }
  if (cur->IsDisplayObject()) {
    auto* clip = static_cast<DisplayObject*>(cur)->AsClip();
    if (clip) {
      if (auto* child = clip->ChildByName(seg, rt.heap().caseSensitive())) return child;
    }
  }
  if (first) {
    bool found = false;
    Value v = LookupVariable(a, seg, &found);
    if (found) return v.AsObject();
    return nullptr;
  }
  return rt.Get(cur, seg).AsObject();
}

// Target paths of version 4 movies: "/" or "_levelN" ("_flashN") first,
// then clip names and ".." separated by slashes. After a leading _levelN, a
// ':' or '.' and what follows it up to the next slash are skipped; anywhere
// else they make the path invalid. "this" and "_root" are not known yet.
Object* ResolvePathV4(Activation& a, Object* start, const std::string& path) {
  const size_t n = path.size();
  DisplayObject* cur = start && start->IsDisplayObject() ? static_cast<DisplayObject*>(start) : nullptr;
  size_t i = 0;
  if (n == 0) return cur;
  if (path[0] == '/') {
    cur = cur ? static_cast<DisplayObject*>(cur->Root()) : PlayerOf(a.rt).root();
    i = 1;
  } else if (n > 6 && (path.compare(0, 6, "_level") == 0 || path.compare(0, 6, "_flash") == 0) &&
             path[6] >= '0' && path[6] <= '9') {
    size_t j = 6;
    while (j < n && path[j] >= '0' && path[j] <= '9') ++j;
    cur = PlayerOf(a.rt).LevelClip(std::atoi(path.c_str() + 6));
    if (!cur) return nullptr;
    if (j < n && (path[j] == ':' || path[j] == '.')) {
      // The original skips whatever follows up to the next slash.
      j = path.find('/', j);
      if (j == std::string::npos) return cur;
    }
    if (j == n) return cur;
    if (path[j] != '/') return nullptr;
    i = j + 1;
  }
  while (cur && i < n) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = n;
    std::string seg = path.substr(i, j - i);
    if (seg.empty()) return nullptr;
    if (seg == "..") {
      cur = cur->parent;
    } else {
      if (seg.find_first_of(":.") != std::string::npos) return nullptr;
      MovieClip* clip = cur->AsClip();
      cur = clip ? clip->ChildByName(seg, false) : nullptr;
    }
    i = j + 1;
  }
  return cur;
}

// Resolves a target path ("/a/b", "../c", "a.b", "_root.x") from `start`.
Object* ResolvePath(Activation& a, Object* start, const std::string& path) {
  if (a.version <= 4) return ResolvePathV4(a, start, path);
  Object* cur = start;
  size_t i = 0;
  const size_t n = path.size();
  if (n == 0) return cur;
  bool first = true;
  if (path[0] == '/') {
    auto* base = a.baseClip ? a.baseClip : a.target;
    cur = base ? static_cast<Object*>(base->Root()) : PlayerOf(a.rt).root();
    i = 1;
    first = false;
  }
  while (i < n) {
    if (path.compare(i, 2, "..") == 0 && (i + 2 == n || path[i + 2] == '/' || path[i + 2] == '.' ||
                                          path[i + 2] == ':')) {
      if (!cur || !cur->IsDisplayObject()) return nullptr;
      cur = static_cast<DisplayObject*>(cur)->parent;
      if (!cur) return nullptr;
      i += 2;
      if (i < n) ++i;
      first = false;
      continue;
    }
    size_t j = i;
    while (j < n && path[j] != '/' && path[j] != '.') ++j;
    if (j == i) return nullptr;  // an empty segment ("a//b")
    std::string seg = path.substr(i, j - i);
    cur = PathStep(a, cur, seg, first && cur == start);
    if (!cur) return nullptr;
    first = false;
    i = j < n ? j + 1 : j;
  }
  return cur;
}

bool HasPathChars(const std::string& name) {
  return name.find_first_of(":/.") != std::string::npos;
}

// Splits "path:var" / "path.var" at the last separator. False when the name
// is a plain variable name.
bool SplitVariablePath(const std::string& name, std::string& path, std::string& var) {
  size_t pos = name.rfind(':');
  if (pos == std::string::npos) pos = name.rfind('.');
  if (pos == std::string::npos) return false;
  path = name.substr(0, pos);
  var = name.substr(pos + 1);
  return true;
}

Value LookupVariable(Activation& a, const std::string& name, bool* found) {
  Runtime& rt = a.rt;
  if (found) *found = true;
  if (a.lazyArguments || a.lazySuper) Materialize(a, name);
  Value v;
  for (int i = static_cast<int>(a.scope.size()) - 1; i >= 0; --i) {
    Object* o = a.scope[i];
    if (o && rt.TryGet(o, name, v)) return v;
  }
  if (NameIs(a, name, "this")) {
    if (!a.isFunction2) return a.thisv;
  }
  if (NameIs(a, name, "_global") && a.version >= 6) return Value(rt.global);
  if (NameIs(a, name, "_root") || (name.size() > 6 && NameIs(a, name.substr(0, 6), "_level"))) {
    Object* o = PathStep(a, nullptr, name, true);
    if (o) return Value(o);
  }
  if (found) *found = false;
  return Value();
}

// Version 4 variables: "path:name" addresses a clip's variable, any other
// name is a plain variable (dots included); clips are never values.
Value GetVariableV4(Activation& a, const std::string& name) {
  Value v;
  size_t colon = name.rfind(':');
  if (colon != std::string::npos) {
    if (colon == 0) return Value();
    Object* o = ResolvePathV4(a, a.target, name.substr(0, colon));
    if (!o) return Value();
    v = a.rt.Get(o, name.substr(colon + 1));
  } else if (name.find('/') != std::string::npos) {
    return Value();
  } else {
    v = LookupVariable(a, name);
  }
  if (Object* o = v.AsObject(); o && o->IsDisplayObject()) return Value();
  return v;
}

Value GetVariable(Activation& a, const std::string& name) {
  if (a.version <= 4) return GetVariableV4(a, name);
  if (!HasPathChars(name)) return LookupVariable(a, name);
  std::string path, var;
  Object* start = a.target ? static_cast<Object*>(a.target) : nullptr;
  if (SplitVariablePath(name, path, var)) {
    // "a.b" where the whole thing names a plain variable wins first.
    Object* o = path.empty() && name[0] == '/' ? nullptr : ResolvePath(a, start, path);
    if (path.empty() && !name.empty() && name[0] != '/') o = start;
    if (!o) {
      bool found = false;
      Value v = LookupVariable(a, name, &found);
      return found ? v : Value();
    }
    return a.rt.Get(o, var);
  }
  // Only slashes: the path names a clip.
  Object* o = ResolvePath(a, start, name);
  if (o) return Value(o);
  bool found = false;
  Value v = LookupVariable(a, name, &found);
  return found ? v : Value();
}

void SetVariable(Activation& a, const std::string& name, const Value& v) {
  Runtime& rt = a.rt;
  if (a.version <= 4) {
    size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
      Object* o = colon == 0 ? nullptr : ResolvePathV4(a, a.target, name.substr(0, colon));
      if (o) rt.Set(o, name.substr(colon + 1), v);
      return;
    }
  } else if (HasPathChars(name)) {
    std::string path, var;
    Object* start = a.target;
    if (SplitVariablePath(name, path, var)) {
      Object* o = path.empty() ? start : ResolvePath(a, start, path);
      if (o) rt.Set(o, var, v);
      return;
    }
  }
  if (a.lazyArguments || a.lazySuper) Materialize(a, name);
  // Scope objects that already have the variable take it, except _global;
  // otherwise it goes to the current timeline.
  for (int i = static_cast<int>(a.scope.size()) - 1; i >= 1; --i) {
    Object* o = a.scope[i];
    if (!o) continue;
    if (rt.Has(o, name)) {
      rt.Set(o, name, v);
      return;
    }
  }
  Object* t = a.target;
  if (!t && a.timelineScope >= 0) t = a.scope[a.timelineScope];
  if (t) rt.Set(t, name, v);
}

void DefineLocal(Activation& a, const std::string& name, const Value& v) {
  if (a.lazyArguments || a.lazySuper) Materialize(a, name);
  if (a.locals) {
    a.locals->DefineOwn(name, v);
    return;
  }
  if (a.target) a.rt.Set(a.target, name, v);
}

// SetTarget / SetTarget2: a valid target changes the clip that timeline
// actions and variables address; an empty one restores the original; an
// invalid one makes the root the target (no target in version 4 movies).
void ChangeTarget(Activation& a, Object* clip) {
  auto* d = clip && clip->IsDisplayObject() ? static_cast<DisplayObject*>(clip) : nullptr;
  // Version 4 movies are left without a target; later ones address the root.
  if (!d && a.version > 4) d = PlayerOf(a.rt).root();
  a.target = d;
  if (a.timelineScope >= 0) a.scope[a.timelineScope] = d;
}

void SetTargetPath(Activation& a, const std::string& path) {
  if (path.empty()) {
    a.target = a.baseClip;
    if (a.timelineScope >= 0) a.scope[a.timelineScope] = a.baseClip;
    return;
  }
  Object* o = ResolvePath(a, a.baseClip, path);
  if (!o) a.rt.Warn("tellTarget: no clip at \"" + path + "\"; using the root");
  ChangeTarget(a, o);
}

// The clip a GetProperty/SetProperty/Clone target names.
DisplayObject* TargetFromValue(Activation& a, const Value& v) {
  if (Object* o = a.rt.Live(v.AsObject())) return o->IsDisplayObject() ? static_cast<DisplayObject*>(o) : nullptr;
  std::string s = a.rt.ToString(v);
  if (s.empty()) return a.target;
  Object* o = ResolvePath(a, a.target, s);
  return o && o->IsDisplayObject() ? static_cast<DisplayObject*>(o) : nullptr;
}

// ---- Frames named by value (GotoFrame2, Call, WaitForFrame2).

// A frame number (1-based in the movie's terms), a label, or "path:frame".
// Sets clip (the clip named by the path, or the target) and frame (0-based).
bool ResolveFrame(Activation& a, const Value& v, MovieClip*& clip, int& frame) {
  clip = TargetClip(a);
  if (v.IsNumber() || v.IsBool() || v.IsUndefined() || v.IsNull()) {
    double d = a.rt.ToNumber(v);
    if (std::isnan(d)) return false;
    // Frame numbers wrap as 32-bit integers (4294967299 is frame 3).
    frame = a.rt.ToInt32(Value(std::floor(d))) - 1;
    return clip != nullptr;
  }
  std::string s = a.rt.ToString(v);
  size_t colon = s.rfind(':');
  if (colon != std::string::npos) {
    Object* o = ResolvePath(a, a.target, s.substr(0, colon));
    clip = o && o->IsDisplayObject() ? static_cast<DisplayObject*>(o)->AsClip() : nullptr;
    s = s.substr(colon + 1);
  }
  if (!clip) return false;
  double n = StringToNumber(s, 5);
  if (!std::isnan(n)) {
    frame = static_cast<int>(std::floor(n)) - 1;
    return true;
  }
  if (!clip->timeline) return false;
  auto f = clip->timeline->FindLabel(s);
  if (!f) return false;
  frame = *f;
  return true;
}

// ---- Functions.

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
  fn->DefineOwn("prototype", Value(proto), kDontEnum);
  return fn;
}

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
  if (!holder) {
    Object* t = thisv.AsObject();
    holder = t ? t->Proto() : nullptr;
  }
  return Value(static_cast<Object*>(rt.heap().Make<SuperObject>(thisv, holder)));
}

Flow Exec(Activation& a, size_t pc, size_t end, size_t& jumpTo);

std::vector<Value> PopArgs(Activation& a, double countD) {
  std::vector<Value> args;
  if (std::isnan(countD) || countD < 0) countD = 0;
  size_t count = static_cast<size_t>(std::min<double>(countD, 1e6));
  count = std::min(count, a.stack.size() + 0);  // more than the stack holds reads undefined
  args.reserve(count);
  for (size_t i = 0; i < count; ++i) args.push_back(Pop(a));
  return args;
}

// ---- Arithmetic helpers.

// Concatenates when either side is a string after valueOf; otherwise adds
// numbers (an object whose valueOf gives an object counts as NaN).
// Text longer than this ends the script instead of exhausting memory.
constexpr size_t kMaxStringBytes = 64u << 20;

Value Concat(const std::string& x, const std::string& y) {
  if (x.size() + y.size() > kMaxStringBytes) throw ScriptAbort{"a script built a string of more than 64 MB"};
  return Value(x + y);
}

Value Add2(Runtime& rt, const Value& x, const Value& y) {
  Value b = rt.ToPrimitive(y);
  Value a = rt.ToPrimitive(x);
  if (a.IsString() || b.IsString()) return Concat(rt.ToString(a), rt.ToString(b));
  return Value(rt.ToNumber(a) + rt.ToNumber(b));
}

std::string Substr16(const std::string& s, int start, int count) {
  std::u16string u = ToUtf16(s);
  int len = static_cast<int>(u.size());
  if (start < 0) start = 0;
  if (start > len) return "";
  if (count < 0 || start + count > len) count = len - start;
  return ToUtf8(u.substr(start, count));
}

// Legacy (version 4) results are numbers 1 and 0; later versions use booleans.
Value LegacyBool(const Activation& a, bool b) {
  if (a.version < 5) return Value(b ? 1.0 : 0.0);
  return Value(b);
}

uint32_t RandomBelow(uint32_t n) {
  static std::mt19937 gen(12345);
  if (n == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen);
}

bool IsFsCommand(const std::string& url) {
  static const char kPrefix[] = "fscommand:";
  if (url.size() < 10) return false;
  for (size_t i = 0; i < 10; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return false;
  return true;
}

// getURL: "FSCommand:" (any case) goes to the host; an empty URL with a
// target unloads that clip; anything else would need a browser.
void DoGetURL(Activation& a, const std::string& url, const std::string& target) {
  Runtime& rt = a.rt;
  if (IsFsCommand(url)) {
    rt.host().FSCommand(url.substr(10), target);
    return;
  }
  // unloadMovie(target) and loadMovie("", target) arrive as an empty URL.
  if (url.empty()) {
    Object* o = ResolvePath(a, a.target, target);
    if (o && o->IsDisplayObject()) {
      auto* d = static_cast<DisplayObject*>(o);
      if (auto* mc = d->AsClip()) {
        if (mc->IsRoot()) {
          rt.Warn("unloading the main movie is not supported");
        } else {
          PlayerOf(rt).Remove(mc);
        }
      }
    }
    return;
  }
  rt.Warn("getURL(\"" + url + "\", \"" + target + "\") is not supported (no network or browser)");
}

void RemoveSprite(Activation& a, DisplayObject* d) {
  if (!d || d->removed) return;
  // Only script-created (duplicated/attached) clips can be removed by script.
  if (d->depth < 0 || d->IsRoot()) return;
  PlayerOf(a.rt).Remove(d);
}

// ---- The dispatch function.

Flow Exec(Activation& a, size_t pc, size_t end, size_t& jumpTo) {
  Runtime& rt = a.rt;
  const uint8_t* code = a.bytes;
  const size_t blockBegin = pc;
  while (pc < end) {
    if (!rt.ChargeAction())
      throw ScriptAbort{"a script ran too long (more than " + std::to_string(rt.budget.actionsPerFrame) +
                        " actions in one frame) and was stopped"};
    const uint8_t op = code[pc];
    size_t dataPos = pc + 1;
    size_t len = 0;
    if (op >= 0x80) {
      if (pc + 3 > end) break;
      len = code[pc + 1] | (code[pc + 2] << 8);
      dataPos = pc + 3;
      if (dataPos + len > end) {
        rt.Warn("an action runs past the end of its code block");
        break;
      }
    }
    size_t next = dataPos + len;
    swf::Stream d(code + dataPos, len);
    if (op == 0) return Flow::Normal;
    const OpcodeInfo* info = FindOpcode(op);
    if (!info) {
      rt.Warn("unknown action 0x" + [&] {
        char b[8];
        std::snprintf(b, sizeof b, "%02X", op);
        return std::string(b);
      }() + " skipped");
      pc = next;
      continue;
    }
    try {
      switch (op) {
        // --- Timeline control.
        case 0x04:  // NextFrame
          if (auto* c = TargetClip(a)) PlayerOf(rt).NextFrame(c);
          break;
        case 0x05:  // PreviousFrame
          if (auto* c = TargetClip(a)) PlayerOf(rt).PrevFrame(c);
          break;
        case 0x06:  // Play
          if (auto* c = TargetClip(a)) c->playing = true;
          break;
        case 0x07:  // Stop
          if (auto* c = TargetClip(a)) c->playing = false;
          break;
        case 0x08:  // ToggleQuality
        case 0x09:  // StopSounds
          break;
        case 0x81: {  // GotoFrame
          int f = d.U16();
          if (auto* c = TargetClip(a)) PlayerOf(rt).Goto(c, f, false);
          break;
        }
        case 0x8C: {  // GoToLabel
          std::string label = CodeString(a, d.CString());
          if (auto* c = TargetClip(a)) {
            if (c->timeline) {
              if (auto f = c->timeline->FindLabel(label)) PlayerOf(rt).Goto(c, *f, false);
              else rt.Warn("gotoAndStop: no frame labelled \"" + label + "\"");
            }
          }
          break;
        }
        case 0x9F: {  // GotoFrame2
          uint8_t flags = d.U8();
          int bias = (flags & 2) ? d.U16() : 0;
          Value fv = Pop(a);
          MovieClip* c = nullptr;
          int frame = 0;
          if (ResolveFrame(a, fv, c, frame)) {
            if (fv.IsNumber() || !fv.IsString()) frame += bias;
            PlayerOf(rt).Goto(c, frame, flags & 1);
          }
          break;
        }
        case 0x9E: {  // Call
          Value fv = Pop(a);
          MovieClip* c = nullptr;
          int frame = 0;
          if (ResolveFrame(a, fv, c, frame)) PlayerOf(rt).CallFrame(c, frame);
          break;
        }
        case 0x8A: {  // WaitForFrame
          int frame = d.U16();
          int skip = d.U8();
          MovieClip* c = TargetClip(a);
          bool loaded = c && frame < c->TotalFrames();
          if (!loaded) {
            for (int i = 0; i < skip && next < end; ++i) {
              uint8_t o = code[next];
              next += o >= 0x80 && next + 3 <= end ? 3 + (code[next + 1] | (code[next + 2] << 8)) : 1;
            }
          }
          break;
        }
        case 0x8D: {  // WaitForFrame2
          int skip = d.U8();
          Value fv = Pop(a);
          MovieClip* c = nullptr;
          int frame = 0;
          bool loaded = ResolveFrame(a, fv, c, frame) && frame < c->TotalFrames();
          if (!loaded) {
            for (int i = 0; i < skip && next < end; ++i) {
              uint8_t o = code[next];
              next += o >= 0x80 && next + 3 <= end ? 3 + (code[next + 1] | (code[next + 2] << 8)) : 1;
            }
          }
          break;
        }
        case 0x8B:  // SetTarget
          SetTargetPath(a, CodeString(a, d.CString()));
          break;
        case 0x20: {  // SetTarget2
          Value t = rt.Live(Pop(a));
          if (Object* o = t.AsObject(); o && o->IsDisplayObject()) {
            ChangeTarget(a, o);
          } else if (t.IsUndefined() && a.version >= 7) {
            ChangeTarget(a, nullptr);
          } else {
            SetTargetPath(a, rt.ToString(t));
          }
          break;
        }
        case 0x83: {  // GetURL
          std::string url = CodeString(a, d.CString());
          std::string target = CodeString(a, d.CString());
          DoGetURL(a, url, target);
          break;
        }
        case 0x9A: {  // GetURL2
          uint8_t flags = d.U8();
          Value target = Pop(a);
          Value url = Pop(a);
          std::string t = target.IsObject() && target.AsObject()->IsDisplayObject()
                              ? static_cast<DisplayObject*>(target.AsObject())->TargetPath()
                              : rt.ToString(target);
          (void)flags;  // send-variables method and load flags: nothing is loaded
          DoGetURL(a, rt.ToString(url), t);
          break;
        }

        // --- Stack and constants.
        case 0x96: {  // Push
          while (!d.AtEnd()) {
            uint8_t type = d.U8();
            switch (type) {
              case 0: {
                const void* key = d.Data() + d.Pos();
                auto it = rt.literals.find(key);
                if (it != rt.literals.end()) {
                  PushV(a, it->second);
                  d.SkipCString();
                } else {
                  Value v(CodeString(a, d.CString()));
                  rt.literals.emplace(key, v);
                  PushV(a, std::move(v));
                }
                break;
              }
              case 1: PushV(a, Value(static_cast<double>(d.F32()))); break;
              case 2: PushV(a, Value::Null()); break;
              case 3: PushV(a, Value()); break;
              case 4: PushV(a, GetRegister(a, d.U8())); break;
              case 5: PushV(a, Value(d.U8() != 0)); break;
              case 6: PushV(a, Value(d.F64())); break;
              case 7: PushV(a, Value(static_cast<double>(d.S32()))); break;
              case 8:
              case 9: {
                int idx = type == 8 ? d.U8() : d.U16();
                if (a.pool && idx < static_cast<int>(a.pool->size())) {
                  PushV(a, (*a.pool)[idx]);
                } else {
                  rt.Warn("constant " + std::to_string(idx) + " is not in the constant pool");
                  PushV(a, Value());
                }
                break;
              }
              default:
                rt.Warn("unknown push type " + std::to_string(type));
                d.Skip(d.Remaining());
                break;
            }
          }
          break;
        }
        case 0x17:  // Pop
          Pop(a);
          break;
        case 0x4C: {  // PushDuplicate
          Value v = a.stack.empty() ? Value() : a.stack.back();
          PushV(a, v);
          break;
        }
        case 0x4D: {  // StackSwap
          Value x = Pop(a);
          Value y = Pop(a);
          PushV(a, x);
          PushV(a, y);
          break;
        }
        case 0x88: {  // ConstantPool
          const void* key = d.Data();
          auto it = rt.pools.find(key);
          if (it != rt.pools.end()) {
            a.pool = it->second;
            break;
          }
          auto pool = std::make_shared<ConstantPool>();
          int n = d.U16();
          pool->reserve(n);
          for (int i = 0; i < n && !d.AtEnd(); ++i) pool->push_back(Value(CodeString(a, d.CString())));
          rt.pools.emplace(key, pool);
          a.pool = std::move(pool);
          break;
        }
        case 0x87: {  // StoreRegister
          int r = d.U8();
          SetRegister(a, r, a.stack.empty() ? Value() : a.stack.back());
          break;
        }

        // --- Arithmetic (version 4 forms convert to numbers).
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D: {
          double y = rt.ToNumber(Pop(a));
          double x = rt.ToNumber(Pop(a));
          double r = 0;
          if (op == 0x0A) r = x + y;
          else if (op == 0x0B) r = x - y;
          else if (op == 0x0C) r = x * y;
          else {
            if (y == 0 && a.version < 5) {
              PushV(a, Value("#ERROR#"));
              break;
            }
            r = x / y;
          }
          PushV(a, Value(r));
          break;
        }
        case 0x3F: {  // Modulo
          double y = rt.ToNumber(Pop(a));
          double x = rt.ToNumber(Pop(a));
          PushV(a, Value(std::fmod(x, y)));
          break;
        }
        case 0x0E: {  // Equals (numeric)
          double ny = rt.ToNumber(Pop(a));
          double nx = rt.ToNumber(Pop(a));
          PushV(a, LegacyBool(a, nx == ny));
          break;
        }
        case 0x0F: {  // Less (numeric; the left operand converts first)
          Value yv = Pop(a);
          double x = rt.ToNumber(Pop(a));
          double y = rt.ToNumber(yv);
          PushV(a, LegacyBool(a, x < y));
          break;
        }
        case 0x10: {  // And
          bool y = rt.ToBoolean(Pop(a));
          bool x = rt.ToBoolean(Pop(a));
          PushV(a, LegacyBool(a, x && y));
          break;
        }
        case 0x11: {  // Or
          bool y = rt.ToBoolean(Pop(a));
          bool x = rt.ToBoolean(Pop(a));
          PushV(a, LegacyBool(a, x || y));
          break;
        }
        case 0x12: {  // Not
          bool x = rt.ToBoolean(Pop(a));
          PushV(a, LegacyBool(a, !x));
          break;
        }
        case 0x13: {  // StringEquals
          std::string y = rt.ToString(Pop(a));
          std::string x = rt.ToString(Pop(a));
          PushV(a, LegacyBool(a, x == y));
          break;
        }
        case 0x29: {  // StringLess
          std::string y = rt.ToString(Pop(a));
          std::string x = rt.ToString(Pop(a));
          PushV(a, LegacyBool(a, x < y));
          break;
        }
        case 0x68: {  // StringGreater
          std::string y = rt.ToString(Pop(a));
          std::string x = rt.ToString(Pop(a));
          PushV(a, LegacyBool(a, x > y));
          break;
        }
        case 0x14:    // StringLength
        case 0x31: {  // MBStringLength
          std::string s = rt.ToString(Pop(a));
          PushV(a, Value(static_cast<double>(ToUtf16(s).size())));
          break;
        }
        case 0x15:    // StringExtract
        case 0x35: {  // MBStringExtract
          double count = rt.ToNumber(Pop(a));
          double index = rt.ToNumber(Pop(a));
          std::string s = rt.ToString(Pop(a));
          int start = std::isnan(index) ? 0 : static_cast<int>(index) - 1;
          int cnt = std::isnan(count) ? 0 : static_cast<int>(std::max(-1.0, std::min(count, 1e9)));
          if (start < 0) start = 0;
          PushV(a, Value(Substr16(s, start, cnt)));
          break;
        }
        case 0x21: {  // StringAdd
          std::string y = rt.ToString(Pop(a));
          std::string x = rt.ToString(Pop(a));
          PushV(a, Concat(x, y));
          break;
        }
        case 0x18:  // ToInteger: int() truncates to a 32-bit integer
          PushV(a, Value(static_cast<double>(rt.ToInt32(Pop(a)))));
          break;
        case 0x32:    // CharToAscii
        case 0x36: {  // MBCharToAscii
          std::string s = rt.ToString(Pop(a));
          std::u16string u = ToUtf16(s);
          double c = 0;
          if (!u.empty()) {
            c = u[0];
            if (u[0] >= 0xD800 && u[0] < 0xDC00 && u.size() > 1)
              c = 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00);
          }
          PushV(a, Value(c));
          break;
        }
        case 0x33:    // AsciiToChar
        case 0x37: {  // MBAsciiToChar
          double n = rt.ToNumber(Pop(a));
          uint32_t c = std::isfinite(n) ? static_cast<uint32_t>(static_cast<int64_t>(n)) : 0;
          if (op == 0x33) c &= 0xFF;
          if (c == 0) {
            PushV(a, Value(""));
            break;
          }
          std::u16string u;
          if (op == 0x33 && a.version <= 5) {
            PushV(a, Value(swf::Cp1252ToUtf8(std::string(1, static_cast<char>(c)))));
            break;
          }
          if (c >= 0x10000) {
            c -= 0x10000;
            u += static_cast<char16_t>(0xD800 + (c >> 10));
            u += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
          } else {
            u += static_cast<char16_t>(c);
          }
          PushV(a, Value(ToUtf8(u)));
          break;
        }
        case 0x30: {  // RandomNumber
          double m = rt.ToNumber(Pop(a));
          uint32_t max = std::isfinite(m) && m > 0 ? static_cast<uint32_t>(std::min(m, 4294967295.0)) : 0;
          PushV(a, Value(static_cast<double>(RandomBelow(max))));
          break;
        }
        case 0x34:  // GetTime
          PushV(a, Value(std::floor(rt.host().NowMs())));
          break;

        // --- Version 5+ operators.
        case 0x47: {  // Add2
          Value y = Pop(a);
          Value x = Pop(a);
          PushV(a, Add2(rt, x, y));
          break;
        }
        case 0x48: {  // Less2
          Value y = Pop(a);
          Value x = Pop(a);
          PushV(a, rt.LessThan(x, y));
          break;
        }
        case 0x67: {  // Greater
          Value y = Pop(a);
          Value x = Pop(a);
          PushV(a, rt.LessThan(y, x));
          break;
        }
        case 0x49: {  // Equals2
          Value y = Pop(a);
          Value x = Pop(a);
          PushV(a, Value(rt.LooseEquals(x, y)));
          break;
        }
        case 0x66: {  // StrictEquals
          Value y = Pop(a);
          Value x = Pop(a);
          PushV(a, Value(rt.StrictEquals(x, y)));
          break;
        }
        case 0x4A:  // ToNumber
          PushV(a, Value(rt.ToNumber(Pop(a))));
          break;
        case 0x4B:  // ToString
          PushV(a, Value(rt.ToString(Pop(a))));
          break;
        case 0x50:  // Increment
          PushV(a, Value(rt.ToNumber(Pop(a)) + 1));
          break;
        case 0x51:  // Decrement
          PushV(a, Value(rt.ToNumber(Pop(a)) - 1));
          break;
        case 0x60:
        case 0x61:
        case 0x62: {
          int32_t y = rt.ToInt32(Pop(a));
          int32_t x = rt.ToInt32(Pop(a));
          int32_t r = op == 0x60 ? (x & y) : op == 0x61 ? (x | y) : (x ^ y);
          PushV(a, Value(static_cast<double>(r)));
          break;
        }
        case 0x63:
        case 0x64:
        case 0x65: {
          int32_t count = rt.ToInt32(Pop(a)) & 31;
          Value xv = Pop(a);
          if (op == 0x63) {
            PushV(a, Value(static_cast<double>(static_cast<int32_t>(rt.ToUint32(xv) << count))));
          } else if (op == 0x64) {
            PushV(a, Value(static_cast<double>(rt.ToInt32(xv) >> count)));
          } else {
            PushV(a, Value(static_cast<double>(rt.ToUint32(xv) >> count)));
          }
          break;
        }
        case 0x44:  // TypeOf
          PushV(a, Value(rt.TypeOf(Pop(a))));
          break;
        case 0x54: {  // InstanceOf
          Value ctor = Pop(a);
          Value obj = Pop(a);
          bool r = false;
          if (Object* o = obj.AsObject(); o && ctor.AsObject()) r = rt.InstanceOf(o, ctor.AsObject());
          PushV(a, Value(r));
          break;
        }
        case 0x2B: {  // CastOp
          Value obj = Pop(a);
          Value ctor = Pop(a);
          Object* o = obj.AsObject();
          if (o && ctor.AsObject() && rt.InstanceOf(o, ctor.AsObject())) PushV(a, obj);
          else PushV(a, Value::Null());
          break;
        }
        case 0x2C: {  // ImplementsOp
          Value ctor = Pop(a);
          double n = rt.ToNumber(Pop(a));
          std::vector<Value> ifaces = PopArgs(a, n);
          if (Object* c = ctor.AsObject()) {
            Value proto = rt.Get(c, "prototype");
            if (Object* p = proto.AsObject()) {
              Object* list = rt.NewArray(ifaces);
              p->DefineOwn("__interfaces__", Value(list), kDontEnum | kDontDelete);
            }
          }
          break;
        }
        case 0x69: {  // Extends
          Value super = Pop(a);
          Value sub = Pop(a);
          Object* sup = super.AsObject();
          Object* sb = sub.AsObject();
          if (sup && sb) {
            Value superProto = rt.Get(sup, "prototype");
            Object* proto = rt.NewObject(superProto.AsObject());
            proto->DefineOwn("__constructor__", super, kDontEnum);
            if (a.version < 7) proto->DefineOwn("constructor", super, kDontEnum);
            rt.Set(sb, "prototype", Value(proto));
          }
          break;
        }

        // --- Variables.
        case 0x1C: {  // GetVariable
          Value name = Pop(a);
          PushV(a, GetVariable(a, rt.ToString(name)));
          break;
        }
        case 0x1D: {  // SetVariable
          Value v = Pop(a);
          Value name = Pop(a);
          SetVariable(a, rt.ToString(name), v);
          break;
        }
        case 0x3C: {  // DefineLocal
          Value v = Pop(a);
          Value name = Pop(a);
          DefineLocal(a, rt.ToString(name), v);
          break;
        }
        case 0x41: {  // DefineLocal2
          std::string name = rt.ToString(Pop(a));
          if (a.locals) {
            if (!a.locals->FindOwn(name)) a.locals->DefineOwn(name, Value());
          } else if (a.target && !a.target->FindOwn(name)) {
            rt.Set(a.target, name, Value());
          }
          break;
        }
        case 0x3A: {  // Delete
          std::string name = rt.ToString(Pop(a));
          Value obj = Pop(a);
          bool r = false;
          if (Object* o = obj.AsObject()) r = rt.Delete(o, name);
          PushV(a, Value(r));
          break;
        }
        case 0x3B: {  // Delete2
          std::string name = rt.ToString(Pop(a));
          if (a.lazyArguments || a.lazySuper) Materialize(a, name);
          bool r = false;
          for (int i = static_cast<int>(a.scope.size()) - 1; i >= 0; --i) {
            Object* o = a.scope[i];
            if (o && rt.Has(o, name)) {
              r = rt.Delete(o, name);
              break;
            }
          }
          PushV(a, Value(r));
          break;
        }
        case 0x4E: {  // GetMember
          Value name = Pop(a);
          Value obj = Pop(a);
          PushV(a, rt.GetValue(obj, rt.ToString(name)));
          break;
        }
        case 0x4F: {  // SetMember
          Value v = Pop(a);
          Value name = Pop(a);
          Value obj = Pop(a);
          rt.SetValue(obj, rt.ToString(name), v);
          break;
        }
        case 0x42: {  // InitArray
          double n = rt.ToNumber(Pop(a));
          std::vector<Value> items = PopArgs(a, n);
          PushV(a, Value(rt.NewArray(items)));
          break;
        }
        case 0x43: {  // InitObject
          double n = rt.ToNumber(Pop(a));
          Object* o = rt.NewObject();
          size_t count = std::isnan(n) || n < 0 ? 0 : static_cast<size_t>(std::min(n, 1e6));
          for (size_t i = 0; i < count; ++i) {
            Value v = Pop(a);
            std::string name = rt.ToString(Pop(a));
            rt.Set(o, name, v);
          }
          PushV(a, Value(o));
          break;
        }
        case 0x46:    // Enumerate
        case 0x55: {  // Enumerate2
          Value v = Pop(a);
          Object* o = nullptr;
          if (op == 0x46) o = GetVariable(a, rt.ToString(v)).AsObject();
          else o = v.AsObject();
          PushV(a, Value());  // end marker
          if (o) {
            for (auto& name : rt.EnumerableNames(o)) PushV(a, Value(name));
          }
          break;
        }
        case 0x45: {  // TargetPath
          Value v = Pop(a);
          Object* o = v.AsObject();
          if (o && o->IsDisplayObject()) PushV(a, Value(static_cast<DisplayObject*>(o)->TargetPath()));
          else PushV(a, Value());
          break;
        }

        // --- Properties of clips by index.
        case 0x22: {  // GetProperty
          double idx = rt.ToNumber(Pop(a));
          Value t = Pop(a);
          DisplayObject* obj = TargetFromValue(a, t);
          if (!obj || std::isnan(idx)) {
            PushV(a, Value());
            break;
          }
          PushV(a, display::GetDisplayProperty(rt, obj, static_cast<int>(idx)));
          break;
        }
        case 0x23: {  // SetProperty
          Value v = Pop(a);
          double idx = rt.ToNumber(Pop(a));
          Value t = Pop(a);
          DisplayObject* obj = TargetFromValue(a, t);
          if (obj && !std::isnan(idx)) display::SetDisplayProperty(rt, obj, static_cast<int>(idx), v);
          break;
        }
        case 0x24: {  // CloneSprite
          double depth = rt.ToNumber(Pop(a));
          std::string name = rt.ToString(Pop(a));
          Value src = Pop(a);
          DisplayObject* s = TargetFromValue(a, src);
          if (s && s->AsClip() && !std::isnan(depth))
            PlayerOf(rt).Duplicate(s->AsClip(), name, static_cast<int>(depth) - 16384, nullptr);
          break;
        }
        case 0x25: {  // RemoveSprite
          Value t = Pop(a);
          RemoveSprite(a, TargetFromValue(a, t));
          break;
        }
        case 0x27: {  // StartDrag
          Value t = Pop(a);
          bool lock = rt.ToBoolean(Pop(a));
          bool constrain = rt.ToBoolean(Pop(a));
          std::optional<swf::Rect> bounds;
          if (constrain) {
            double y2 = rt.ToNumber(Pop(a)), x2 = rt.ToNumber(Pop(a));
            double y1 = rt.ToNumber(Pop(a)), x1 = rt.ToNumber(Pop(a));
            swf::Rect r;
            r.xmin = static_cast<int32_t>(x1 * 20);
            r.ymin = static_cast<int32_t>(y1 * 20);
            r.xmax = static_cast<int32_t>(x2 * 20);
            r.ymax = static_cast<int32_t>(y2 * 20);
            bounds = r;
          }
          DisplayObject* obj = TargetFromValue(a, t);
          if (obj && obj->AsClip()) display::StartDrag(rt, obj->AsClip(), lock, bounds);
          break;
        }
        case 0x28:  // EndDrag
          PlayerOf(rt).dragClip = nullptr;
          break;

        // --- Control flow.
        case 0x99: {  // Jump
          int16_t off = d.S16();
          size_t target = static_cast<size_t>(static_cast<int64_t>(next) + off);
          if (static_cast<int64_t>(next) + off < static_cast<int64_t>(blockBegin) || target > end) {
            jumpTo = static_cast<int64_t>(next) + off < 0 ? SIZE_MAX : target;
            return Flow::Jump;
          }
          next = target;
          break;
        }
        case 0x9D: {  // If
          int16_t off = d.S16();
          bool c = rt.ToBoolean(Pop(a));
          if (c) {
            size_t target = static_cast<size_t>(static_cast<int64_t>(next) + off);
            if (static_cast<int64_t>(next) + off < static_cast<int64_t>(blockBegin) || target > end) {
              jumpTo = static_cast<int64_t>(next) + off < 0 ? SIZE_MAX : target;
              return Flow::Jump;
            }
            next = target;
          }
          break;
        }
        case 0x26: {  // Trace
          Value v = Pop(a);
          rt.Trace(v.IsUndefined() ? std::string("undefined") : rt.ToString(v));
          break;
        }
        case 0x9B:    // DefineFunction
        case 0x8E: {  // DefineFunction2
          auto fc = std::make_shared<FunctionCode>();
          fc->name = CodeString(a, d.CString());
          int nparams = d.U16();
          if (op == 0x8E) {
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
          if (next + size > end) {
            rt.Warn("a function body runs past the end of its code block");
            size = end - next;
          }
          fc->body = swf::ActionCode{a.bytesOwner, next, next + size};
          FunctionObject* fn = MakeFunction(a, fc);
          next += size;
          if (fc->name.empty()) {
            PushV(a, Value(static_cast<Object*>(fn)));
          } else {
            DefineLocal(a, fc->name, Value(static_cast<Object*>(fn)));
          }
          break;
        }
        case 0x3D: {  // CallFunction
          std::string name = rt.ToString(Pop(a));
          double n = rt.ToNumber(Pop(a));
          std::vector<Value> args = PopArgs(a, n);
          Value fn = GetVariable(a, name);
          if (Object* fo = fn.AsObject(); fo && fo->kind() == Object::Kind::Super) {
            // super(...): the superclass constructor on this object.
            auto* so = static_cast<SuperObject*>(fo);
            Object* h = so->holder;
            Value ctor = h ? rt.Get(h, "__constructor__") : Value();
            Object* nextHolder = h ? h->Proto() : nullptr;
            PushV(a, rt.Call(ctor, so->thisv, std::move(args), nextHolder, true));
            break;
          }
          if (!fn.AsObject() || !fn.AsObject()->IsFunction()) {
            if (!name.empty()) rt.Warn("call to \"" + name + "\", which is not a function");
            PushV(a, Value());
            break;
          }
          // A plain call runs with the current timeline as this; a call by
          // path ("clip.f", "/clip:f") with the object the path leads to.
          Value thisv = a.target ? Value(static_cast<Object*>(a.target)) : a.thisv;
          if (a.version > 4 && HasPathChars(name)) {
            std::string path, var;
            if (SplitVariablePath(name, path, var) && !path.empty())
              if (Object* o = ResolvePath(a, a.target, path)) thisv = Value(o);
          }
          PushV(a, rt.Call(fn, thisv, std::move(args)));
          break;
        }
        case 0x52: {  // CallMethod
          Value nameV = Pop(a);
          Value obj = rt.Live(Pop(a));
          double n = rt.ToNumber(Pop(a));
          std::vector<Value> args = PopArgs(a, n);
          std::string name = nameV.IsUndefined() ? std::string() : rt.ToString(nameV);
          if (name.empty()) {
            // The object itself is the function.
            if (Object* so = obj.AsObject(); so && so->kind() == Object::Kind::Super) {
              auto* s = static_cast<SuperObject*>(so);
              Object* h = s->holder;
              Value ctor = h ? rt.Get(h, "__constructor__") : Value();
              PushV(a, rt.Call(ctor, s->thisv, std::move(args), h ? h->Proto() : nullptr, true));
            } else {
              PushV(a, rt.Call(obj, Value(), std::move(args)));
            }
            break;
          }
          Object* o = obj.AsObject();
          if (o && o->kind() == Object::Kind::Super) {
            auto* s = static_cast<SuperObject*>(o);
            Object* start = s->holder ? s->holder->Proto() : nullptr;
            Object* holder = start ? rt.FindHolder(start, name) : nullptr;
            Value fn = holder ? rt.Get(o, name) : Value();  // a getter sees the original this
            PushV(a, rt.Call(fn, s->thisv, std::move(args), holder));
            break;
          }
          if (!o) {
            if (obj.IsNullish()) {
              PushV(a, Value());
              break;
            }
            // Primitive: methods come from its class prototype.
            Value fn = rt.GetValue(obj, name);
            PushV(a, rt.Call(fn, obj, std::move(args)));
            break;
          }
          Object* holder = rt.FindHolder(o, name);
          Value fn = rt.Get(o, name);
          if (!fn.AsObject() || !fn.AsObject()->IsFunction()) {
            rt.Warn("method \"" + name + "\" is not a function");
            PushV(a, Value());
            break;
          }
          PushV(a, rt.Call(fn, obj, std::move(args), holder));
          break;
        }
        case 0x40: {  // NewObject
          std::string name = rt.ToString(Pop(a));
          double n = rt.ToNumber(Pop(a));
          std::vector<Value> args = PopArgs(a, n);
          Value ctor = GetVariable(a, name);
          if (!ctor.AsObject() || !ctor.AsObject()->IsFunction()) {
            rt.Warn("new " + name + ": not a constructor");
            PushV(a, Value());
            break;
          }
          PushV(a, rt.Construct(ctor, std::move(args)));
          break;
        }
        case 0x53: {  // NewMethod
          Value nameV = Pop(a);
          Value obj = Pop(a);
          double n = rt.ToNumber(Pop(a));
          std::vector<Value> args = PopArgs(a, n);
          std::string name = nameV.IsUndefined() ? std::string() : rt.ToString(nameV);
          Value ctor = name.empty() ? obj : rt.GetValue(obj, name);
          if (!ctor.AsObject() || !ctor.AsObject()->IsFunction()) {
            PushV(a, Value());
            break;
          }
          PushV(a, rt.Construct(ctor, std::move(args)));
          break;
        }
        case 0x3E: {  // Return
          a.returnValue = Pop(a);
          a.returned = true;
          return Flow::Return;
        }
        case 0x94: {  // With
          size_t size = d.U16();
          Value v = Pop(a);
          size_t bodyEnd = std::min(end, next + size);
          Object* o = rt.ToObject(v);
          if (!o) {
            // with(undefined) skips its body.
            next = bodyEnd;
            break;
          }
          a.scope.push_back(o);
          size_t target = 0;
          Flow f;
          try {
            f = Exec(a, next, bodyEnd, target);
          } catch (...) {
            a.scope.pop_back();
            throw;
          }
          a.scope.pop_back();
          if (f == Flow::Return) return f;
          if (f == Flow::Jump) {
            if (target >= blockBegin && target <= end && target != SIZE_MAX) {
              next = target;
              break;
            }
            jumpTo = target;
            return f;
          }
          next = bodyEnd;
          break;
        }
        case 0x8F: {  // Try
          uint8_t flags = d.U8();
          size_t trySize = d.U16();
          size_t catchSize = d.U16();
          size_t finallySize = d.U16();
          bool catchInReg = flags & 4;
          int catchReg = 0;
          std::string catchName;
          if (catchInReg) catchReg = d.U8();
          else catchName = CodeString(a, d.CString());
          size_t tryBegin = next;
          size_t catchBegin = std::min(end, tryBegin + trySize);
          size_t finallyBegin = std::min(end, catchBegin + catchSize);
          size_t after = std::min(end, finallyBegin + finallySize);
          bool hasCatch = flags & 1;
          bool hasFinally = flags & 2;

          Flow f = Flow::Normal;
          size_t target = 0;
          bool pendingThrow = false;
          Value thrown;
          size_t stackDepth = a.stack.size();
          try {
            f = Exec(a, tryBegin, catchBegin, target);
          } catch (ScriptThrow& t) {
            a.stack.resize(std::min(a.stack.size(), stackDepth));
            if (hasCatch) {
              if (catchInReg) SetRegister(a, catchReg, t.value);
              else DefineLocal(a, catchName, t.value);
              try {
                f = Exec(a, catchBegin, finallyBegin, target);
              } catch (ScriptThrow& t2) {
                pendingThrow = true;
                thrown = t2.value;
              }
            } else {
              pendingThrow = true;
              thrown = t.value;
            }
          }
          if (hasFinally) {
            Value savedReturn = a.returnValue;
            bool savedReturned = a.returned;
            size_t ft = 0;
            Flow ff = Exec(a, finallyBegin, after, ft);
            if (ff != Flow::Normal) {
              // A return or jump in finally wins over what the try did.
              f = ff;
              target = ft;
              pendingThrow = false;
            } else {
              a.returnValue = savedReturn;
              a.returned = savedReturned;
            }
          }
          if (pendingThrow) throw ScriptThrow{thrown};
          if (f == Flow::Return) return f;
          if (f == Flow::Jump) {
            if (target >= blockBegin && target <= end && target != SIZE_MAX) {
              next = target;
              break;
            }
            jumpTo = target;
            return f;
          }
          next = after;
          break;
        }
        case 0x2A: {  // Throw
          Value v = Pop(a);
          throw ScriptThrow{v};
        }
        default:
          rt.Warn(std::string("action ") + info->name + " is not implemented yet");
          break;
      }
    } catch (const swf::SwfError& e) {
      rt.Warn(std::string("malformed ") + info->name + " action: " + e.what());
      return Flow::Normal;
    }
    pc = next;
  }
  return Flow::Normal;
}

void RunBody(Activation& a, size_t begin, size_t end) {
  size_t target = 0;
  ActivationScope guard(a.rt, &a);
  Exec(a, begin, end, target);
}

}  // namespace

void RunActionList(Runtime& rt, const swf::ActionCode& code, display::DisplayObject* clip) {
  if (code.Empty() || !code.bytes) return;
  Activation a(rt);
  a.bytesOwner = code.bytes;
  a.bytes = reinterpret_cast<const uint8_t*>(code.bytes->data());
  a.version = rt.version();
  a.scope = {rt.global, clip};
  a.timelineScope = 1;
  a.thisv = Value(static_cast<Object*>(clip));
  a.target = clip;
  a.baseClip = clip;
  RunBody(a, code.begin, std::min(code.end, code.bytes->size()));
}

Value CallScriptFunction(Runtime& rt, FunctionObject* fn, const Value& thisv, std::vector<Value>& args,
                         Object* superHolder) {
  const FunctionCode& fc = *fn->code;
  Activation a(rt);
  a.bytesOwner = fc.body.bytes;
  a.bytes = reinterpret_cast<const uint8_t*>(fc.body.bytes->data());
  a.version = rt.version();
  a.isFunction = true;
  a.isFunction2 = fc.isFunction2;
  a.callee = fn;
  a.thisv = thisv;
  a.pool = fn->pool;
  a.superHolder = superHolder;
  Activation* caller = rt.current;
  if (caller) a.globalRegs = caller->globalRegs;
  auto* base = fn->baseClip && fn->baseClip->IsDisplayObject() ? static_cast<DisplayObject*>(fn->baseClip) : nullptr;
  a.baseClip = base;
  a.target = base;
  a.scope = fn->scope;
  a.timelineScope = -1;
  for (int i = 0; i < static_cast<int>(a.scope.size()); ++i)
    if (a.scope[i] == fn->baseClip) a.timelineScope = i;
  a.locals = rt.heap().Make<Object>(nullptr);
  a.scope.push_back(a.locals);

  auto makeSuper = [&]() { return MakeSuper(rt, thisv, superHolder); };
  a.caller = caller;

  if (!fc.isFunction2) {
    a.locals->DefineOwn("this", thisv);
    a.lazyArguments = true;
    a.args = args;
    a.lazySuper = rt.version() >= 6;
    for (size_t i = 0; i < fc.params.size(); ++i)
      a.locals->DefineOwn(fc.params[i].name, i < args.size() ? args[i] : Value());
  } else {
    a.localRegs.resize(fc.registerCount);
    int reg = 1;
    auto preload = [&](const Value& v) {
      if (reg < fc.registerCount) a.localRegs[reg] = v;
      ++reg;
    };
    uint16_t fl = fc.flags;
    if (fl & kPreloadThis) preload(thisv);
    else if (!(fl & kSuppressThis)) a.locals->DefineOwn("this", thisv);
    if (fl & kPreloadArguments) preload(Value(MakeArguments(rt, args, fn, caller)));
    else if (!(fl & kSuppressArguments)) {
      a.lazyArguments = true;
      a.args = args;
    }
    if (fl & kPreloadSuper) preload(makeSuper());
    else if (!(fl & kSuppressSuper)) a.lazySuper = true;
    if (fl & kPreloadRoot) {
      Object* root = base ? static_cast<Object*>(base->Root()) : static_cast<Object*>(rt.player()->root());
      preload(Value(root));
    }
    if (fl & kPreloadParent) {
      Object* parent = base ? static_cast<Object*>(base->parent) : nullptr;
      preload(parent ? Value(parent) : Value());
    }
    if (fl & kPreloadGlobal) preload(Value(rt.global));
    for (size_t i = 0; i < fc.params.size(); ++i) {
      Value v = i < args.size() ? args[i] : Value();
      int r = fc.params[i].reg;
      if (r > 0 && r < fc.registerCount) a.localRegs[r] = v;
      else if (r == 0) a.locals->DefineOwn(fc.params[i].name, v);
    }
  }
  RunBody(a, fc.body.begin, std::min(fc.body.end, fc.body.bytes->size()));
  return a.returned ? a.returnValue : Value();
}

Value GetVariableFrom(Runtime& rt, display::DisplayObject* clip, const std::string& path) {
  Activation a(rt);
  a.version = rt.version();
  a.scope = {rt.global, clip};
  a.timelineScope = 1;
  a.thisv = Value(static_cast<Object*>(clip));
  a.target = clip;
  a.baseClip = clip;
  return GetVariable(a, path);
}

void SetVariableFrom(Runtime& rt, display::DisplayObject* clip, const std::string& path, const Value& v) {
  Activation a(rt);
  a.version = rt.version();
  a.scope = {rt.global, clip};
  a.timelineScope = 1;
  a.thisv = Value(static_cast<Object*>(clip));
  a.target = clip;
  a.baseClip = clip;
  SetVariable(a, path, v);
}

}  // namespace vlm::avm1
