// MovieClip, Button and TextField methods.
#include <algorithm>
#include <cmath>

#include "avm1/builtins_geom.h"
#include "avm1/builtins_util.h"
#include "avm1/interpreter.h"
#include "display/clip_drawing.h"
#include "display/clip_props.h"
#include "display/player.h"

namespace vlm::avm1 {

using display::DisplayObject;
using display::MovieClip;
using display::Player;

// Resolves `this` to a live clip. It gives null for non-display objects, for display objects that
// are not clips and for clips marked removed, so every clip method quietly does nothing on them.
MovieClip* ThisClip(CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o || !o->IsDisplayObject()) return nullptr;
  auto* mc = static_cast<DisplayObject*>(o)->AsClip();
  return mc && !mc->removed ? mc : nullptr;
}

namespace {

// Like ThisClip, but it accepts any kind of display object, for the methods that buttons and text
// fields share.
DisplayObject* ThisDisplay(CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o || !o->IsDisplayObject()) return nullptr;
  auto* d = static_cast<DisplayObject*>(o);
  return d->removed ? nullptr : d;
}

// The clip a slash path ("/a/b", "../c", "d") names from `from`.
MovieClip* ClipAtSlashPath(Runtime& rt, MovieClip* from, const std::string& path) {
  // A leading slash starts at the root. Empty segments (from "//" or a trailing "/") are skipped
  // and ".." climbs to the parent. Any other segment looks up a child clip by name, using the
  // heap's case rule. A name that matches nothing or a non-clip ends the walk with null. Example:
  // "/a/b" goes root, then its child a, then a's child b.
  DisplayObject* cur = from;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    cur = from->Root();
    i = 1;
  }
  while (cur && i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    i = j + 1;
    if (seg.empty()) continue;
    if (seg == "..") {
      cur = cur->parent;
      continue;
    }
    MovieClip* clip = cur->AsClip();
    cur = clip ? clip->ChildByName(seg, rt.heap().caseSensitive()) : nullptr;
  }
  return cur ? cur->AsClip() : nullptr;
}

// gotoAndPlay / gotoAndStop: a frame number or a label.
Value GotoFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() == 0) return Value();
  // The registration gives magic 1 to gotoAndPlay and 0 to gotoAndStop.
  bool play = c.callee->magic == 1;
  int frame = -1;
  if (c[0].IsString()) {
    std::string s = c[0].AsString();
    // "path:frame" goes to the frame of the clip the slash path names
    // ("/" is the root), as the goto action does.
    if (size_t colon = s.rfind(':'); colon != std::string::npos) {
      // rfind takes the last colon, so "/a:b:3" splits into the path "/a:b" and the frame "3".
      mc = ClipAtSlashPath(rt, mc, s.substr(0, colon));
      if (!mc) return Value();
      s = s.substr(colon + 1);
    }
    // A string that reads as a number is a 1-based frame, so "3" becomes index 2. Anything else is
    // a label, and an unknown label does nothing. A clip without a timeline keeps frame at -1 and
    // still calls Goto.
    double n = StringToNumber(s, 5);
    if (!std::isnan(n)) {
      // The clamp keeps the int cast defined for huge or infinite numbers. Frame 0 or below gives
      // an index of -1 or less, which is left to Goto.
      frame = static_cast<int>(std::clamp(n, -1e9, 1e9)) - 1;
    } else if (mc->timeline) {
      auto f = mc->timeline->FindLabel(s);
      if (!f) return Value();
      frame = *f;
    }
  } else {
    double n = rt.ToNumber(c[0]);
    if (std::isnan(n)) return Value();
    frame = static_cast<int>(std::clamp(n, -1e9, 1e9)) - 1;
  }
  mc->player.Goto(mc, frame, play);
  return Value();
}

Value PlayFn(Runtime& rt, CallArgs& c) {
  // play (magic 1) and stop (magic 0) only set the playing flag; neither moves the current frame.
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
  // A NaN depth gives undefined and creates nothing.
  if (std::isnan(depth)) return Value();
  MovieClip* clip = mc->player.AttachMovie(mc, rt.ToString(c[0]), rt.ToString(c[1]), avm1::ToInt32Saturating(depth),
                                           c[3].AsObject());
  return clip ? Value(static_cast<Object*>(clip)) : Value();
}

Value CreateEmptyFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() < 2) return Value();
  double depth = rt.ToNumber(c[1]);
  if (std::isnan(depth)) return Value();
  MovieClip* clip = mc->player.CreateEmptyClip(mc, rt.ToString(c[0]), avm1::ToInt32Saturating(depth));
  return clip ? Value(static_cast<Object*>(clip)) : Value();
}

Value DuplicateFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() < 2) return Value();
  double depth = rt.ToNumber(c[1]);
  if (std::isnan(depth)) return Value();
  MovieClip* clip = mc->player.Duplicate(mc, rt.ToString(c[0]), avm1::ToInt32Saturating(depth), c[2].AsObject());
  return clip ? Value(static_cast<Object*>(clip)) : Value();
}

Value RemoveFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  // Objects at a negative depth and the root clip are left in place.
  if (d && d->depth >= 0 && !d->IsRoot()) d->player.Remove(d);
  return Value();
}

Value UnloadFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc) return Value();
  // The clip stays, emptied of its content.
  std::vector<DisplayObject*> kids;
  // The children are copied first so that Remove can change mc->children without disturbing this
  // loop.
  for (auto& [d, child] : mc->children) kids.push_back(child);
  for (auto* k : kids) mc->player.Remove(k);
  // Dropping the timeline and resetting the frame leaves an empty clip that keeps its name and
  // depth.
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
  // A display object argument swaps with that object's depth, but only if the two share a parent.
  // Other objects are ignored. Non-objects are read as a depth number.
  if (Object* o = c[0].AsObject(); o && o->IsDisplayObject()) {
    auto* other = static_cast<DisplayObject*>(o);
    if (other->parent == d->parent) d->player.SwapDepths(d, other->depth);
  } else if (!c[0].IsObject()) {
    double depth = rt.ToNumber(c[0]);
    if (!std::isnan(depth)) d->player.SwapDepths(d, avm1::ToInt32Saturating(depth));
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
  if (!d) return Value();
  // A shape or static text there stands for this clip, as by name.
  return Value(d->kind() == Object::Kind::Other ? static_cast<Object*>(mc) : static_cast<Object*>(d));
}

// Builds the {xMin, xMax, yMin, yMax} object that getBounds returns, in pixels.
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
  // With no argument the bounds are in the object's own space (identity matrix). With an argument,
  // world coordinates are mapped into the target's space through its inverted world matrix. If
  // that matrix cannot be inverted, the world matrix is kept and stage bounds result. A
  // non-display argument leaves space as d, which gives the object's own space again.
  if (Object* o = c[0].AsObject(); o && o->IsDisplayObject()) space = static_cast<DisplayObject*>(o);
  render::Matrix inv;
  if (c.size() > 0 && space->WorldMatrix().Invert(inv)) m = inv * m;
  else if (c.size() == 0) m = render::Matrix();
  swf::Rect r;
  // An object with nothing to bound reports the same value for all four edges.
  if (!d->BoundsIn(m, r)) return Value(Rect(rt, 6710886.35, 6710886.35, 6710886.35, 6710886.35));
  // Converts twips to pixels: 200 twips become 10.
  return Value(Rect(rt, r.xmin / 20.0, r.xmax / 20.0, r.ymin / 20.0, r.ymax / 20.0));
}

Value HitTestFn(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ThisDisplay(c);
  if (!d || c.size() == 0) return Value(false);
  // With two or more arguments, the stage point in pixels is taken to twips and mapped into local
  // space for HitTestLocal, and a true third argument asks for a shape test. With one argument,
  // the test is whether the two world bounding boxes overlap, and touching edges count.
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
  // globalToLocal (magic 1) maps through the inverted world matrix, and a singular matrix leaves
  // the point unchanged. localToGlobal applies the world matrix directly. Example: for a clip at
  // x=100 with no scale, local (5,0) becomes global (105,0).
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
  // A constraint rect is built only when all four edge arguments are given. Otherwise the drag is
  // unconstrained.
  if (c.size() >= 5) {
    swf::Rect r;
    r.xmin = avm1::ToInt32Saturating(rt.ToNumber(c[1]) * 20);
    r.ymin = avm1::ToInt32Saturating(rt.ToNumber(c[2]) * 20);
    r.xmax = avm1::ToInt32Saturating(rt.ToNumber(c[3]) * 20);
    r.ymax = avm1::ToInt32Saturating(rt.ToNumber(c[4]) * 20);
    bounds = r;
  }
  display::StartDrag(rt, mc, rt.ToBoolean(c[0]), bounds);
  return Value();
}

Value StopDragFn(Runtime& rt, CallArgs& c) {
  // This clears the player's drag whichever clip it is called on.
  rt.player()->dragClip = nullptr;
  return Value();
}

Value BytesFn(Runtime& rt, CallArgs& c) {
  // getBytesLoaded and getBytesTotal both report the header's declared length, so the two always
  // match.
  return Value(static_cast<double>(rt.player()->movie().header.declaredLength));
}

Value SwfVersionFn(Runtime& rt, CallArgs& c) { return Value(static_cast<double>(rt.version())); }

Value ClipGetUrl(Runtime& rt, CallArgs& c) {
  std::string url = rt.ToString(c[0]);
  // Only the first ten characters are compared, case-insensitively, against "fscommand:". The rest
  // of the URL is the command and c[1] is its argument. Any other URL only produces a warning.
  std::string lower = url.substr(0, 10);
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "fscommand:") rt.host().FSCommand(url.substr(10), rt.ToString(c[1]));
  else rt.Warn("getURL(\"" + url + "\") is not supported (no network or browser)");
  return Value();
}

Value CreateTextFieldFn(Runtime& rt, CallArgs& c) {
  MovieClip* mc = ThisClip(c);
  if (!mc || c.size() < 6) return Value();
  double depth = rt.ToNumber(c[1]);
  if (std::isnan(depth)) return Value();
  swf::Rect r;
  // The field's rect starts at 0,0 and holds the width and height in twips. The x and y arguments
  // go to the matrix translation below instead.
  r.xmax = avm1::ToInt32Saturating(rt.ToNumber(c[4]) * 20);
  r.ymax = avm1::ToInt32Saturating(rt.ToNumber(c[5]) * 20);
  display::TextObject* t = mc->player.CreateTextField(mc, rt.ToString(c[0]), avm1::ToInt32Saturating(depth), r);
  if (!t) return Value();
  t->matrix.tx = rt.ToNumber(c[2]) * 20;
  t->matrix.ty = rt.ToNumber(c[3]) * 20;
  return Value(static_cast<Object*>(t));
}

// --- Color: a clip's colour transform seen as RGB and percentages.

DisplayObject* ColorTarget(Runtime& rt, CallArgs& c) {
  // The target stored by the constructor is used directly when it is an object that rt.Live gives
  // back as a display object. A string is resolved as a path from the root on every call.
  Object* self = c.thisv.AsObject();
  if (!self) return nullptr;
  const Property* p = self->FindOwn("__target");
  if (!p) return nullptr;
  Value t = p->value;
  if (Object* o = rt.Live(t.AsObject()); o && o->IsDisplayObject()) return static_cast<DisplayObject*>(o);
  if (t.IsString()) {
    Value v = GetVariableFrom(rt, rt.player()->root(), t.AsString());
    if (Object* o = v.AsObject(); o && o->IsDisplayObject()) return static_cast<DisplayObject*>(o);
  }
  return nullptr;
}

Value ColorCtor(Runtime& rt, CallArgs& c) {
  Object* self = c.construct ? c.thisv.AsObject() : nullptr;
  if (!self) return Value();
  // The target is stored hidden and undeletable, exactly as given, and is resolved only when a
  // method runs.
  self->DefineOwn("__target", c[0], kDontEnum | kDontDelete);
  return c.thisv;
}

Value ColorSetRGB(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ColorTarget(rt, c);
  if (!d || c.size() == 0) return Value();
  uint32_t rgb = static_cast<uint32_t>(rt.ToInt32(c[0]));
  // Zeroing the multipliers and putting the colour in the offsets makes the clip a flat colour.
  // For example, 0xFF8000 gives offsets 255, 128 and 0. The alpha terms are left untouched.
  d->cxform.rMul = d->cxform.gMul = d->cxform.bMul = 0;
  d->cxform.rAdd = (rgb >> 16) & 0xFF;
  d->cxform.gAdd = (rgb >> 8) & 0xFF;
  d->cxform.bAdd = rgb & 0xFF;
  return Value();
}

Value ColorGetRGB(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ColorTarget(rt, c);
  if (!d) return Value();
  // Reads each offset back cut to its low byte and packs the three bytes as 0xRRGGBB.
  auto comp = [](double v) { return static_cast<uint32_t>(avm1::ToInt32Saturating(v) & 0xFF); };
  return Value(static_cast<double>((comp(d->cxform.rAdd) << 16) | (comp(d->cxform.gAdd) << 8) | comp(d->cxform.bAdd)));
}

Value ColorSetTransform(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ColorTarget(rt, c);
  Object* t = c[0].AsObject();
  if (!d || !t) return Value();
  // Only fields present on the object are changed, and NaN leaves a field as it was. Percentages
  // (the a fields) are divided by 100 into multipliers, so ra 50 becomes rMul 0.5. Offsets (the b
  // fields) are kept as given.
  auto field = [&](const char* name, double& target, double scale) {
    if (!rt.Has(t, name)) return;
    double v = rt.ToNumber(rt.Get(t, name));
    if (!std::isnan(v)) target = v / scale;
  };
  field("ra", d->cxform.rMul, 100);
  field("ga", d->cxform.gMul, 100);
  field("ba", d->cxform.bMul, 100);
  field("aa", d->cxform.aMul, 100);
  field("rb", d->cxform.rAdd, 1);
  field("gb", d->cxform.gAdd, 1);
  field("bb", d->cxform.bAdd, 1);
  field("ab", d->cxform.aAdd, 1);
  return Value();
}

Value ColorGetTransform(Runtime& rt, CallArgs& c) {
  DisplayObject* d = ColorTarget(rt, c);
  if (!d) return Value();
  Object* t = rt.NewObject();
  rt.Set(t, "ra", Value(d->cxform.rMul * 100));
  rt.Set(t, "rb", Value(d->cxform.rAdd));
  rt.Set(t, "ga", Value(d->cxform.gMul * 100));
  rt.Set(t, "gb", Value(d->cxform.gAdd));
  rt.Set(t, "ba", Value(d->cxform.bMul * 100));
  rt.Set(t, "bb", Value(d->cxform.bAdd));
  rt.Set(t, "aa", Value(d->cxform.aMul * 100));
  rt.Set(t, "ab", Value(d->cxform.aAdd));
  return Value(t);
}

// Called as a plain function it returns undefined; called as a constructor it returns the new
// object.
Value MovieClipCtor(Runtime& rt, CallArgs& c) { return c.construct ? c.thisv : Value(); }

Value ButtonCtor(Runtime& rt, CallArgs& c) { return c.construct ? c.thisv : Value(); }

}  // namespace

void InstallMovieClipBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  rt.movieClipProto = proto;
  rt.movieClipCtor = rt.NewClass("MovieClip", MovieClipCtor, proto);
  rt.Methods(proto, {
      {"gotoAndPlay", GotoFn, 1},
      {"gotoAndStop", GotoFn, 0},
      {"play", PlayFn, 1},
      {"stop", PlayFn, 0},
      {"nextFrame", NextPrevFn, 1},
      {"prevFrame", NextPrevFn, 0},
      {"attachMovie", AttachMovieFn},
      {"createEmptyMovieClip", CreateEmptyFn},
      {"duplicateMovieClip", DuplicateFn},
      {"removeMovieClip", RemoveFn},
      {"unloadMovie", UnloadFn},
      {"getDepth", GetDepthFn},
      {"swapDepths", SwapDepthsFn},
      {"getNextHighestDepth", NextDepthFn},
      {"getInstanceAtDepth", InstanceAtDepthFn},
      {"getBounds", GetBoundsFn},
      {"getRect", GetBoundsFn},
      {"hitTest", HitTestFn},
      {"localToGlobal", PointConvert, 0},
      {"globalToLocal", PointConvert, 1},
      {"startDrag", StartDragFn},
      {"stopDrag", StopDragFn},
      {"getBytesLoaded", BytesFn},
      {"getBytesTotal", BytesFn},
      {"getSWFVersion", SwfVersionFn},
      {"getURL", ClipGetUrl},
      {"createTextField", CreateTextFieldFn},
      // Not implemented yet.
      {"loadMovie"},
      {"loadVariables"},
      {"attachAudio"},
  }, "MovieClip");
  InstallClipDrawing(rt, proto);
  InstallClipTransform(rt, proto);

  Object* bproto = rt.NewObject();
  rt.buttonProto = bproto;
  rt.NewClass("Button", ButtonCtor, bproto);
  rt.Methods(bproto, {
      {"getDepth", GetDepthFn},
      {"swapDepths", SwapDepthsFn},
  });
  // Clips and buttons are enabled and show the hand cursor unless a script
  // sets their own property.
  for (Object* p : {proto, bproto}) {
    p->DefineOwn("enabled", Value(true), avm1::kDontEnum);
    p->DefineOwn("useHandCursor", Value(true), avm1::kDontEnum);
  }

  Object* cproto = rt.NewObject();
  rt.NewClass("Color", ColorCtor, cproto);
  rt.Methods(cproto, {
      {"setRGB", ColorSetRGB},
      {"getRGB", ColorGetRGB},
      {"setTransform", ColorSetTransform},
      {"getTransform", ColorGetTransform},
  });

  Object* tproto = rt.NewObject();
  rt.textFieldProto = tproto;
  // TextField reuses ButtonCtor, which only returns the constructed object.
  rt.NewClass("TextField", ButtonCtor, tproto);
  rt.Methods(tproto, {
      {"getDepth", GetDepthFn},
      {"removeTextField", RemoveFn},
  });
}

}  // namespace vlm::avm1
