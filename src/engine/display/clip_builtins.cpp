// MovieClip, Button and TextField methods.
#include <cmath>

#include "avm1/builtins_util.h"
#include "avm1/interpreter.h"
#include "display/clip_props.h"
#include "display/player.h"

namespace vlm::avm1 {

using display::DisplayObject;
using display::MovieClip;
using display::Player;

namespace {

MovieClip* ThisClip(CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o || !o->IsDisplayObject()) return nullptr;
  auto* mc = static_cast<DisplayObject*>(o)->AsClip();
  return mc && !mc->removed ? mc : nullptr;
}

DisplayObject* ThisDisplay(CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o || !o->IsDisplayObject()) return nullptr;
  auto* d = static_cast<DisplayObject*>(o);
  return d->removed ? nullptr : d;
}

// gotoAndPlay / gotoAndStop: a frame number or a label.
Value GotoFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() == 0) return Value();
  bool play = c.callee->magic == 1;
  int frame = -1;
  if (c[0].IsString()) {
    double n = StringToNumber(c[0].AsString(), 5);
    if (!std::isnan(n)) {
      frame = static_cast<int>(n) - 1;
    } else if (mc->timeline) {
      auto f = mc->timeline->FindLabel(c[0].AsString());
      if (!f) return Value();
      frame = *f;
    }
  } else {
    double n = rt.ToNumber(c[0]);
    if (std::isnan(n)) return Value();
    frame = static_cast<int>(n) - 1;
  }
  mc->player.Goto(mc, frame, play);
  return Value();
}

Value PlayFn(Runtime& rt, CallArgs& c) {
  if (MovieClip* mc = ThisClip(c)) mc->playing = c.callee->magic == 1;
  return Value();
}

Value NextPrevFn(Runtime& rt, CallArgs& c) {
  if (MovieClip* mc = ThisClip(c)) {
    if (c.callee->magic == 1) mc->player.NextFrame(mc);
    else mc->player.PrevFrame(mc);
  }
  return Value();
}

Value AttachMovieFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() < 3) return Value();
  double depth = rt.ToNumber(c[2]);
  if (std::isnan(depth)) return Value();
  MovieClip* clip = mc->player.AttachMovie(mc, rt.ToString(c[0]), rt.ToString(c[1]), static_cast<int>(depth),
                                           c[3].AsObject());
  return clip ? Value(static_cast<Object*>(clip)) : Value();
}

Value CreateEmptyFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() < 2) return Value();
  double depth = rt.ToNumber(c[1]);
  if (std::isnan(depth)) return Value();
  MovieClip* clip = mc->player.CreateEmptyClip(mc, rt.ToString(c[0]), static_cast<int>(depth));
  return clip ? Value(static_cast<Object*>(clip)) : Value();
}

Value DuplicateFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() < 2) return Value();
  double depth = rt.ToNumber(c[1]);
  if (std::isnan(depth)) return Value();
  MovieClip* clip = mc->player.Duplicate(mc, rt.ToString(c[0]), static_cast<int>(depth), c[2].AsObject());
  return clip ? Value(static_cast<Object*>(clip)) : Value();
}

Value RemoveFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  if (d && d->depth >= 0 && !d->IsRoot()) d->player.Remove(d);
  return Value();
}

Value UnloadFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // The clip stays, emptied of its content.
  std::vector<DisplayObject*> kids;
  for (auto& [d, child] : mc->children) kids.push_back(child);
  for (auto* k : kids) mc->player.Remove(k);
  mc->timeline = nullptr;
  mc->currentFrame = 0;
  return Value();
}

Value GetDepthFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  return d ? Value(static_cast<double>(d->depth)) : Value();
}

Value SwapDepthsFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  if (!d || c.size() == 0) return Value();
  if (Object* o = c[0].AsObject(); o && o->IsDisplayObject()) {
    auto* other = static_cast<DisplayObject*>(o);
    if (other->parent == d->parent) d->player.SwapDepths(d, other->depth);
  } else if (!c[0].IsObject()) {
    double depth = rt.ToNumber(c[0]);
    if (!std::isnan(depth)) d->player.SwapDepths(d, static_cast<int>(depth));
  }
  return Value();
}

Value NextDepthFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  return mc ? Value(static_cast<double>(mc->player.NextHighestDepth(mc))) : Value();
}

Value InstanceAtDepthFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  DisplayObject* d = mc->ChildAt(rt.ToInt32(c[0]));
  return d && d->kind() != Object::Kind::Other ? Value(static_cast<Object*>(d)) : Value();
}

Object* Rect(Runtime& rt, double x0, double x1, double y0, double y1) {
  Object* r = rt.NewObject();
  rt.Set(r, "xMin", Value(x0));
  rt.Set(r, "xMax", Value(x1));
  rt.Set(r, "yMin", Value(y0));
  rt.Set(r, "yMax", Value(y1));
  return r;
}

Value GetBoundsFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  if (!d) return Value();
  render::Matrix m = d->WorldMatrix();
  DisplayObject* space = d;
  if (Object* o = c[0].AsObject(); o && o->IsDisplayObject()) space = static_cast<DisplayObject*>(o);
  render::Matrix inv;
  if (c.size() > 0 && space->WorldMatrix().Invert(inv)) m = inv * m;
  else if (c.size() == 0) m = render::Matrix();
  swf::Rect r;
  if (!d->BoundsIn(m, r)) return Value(Rect(rt, 6710886.35, 6710886.35, 6710886.35, 6710886.35));
  return Value(Rect(rt, r.xmin / 20.0, r.xmax / 20.0, r.ymin / 20.0, r.ymax / 20.0));
}

Value HitTestFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  if (!d || c.size() == 0) return Value(false);
  if (c.size() >= 2) {
    double x = rt.ToNumber(c[0]) * 20, y = rt.ToNumber(c[1]) * 20;
    bool shape = c.size() > 2 && rt.ToBoolean(c[2]);
    render::Matrix inv;
    if (!d->WorldMatrix().Invert(inv)) return Value(false);
    double lx, ly;
    inv.Apply(x, y, lx, ly);
    return Value(d->HitTestLocal(lx, ly, shape));
  }
  Object* o = c[0].AsObject();
  if (!o || !o->IsDisplayObject()) return Value(false);
  auto* other = static_cast<DisplayObject*>(o);
  swf::Rect a, b;
  if (!d->BoundsIn(d->WorldMatrix(), a) || !other->BoundsIn(other->WorldMatrix(), b)) return Value(false);
  return Value(a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax);
}

Value PointConvert(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  Object* pt = c[0].AsObject();
  if (!d || !pt) return Value();
  double x = rt.ToNumber(rt.Get(pt, "x")) * 20, y = rt.ToNumber(rt.Get(pt, "y")) * 20;
  render::Matrix m = d->WorldMatrix();
  if (c.callee->magic == 1 && !m.Invert(m)) return Value();
  double ox, oy;
  m.Apply(x, y, ox, oy);
  rt.Set(pt, "x", Value(ox / 20));
  rt.Set(pt, "y", Value(oy / 20));
  return Value();
}

Value StartDragFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  std::optional<swf::Rect> bounds;
  if (c.size() >= 5) {
    swf::Rect r;
    r.xmin = static_cast<int32_t>(rt.ToNumber(c[1]) * 20);
    r.ymin = static_cast<int32_t>(rt.ToNumber(c[2]) * 20);
    r.xmax = static_cast<int32_t>(rt.ToNumber(c[3]) * 20);
    r.ymax = static_cast<int32_t>(rt.ToNumber(c[4]) * 20);
    bounds = r;
  }
  display::StartDrag(rt, mc, rt.ToBoolean(c[0]), bounds);
  return Value();
}

Value StopDragFn(Runtime& rt, CallArgs& c) {
  rt.player()->dragClip = nullptr;
  return Value();
}

Value BytesFn(Runtime& rt, CallArgs& c) {
  return Value(static_cast<double>(rt.player()->movie().header.declaredLength));
}

Value SwfVersionFn(Runtime& rt, CallArgs& c) { return Value(static_cast<double>(rt.version())); }

Value ClipGetUrl(Runtime& rt, CallArgs& c) {
  std::string url = rt.ToString(c[0]);
  std::string lower = url.substr(0, 10);
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "fscommand:") rt.host().FSCommand(url.substr(10), rt.ToString(c[1]));
  else rt.Warn("getURL(\"" + url + "\") is not supported (no network or browser)");
  return Value();
}

Value ClipNotImplemented(Runtime& rt, CallArgs& c) {
  rt.NotImplemented("MovieClip." + c.callee->nativeName);
  return Value();
}

Value MovieClipCtor(Runtime& rt, CallArgs& c) { return c.construct ? c.thisv : Value(); }

Value ButtonCtor(Runtime& rt, CallArgs& c) { return c.construct ? c.thisv : Value(); }

}  // namespace

void InstallMovieClipBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  rt.movieClipProto = proto;
  rt.movieClipCtor = rt.NewClass("MovieClip", MovieClipCtor, proto);
  rt.Method(proto, "gotoAndPlay", GotoFn, 1);
  rt.Method(proto, "gotoAndStop", GotoFn, 0);
  rt.Method(proto, "play", PlayFn, 1);
  rt.Method(proto, "stop", PlayFn, 0);
  rt.Method(proto, "nextFrame", NextPrevFn, 1);
  rt.Method(proto, "prevFrame", NextPrevFn, 0);
  rt.Method(proto, "attachMovie", AttachMovieFn);
  rt.Method(proto, "createEmptyMovieClip", CreateEmptyFn);
  rt.Method(proto, "duplicateMovieClip", DuplicateFn);
  rt.Method(proto, "removeMovieClip", RemoveFn);
  rt.Method(proto, "unloadMovie", UnloadFn);
  rt.Method(proto, "getDepth", GetDepthFn);
  rt.Method(proto, "swapDepths", SwapDepthsFn);
  rt.Method(proto, "getNextHighestDepth", NextDepthFn);
  rt.Method(proto, "getInstanceAtDepth", InstanceAtDepthFn);
  rt.Method(proto, "getBounds", GetBoundsFn);
  rt.Method(proto, "getRect", GetBoundsFn);
  rt.Method(proto, "hitTest", HitTestFn);
  rt.Method(proto, "localToGlobal", PointConvert, 0);
  rt.Method(proto, "globalToLocal", PointConvert, 1);
  rt.Method(proto, "startDrag", StartDragFn);
  rt.Method(proto, "stopDrag", StopDragFn);
  rt.Method(proto, "getBytesLoaded", BytesFn);
  rt.Method(proto, "getBytesTotal", BytesFn);
  rt.Method(proto, "getSWFVersion", SwfVersionFn);
  rt.Method(proto, "getURL", ClipGetUrl);
  for (const char* name : {"loadMovie", "loadVariables", "setMask", "createTextField", "beginFill",
                           "beginGradientFill", "lineStyle", "moveTo", "lineTo", "curveTo", "endFill", "clear",
                           "attachAudio", "attachBitmap"})
    rt.Method(proto, name, ClipNotImplemented);

  Object* bproto = rt.NewObject();
  rt.buttonProto = bproto;
  rt.NewClass("Button", ButtonCtor, bproto);
  rt.Method(bproto, "getDepth", GetDepthFn);
  rt.Method(bproto, "swapDepths", SwapDepthsFn);

  Object* tproto = rt.NewObject();
  rt.textFieldProto = tproto;
  rt.NewClass("TextField", ButtonCtor, tproto);
  rt.Method(tproto, "getDepth", GetDepthFn);
  rt.Method(tproto, "removeTextField", RemoveFn);
}

}  // namespace vlm::avm1
