// Variables, names and target paths: how GetVariable, SetVariable,
// DefineLocal, Delete2 and the SetTarget actions find what a name means.
#include <algorithm>
#include <cstring>

#include "avm1/interp.h"
#include "display/clip_props.h"

namespace vlm::avm1 {

using display::DisplayObject;
using display::MovieClip;

namespace {
Value LookupVariable(Activation& a, const std::string& name, bool* found = nullptr);
}  // namespace

bool NameIs(const Activation& a, const std::string& name, const char* what) {
  if (a.rules.caseSensitiveNames) return name == what;
  size_t n = std::strlen(what);
  if (name.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != what[i]) return false;
  return true;
}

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

namespace {

// Resolves one path segment from `cur`.
Object* PathStep(Activation& a, Object* cur, const std::string& seg, bool first, bool clipsOnly = false,
                 bool asTarget = false) {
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
      // A shape or static text scripts cannot address stands for its clip.
      if (auto* child = clip->ChildByName(seg, rt.heap().caseSensitive()))
        return child->kind() == Object::Kind::Other ? static_cast<Object*>(clip) : child;
    }
  }
  auto complain = [&](const Value& v) {
    if (asTarget && !v.IsObject() && !v.IsNullish())
      rt.Trace("Parameters of primitive types are no longer coerced into the required type - Object.");
  };
  if (first) {
    bool found = false;
    Value v = LookupVariable(a, seg, &found);
    if (found) complain(v);
    if (clipsOnly || !found) return nullptr;
    return v.AsObject();
  }
  Value v = rt.Get(cur, seg);
  complain(v);
  return v.AsObject();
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

}  // namespace

// Resolves a target path ("/a/b", "../c", "a.b", "_root.x") from `start`.
Object* ResolvePath(Activation& a, Object* start, const std::string& path, bool clipsOnly, bool asTarget) {
  if (a.rules.slashPaths) return ResolvePathV4(a, start, path);
  Object* cur = start;
  size_t i = 0;
  const size_t n = path.size();
  if (n == 0) return cur;
  bool first = true;
  bool sawSlash = false;
  if (path[0] == '/') {
    auto* base = a.baseClip ? a.baseClip : a.target;
    cur = base ? static_cast<Object*>(base->Root()) : PlayerOf(a.rt).root();
    i = 1;
    first = false;
    sawSlash = true;
  }
  while (i < n) {
    if (path.compare(i, 2, "..") == 0 && (i + 2 == n || path[i + 2] == '/' || path[i + 2] == '.' ||
                                          path[i + 2] == ':')) {
      if (!cur || !cur->IsDisplayObject()) return nullptr;
      cur = static_cast<DisplayObject*>(cur)->parent;
      if (!cur) return nullptr;
      if (i + 2 < n && path[i + 2] == '/') sawSlash = true;
      i += 2;
      if (i < n) ++i;
      first = false;
      continue;
    }
    // Slashes and colons separate clips; a dot does too until the first
    // slash, after which it belongs to the name ("a/b.c" names "b.c").
    size_t j = i;
    while (j < n && path[j] != '/' && path[j] != ':' && (path[j] != '.' || sawSlash)) ++j;
    if (j == i && path[i] == ':') {  // "a/:b" is "a/b"
      ++i;
      continue;
    }
    if (j == i) return nullptr;  // an empty segment ("a//b")
    if (j < n && path[j] == '/') sawSlash = true;
    std::string seg = path.substr(i, j - i);
    cur = PathStep(a, cur, seg, first && cur == start, clipsOnly, asTarget);
    if (!cur) return nullptr;
    first = false;
    i = j < n ? j + 1 : j;
  }
  return cur;
}

bool HasPathChars(const std::string& name) {
  return name.find_first_of(":/.") != std::string::npos;
}

// Splits "path:var" / "path.var" at the last of those separators (a colon
// inside the path separates clips as a dot does). False when the name is a
// plain variable name.
bool SplitVariablePath(const std::string& name, std::string& path, std::string& var) {
  size_t pos = name.rfind(':');
  size_t dot = name.rfind('.');
  if (pos == std::string::npos || (dot != std::string::npos && dot > pos)) pos = dot;
  if (pos == std::string::npos) return false;
  path = name.substr(0, pos);
  var = name.substr(pos + 1);
  return true;
}

namespace {

Value LookupVariable(Activation& a, const std::string& name, bool* found) {
  Runtime& rt = a.rt;
  if (found) *found = true;
  if (a.lazyArguments || a.lazySuper) Materialize(a, name);
  Value v;
  for (int i = static_cast<int>(a.scope.size()) - 1; i >= 0; --i) {
    Object* o = a.scope[i];
    // Under an invalid tellTarget the clip properties ("_x") are undefined.
    if (a.targetInvalid && i == a.timelineScope && display::PropertyIndex(name) >= 0) continue;
    if (o && rt.TryGet(o, name, v)) return v;
  }
  if (NameIs(a, name, "this")) {
    if (!a.isFunction2) return a.thisv;
    // A function that keeps `this` in a register or has none: the name
    // reaches the timeline the function runs on.
    if (a.rules.thisFromTimeline && a.timelineScope >= 0 && a.scope[a.timelineScope])
      return Value(a.scope[a.timelineScope]);
  }
  if (NameIs(a, name, "_global") && a.rules.hasGlobal) return Value(rt.global);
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

}  // namespace

Value GetVariable(Activation& a, const std::string& name) {
  if (a.rules.slashPaths) return GetVariableV4(a, name);
  if (!HasPathChars(name)) return LookupVariable(a, name);
  std::string path, var;
  Object* start = a.target ? static_cast<Object*>(a.target) : nullptr;
  if (SplitVariablePath(name, path, var)) {
    // "a.b" where the whole thing names a plain variable wins first.
    Object* o = path.empty() && name[0] == '/' ? nullptr : ResolvePath(a, start, path);
    // ".x" and ":x" (an empty path) name nothing.
    if (path.empty() && !name.empty() && name[0] != '/') return Value();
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
  if (a.rules.slashPaths) {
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
  // Outside a function there are no locals: a with object that has the
  // name as its own property takes the value; else the timeline.
  for (int i = static_cast<int>(a.scope.size()) - 1; i >= 1; --i) {
    Object* o = a.scope[i];
    if (!o || o == a.target || i == a.timelineScope || o->IsDisplayObject()) continue;
    if (a.rt.Visible(o->FindOwn(name))) {
      a.rt.Set(o, name, v);
      return;
    }
  }
  if (a.target) a.rt.Set(a.target, name, v);
}

// SetTarget / SetTarget2: a valid target changes the clip that timeline
// actions and variables address; an empty one restores the original; an
// invalid one makes the root the target (no target in version 4 movies).
void ChangeTarget(Activation& a, Object* clip) {
  auto* d = clip && clip->IsDisplayObject() ? static_cast<DisplayObject*>(clip) : nullptr;
  a.targetInvalid = !d;
  // Version 4 movies are left without a target; later ones address the root.
  if (!d && a.rules.invalidTargetIsRoot) d = PlayerOf(a.rt).root();
  a.target = d;
  if (a.timelineScope >= 0) a.scope[a.timelineScope] = d;
}

void SetTargetPath(Activation& a, const std::string& path) {
  if (path.empty()) {
    a.targetInvalid = false;
    a.target = a.baseClip;
    if (a.timelineScope >= 0) a.scope[a.timelineScope] = a.baseClip;
    return;
  }
  Object* o = ResolvePath(a, a.baseClip, path, false, true);
  if (!o) a.rt.Warn("tellTarget: no clip at \"" + path + "\"; using the root");
  ChangeTarget(a, o);
}

// The clip a GetProperty/SetProperty/Clone target names.
DisplayObject* TargetFromValue(Activation& a, const Value& v) {
  // A clip is itself; anything else (objects too) is a path as text.
  if (Object* o = a.rt.Live(v.AsObject()); o && o->IsDisplayObject()) return static_cast<DisplayObject*>(o);
  std::string s = a.rt.ToString(v);
  if (s.empty()) return a.targetInvalid ? nullptr : a.target;
  // From a target that has left the stage, paths start at the root.
  Object* start = a.target;
  if (a.target && a.target->removed && a.rules.invalidTargetIsRoot) start = PlayerOf(a.rt).root();
  Object* o = ResolvePath(a, start, s, true, true);
  return o && o->IsDisplayObject() ? static_cast<DisplayObject*>(o) : nullptr;
}

// ---- Handlers.

Flow OpGetVariable(Step& s) {
  Value name = Pop(s.a);
  PushV(s.a, GetVariable(s.a, s.rt.ToString(name)));
  return Flow::Normal;
}

Flow OpSetVariable(Step& s) {
  Value v = Pop(s.a);
  Value name = Pop(s.a);
  SetVariable(s.a, s.rt.ToString(name), v);
  return Flow::Normal;
}

Flow OpDefineLocal(Step& s) {
  Value v = Pop(s.a);
  Value name = Pop(s.a);
  DefineLocal(s.a, s.rt.ToString(name), v);
  return Flow::Normal;
}

Flow OpDefineLocal2(Step& s) {
  Activation& a = s.a;
  std::string name = s.rt.ToString(Pop(a));
  if (a.locals) {
    if (!a.locals->FindOwn(name)) a.locals->DefineOwn(name, Value());
  } else if (a.target && !a.target->FindOwn(name)) {
    s.rt.Set(a.target, name, Value());
  }
  return Flow::Normal;
}

Flow OpDelete2(Step& s) {
  Activation& a = s.a;
  std::string name = s.rt.ToString(Pop(a));
  if (a.lazyArguments || a.lazySuper) Materialize(a, name);
  bool r = false;
  for (int i = static_cast<int>(a.scope.size()) - 1; i >= 0; --i) {
    Object* o = a.scope[i];
    if (o && s.rt.Has(o, name)) {
      r = s.rt.Delete(o, name);
      break;
    }
  }
  PushV(a, Value(r));
  return Flow::Normal;
}

}  // namespace vlm::avm1
