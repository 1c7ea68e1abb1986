// Timelines and the host: frame actions, tellTarget, getURL and
// fscommand, clip properties by index, duplicate/remove, drag and trace.
#include <algorithm>
#include <cmath>

#include "avm1/interp.h"
#include "avm1/loading.h"
#include "display/clip_props.h"
#include "sound/sound_system.h"
#include "engine.h"

namespace vlm::avm1 {

using display::DisplayObject;
using display::MovieClip;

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
    frame = static_cast<int>(std::clamp(std::floor(n), -1e9, 1e9)) - 1;
    return true;
  }
  if (!clip->timeline) return false;
  auto f = clip->timeline->FindLabel(s);
  if (!f) return false;
  frame = *f;
  return true;
}

namespace {

bool CaseFoldEquals(const std::string& a, const char* b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!b[i] || std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return b[a.size()] == 0;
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
  // A movie for a level: loadMovieNum.
  if (target.size() > 6 && CaseFoldEquals(target.substr(0, 6), "_level")) {
    QueueMovieLoad(rt, nullptr, Value(StringToNumber(target.substr(6), 5)), url);
    return;
  }
  OpenUrl(rt, url, target);
}

void RemoveSprite(Activation& a, DisplayObject* d) {
  if (!d || d->removed) return;
  // Only script-created (duplicated/attached) clips can be removed by script.
  if (d->depth < 0 || d->IsRoot()) return;
  PlayerOf(a.rt).Remove(d);
}

}  // namespace

// ---- Frames of the target.

Flow OpNextFrame(Step& s) {
  if (auto* c = TargetClip(s.a)) PlayerOf(s.rt).NextFrame(c);
  return Flow::Normal;
}

Flow OpPreviousFrame(Step& s) {
  if (auto* c = TargetClip(s.a)) PlayerOf(s.rt).PrevFrame(c);
  return Flow::Normal;
}

Flow OpPlay(Step& s) {
  if (auto* c = TargetClip(s.a)) c->playing = true;
  return Flow::Normal;
}

Flow OpStop(Step& s) {
  if (auto* c = TargetClip(s.a)) c->playing = false;
  return Flow::Normal;
}

// Quality is not switched: nothing to do.
Flow OpToggleQuality(Step&) { return Flow::Normal; }

Flow OpStopSounds(Step& s) {
  PlayerOf(s.rt).sound().StopAll();
  return Flow::Normal;
}

Flow OpGotoFrame(Step& s) {
  int f = s.d.U16();
  if (auto* c = TargetClip(s.a)) PlayerOf(s.rt).Goto(c, f, false);
  return Flow::Normal;
}

Flow OpGoToLabel(Step& s) {
  std::string label = CodeString(s.a, s.d.CString());
  auto* c = TargetClip(s.a);
  if (c && c->timeline) {
    if (auto f = c->timeline->FindLabel(label)) PlayerOf(s.rt).Goto(c, *f, false);
    else s.rt.Warn("gotoAndStop: no frame labelled \"" + label + "\"");
  }
  return Flow::Normal;
}

Flow OpGotoFrame2(Step& s) {
  uint8_t flags = s.d.U8();
  int bias = (flags & 2) ? s.d.U16() : 0;
  Value fv = Pop(s.a);
  MovieClip* c = nullptr;
  int frame = 0;
  if (ResolveFrame(s.a, fv, c, frame)) {
    if (fv.IsNumber() || !fv.IsString()) frame += bias;
    PlayerOf(s.rt).Goto(c, frame, flags & 1);
  }
  return Flow::Normal;
}

Flow OpCall(Step& s) {
  Value fv = Pop(s.a);
  MovieClip* c = nullptr;
  int frame = 0;
  if (ResolveFrame(s.a, fv, c, frame)) PlayerOf(s.rt).CallFrame(c, frame);
  return Flow::Normal;
}

// ---- tellTarget.

Flow OpSetTarget(Step& s) {
  SetTargetPath(s.a, CodeString(s.a, s.d.CString()));
  return Flow::Normal;
}

Flow OpSetTarget2(Step& s) {
  Value t = s.rt.Live(Pop(s.a));
  if (Object* o = t.AsObject(); o && o->IsDisplayObject()) {
    // A clip is addressed by its path (its toString is not asked), so of
    // two clips with the same name the first one is the target.
    SetTargetPath(s.a, static_cast<DisplayObject*>(o)->DotPath());
  } else if (t.IsUndefined() && s.a.rules.undefinedTargetIsInvalid) {
    ChangeTarget(s.a, nullptr);
  } else {
    SetTargetPath(s.a, s.rt.ToString(t));
  }
  return Flow::Normal;
}

// ---- The host.

Flow OpGetURL(Step& s) {
  std::string url = CodeString(s.a, s.d.CString());
  std::string target = CodeString(s.a, s.d.CString());
  DoGetURL(s.a, url, target);
  return Flow::Normal;
}

Flow OpGetURL2(Step& s) {
  const uint8_t flags = s.d.U8();  // send-variables method and load flags
  Value target = Pop(s.a);
  Value url = Pop(s.a);
  if (flags & 0x80) {  // loadVariables into the clip the target names
    Object* clip = target.IsObject() ? target.AsObject() : ResolvePath(s.a, s.a.target, s.rt.ToString(target));
    if (clip && clip->IsDisplayObject()) QueueClipVariables(s.rt, clip, s.rt.ToString(url));
    return Flow::Normal;
  }
  if ((flags & 0x40) && !s.rt.ToString(url).empty()) {  // loadMovie into the clip the target names
    Object* clip = target.IsObject() ? target.AsObject() : ResolvePath(s.a, s.a.target, s.rt.ToString(target));
    if (clip && clip->IsDisplayObject()) QueueMovieLoad(s.rt, nullptr, Value(clip), s.rt.ToString(url));
    return Flow::Normal;
  }
  std::string t = target.IsObject() && target.AsObject()->IsDisplayObject()
                      ? static_cast<DisplayObject*>(target.AsObject())->TargetPath()
                      : s.rt.ToString(target);
  DoGetURL(s.a, s.rt.ToString(url), t);
  return Flow::Normal;
}

Flow OpTrace(Step& s) {
  Value v = Pop(s.a);
  s.rt.Trace(v.IsUndefined() ? std::string("undefined") : s.rt.ToString(v));
  return Flow::Normal;
}

// ---- Clips by target.

Flow OpGetProperty(Step& s) {
  double idx = s.rt.ToNumber(Pop(s.a));
  Value t = Pop(s.a);
  DisplayObject* obj = TargetFromValue(s.a, t);
  if (!obj || std::isnan(idx)) PushV(s.a, Value());
  else PushV(s.a, display::GetDisplayProperty(s.rt, obj, ToInt32Saturating(idx)));
  return Flow::Normal;
}

Flow OpSetProperty(Step& s) {
  Value v = Pop(s.a);
  double idx = s.rt.ToNumber(Pop(s.a));
  Value t = Pop(s.a);
  DisplayObject* obj = TargetFromValue(s.a, t);
  if (obj && !std::isnan(idx)) {
    display::SetDisplayProperty(s.rt, obj, ToInt32Saturating(idx), v);
  } else if (!std::isnan(idx)) {
    // Without a target the value is still converted as the property would
    // (valueOf or toString run): text for _name, nothing for the paths,
    // a number for the rest.
    const int i = ToInt32Saturating(idx);
    if (i == display::kPropName) s.rt.ToString(v);
    else if (i != display::kPropTarget && i != display::kPropDropTarget && i != display::kPropUrl) s.rt.ToNumber(v);
  }
  return Flow::Normal;
}

Flow OpCloneSprite(Step& s) {
  double depth = s.rt.ToNumber(Pop(s.a));
  std::string name = s.rt.ToString(Pop(s.a));
  Value src = Pop(s.a);
  DisplayObject* from = TargetFromValue(s.a, src);
  if (from && from->AsClip() && !std::isnan(depth))
    PlayerOf(s.rt).Duplicate(from->AsClip(), name, static_cast<int>(std::clamp(depth, -1e9, 1e9)) - 16384, nullptr);
  return Flow::Normal;
}

Flow OpRemoveSprite(Step& s) {
  Value t = Pop(s.a);
  RemoveSprite(s.a, TargetFromValue(s.a, t));
  return Flow::Normal;
}

Flow OpStartDrag(Step& s) {
  Runtime& rt = s.rt;
  Value t = Pop(s.a);
  bool lock = rt.ToBoolean(Pop(s.a));
  bool constrain = rt.ToBoolean(Pop(s.a));
  std::optional<swf::Rect> bounds;
  if (constrain) {
    double y2 = rt.ToNumber(Pop(s.a)), x2 = rt.ToNumber(Pop(s.a));
    double y1 = rt.ToNumber(Pop(s.a)), x1 = rt.ToNumber(Pop(s.a));
    swf::Rect r;
    r.xmin = ToInt32Saturating(x1 * 20);
    r.ymin = ToInt32Saturating(y1 * 20);
    r.xmax = ToInt32Saturating(x2 * 20);
    r.ymax = ToInt32Saturating(y2 * 20);
    bounds = r;
  }
  DisplayObject* obj = TargetFromValue(s.a, t);
  if (obj && obj->AsClip()) display::StartDrag(rt, obj->AsClip(), lock, bounds);
  return Flow::Normal;
}

Flow OpEndDrag(Step& s) {
  PlayerOf(s.rt).dragClip = nullptr;
  return Flow::Normal;
}

}  // namespace vlm::avm1
