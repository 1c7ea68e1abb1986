/*
 * Reads and writes the built-in properties of display objects. Names are matched through
 * PropertyIndex, and GetDisplayProperty and SetDisplayProperty work by index; the path-like names
 * _root, _parent, _global and _levelN are handled separately. Positions live on the object's
 * matrix in twips and scripts see pixels (twips divided by 20). Scale and rotation pass through
 * the object's cached transform, so a value a script sets reads back unchanged. Quality, focus
 * rectangle, sound buffer time and drag state are kept on the Player that every object shares. A
 * text field's bound variable is read and written on the field's parent timeline.
 */
#include "display/clip_props.h"

#include <cmath>
#include <cstring>

#include "avm1/interpreter.h"
#include "display/player.h"

namespace vlm::display {

using avm1::Value;
using avm1::ToInt32Saturating;

namespace {

// Indexed by PropIndex, so this order must match the enum in clip_props.h one for one.
const char* const kNames[kPropCount] = {
    "_x",          "_y",     "_xscale",    "_yscale",      "_currentframe", "_totalframes",
    "_alpha",      "_visible", "_width",   "_height",      "_rotation",     "_target",
    "_framesloaded", "_name", "_droptarget", "_url",       "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Only `a` is case-folded, so `b` must already be lower case: "_X" matches "_x", but no `a` can
// match a `b` that holds upper-case letters.
bool EqualsIgnoreCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}


// Exact comparison with upper-case names; any other string, lower-case ones included, counts as
// HIGH.
int QualityLevel(const std::string& q) {
  if (q == "LOW") return 0;
  if (q == "MEDIUM") return 1;
  if (q == "BEST") return 3;
  return 2;  // HIGH
}

}  // namespace

// Every known name starts with '_' and has at least two characters, so other names are rejected
// before the linear scan. The match is always case-insensitive, whatever the movie's version.
int PropertyIndex(const std::string& name) {
  if (name.size() < 2 || name[0] != '_') return -1;
  for (int i = 0; i < kPropCount; ++i)
    if (EqualsIgnoreCase(name, kNames[i])) return i;
  return -1;
}

bool GetSpecialProperty(avm1::Runtime& rt, DisplayObject* obj, const std::string& name, Value& out) {
  // The shortest name handled here, "_root", has five characters, so shorter names can't match.
  if (name.size() < 5 || name[0] != '_') return false;
  // These names follow the movie's case rules (exact from version 7 on).
  auto is = [&](const std::string& n, const char* what) {
    return rt.rules().caseSensitiveNames ? n == what : EqualsIgnoreCase(n, what);
  };
  if (is(name, "_root")) {
    out = Value(static_cast<avm1::Object*>(obj->Root()));
    return true;
  }
  if (is(name, "_parent")) {
    out = obj->parent ? Value(static_cast<avm1::Object*>(obj->parent)) : Value();
    return true;
  }
  // When the movie's rules have no _global, the name falls through and false is returned.
  if (is(name, "_global") && rt.rules().hasGlobal) {
    out = Value(rt.global);
    return true;
  }
  // At least one character must follow "_level", and all of them must be decimal digits:
  // "_level12" reads level 12, "_level007" reads level 7 through atoi, and "_level1a" returns
  // false.
  if (name.size() > 6 && is(name.substr(0, 6), "_level")) {
    for (size_t i = 6; i < name.size(); ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    MovieClip* level = obj->player.LevelClip(std::atoi(name.c_str() + 6));
    // A level with no clip is not treated as special, so false is returned.
    if (!level) return false;
    out = Value(static_cast<avm1::Object*>(level));
    return true;
  }
  return false;
}

Value GetDisplayProperty(avm1::Runtime& rt, DisplayObject* obj, int index) {
  MovieClip* clip = obj->AsClip();
  Player& player = obj->player;
  switch (index) {
    case kPropX:
      return Value(obj->matrix.tx / 20.0);
    case kPropY:
      return Value(obj->matrix.ty / 20.0);
    case kPropXScale:
      obj->CacheTransform();
      return Value(obj->xscale);
    case kPropYScale:
      obj->CacheTransform();
      return Value(obj->yscale);
    case kPropCurrentFrame:
      // currentFrame is -1 before the first frame runs, so the clamp makes it read 1; a non-clip
      // reads frame 1 of 1.
      return Value(clip ? static_cast<double>(std::max(0, clip->currentFrame) + 1) : 1.0);
    case kPropTotalFrames:
    case kPropFramesLoaded:
      // _framesloaded reports the total, so every frame reads as loaded; TotalFrames is never
      // below 1.
      return Value(clip ? static_cast<double>(clip->TotalFrames()) : 1.0);
    case kPropAlpha:
      return Value(obj->cxform.aMul * 100.0);
    case kPropVisible:
      return Value(obj->visible);
    case kPropWidth:
    case kPropHeight: {
      swf::Rect r;
      // Bounds are taken through the object's own matrix, so the size includes its scale and
      // rotation; an empty object reads 0.
      if (!obj->BoundsIn(obj->matrix, r)) return Value(0.0);
      double w = index == kPropWidth ? r.xmax - r.xmin : r.ymax - r.ymin;
      return Value(w / 20.0);
    }
    case kPropRotation:
      obj->CacheTransform();
      return Value(obj->rotation);
    case kPropTarget:
      return Value(obj->TargetPath());
    case kPropName:
      return Value(obj->name);
    case kPropDropTarget:
      return Value("");
    case kPropUrl:
      return Value(obj->Root()->url);
    case kPropHighQuality: {
      int q = QualityLevel(player.quality);
      // Four levels fold into three: LOW gives 0, MEDIUM and HIGH give 1, BEST gives 2.
      return Value(q == 0 ? 0.0 : q == 3 ? 2.0 : 1.0);
    }
    case kPropFocusRect:
      return rt.rules().focusRectAsNumber ? Value(static_cast<double>(player.focusRect ? 1 : 0))
                                          : Value(player.focusRect);
    case kPropSoundBufTime:
      return Value(static_cast<double>(player.soundBufTime));
    case kPropQuality:
      return Value(player.quality);
    case kPropXMouse:
    case kPropYMouse: {
      render::Matrix inv;
      double x = player.mouseX, y = player.mouseY;
      // The pointer is mapped into the object's own space; when the world matrix can't be
      // inverted, the untransformed pointer coordinates are used. The result is rounded to whole
      // pixels.
      if (obj->WorldMatrix().Invert(inv)) inv.Apply(player.mouseX, player.mouseY, x, y);
      return Value(std::round(index == kPropXMouse ? x / 20.0 : y / 20.0));
    }
    default:
      return Value();
  }
}

void SetDisplayProperty(avm1::Runtime& rt, DisplayObject* obj, int index, const Value& v) {
  Player& player = obj->player;
  // A value that is not a number leaves the property as it was; undefined
  // and null count as not a number here in every version.
  auto number = [&](double& out) {
    out = v.IsNullish() ? std::nan("") : rt.ToNumber(v);
    return !std::isnan(out);
  };
  double n = 0;
  switch (index) {
    case kPropX:
      if (!number(n)) return;
      // Pixels become twips through ToInt32Saturating, e.g. _x = 10.5 stores tx 210. The flag
      // tells the timeline to stop moving the object.
      obj->matrix.tx = ToInt32Saturating(n * 20);
      obj->scriptTransformed = true;
      return;
    case kPropY:
      if (!number(n)) return;
      obj->matrix.ty = ToInt32Saturating(n * 20);
      obj->scriptTransformed = true;
      return;
    case kPropXScale:
      if (!number(n)) return;
      // CacheTransform runs first so that the other scale and the rotation keep their current
      // values. ApplyCachedTransform then rebuilds a..d and leaves tx and ty alone.
      obj->CacheTransform();
      obj->xscale = n;
      obj->ApplyCachedTransform();
      return;
    case kPropYScale:
      if (!number(n)) return;
      obj->CacheTransform();
      obj->yscale = n;
      obj->ApplyCachedTransform();
      return;
    case kPropRotation:
      if (!number(n)) return;
      obj->CacheTransform();
      // fmod keeps the sign, so the result is brought into -180..180: 370 gives 10, 270 gives -90,
      // -190 gives 170.
      n = std::fmod(n, 360.0);
      if (n > 180) n -= 360;
      else if (n < -180) n += 360;
      obj->rotation = n;
      obj->ApplyCachedTransform();
      return;
    case kPropAlpha: {
      if (!number(n)) return;
      // Stored as a multiplier in 1/256 steps, as an 8.8 fixed-point value.
      int32_t fixed = static_cast<int16_t>(ToInt32Saturating(n * 2.56));
      // _alpha 100 becomes 256, which is a multiplier of 1.0.
      obj->cxform.aMul = fixed / 256.0;
      obj->scriptTransformed = true;
      return;
    }
    case kPropVisible:
      if (!number(n)) return;
      // Any non-zero number, negatives included, shows the object.
      obj->visible = n != 0;
      return;
    case kPropWidth:
    case kPropHeight: {
      if (!number(n)) return;
      // Text fields change the size of their box rather than their scale.
      if (obj->kind() == avm1::Object::Kind::Text) {
        ResizeTextField(static_cast<TextObject*>(obj), index == kPropWidth, n * 20);
        return;
      }
      swf::Rect r;
      if (!obj->BoundsIn(obj->matrix, r)) return;
      double cur = index == kPropWidth ? r.xmax - r.xmin : r.ymax - r.ymin;
      // An object with no extent in that direction can't be scaled to a size, so the set is
      // ignored. An object with no bounds is ignored as well.
      if (cur == 0) return;
      obj->CacheTransform();
      // The current scale is multiplied by target over current size, e.g. a 50-pixel-wide clip
      // (1000 twips) set to _width 100 doubles its xscale.
      double factor = n * 20 / cur;
      if (index == kPropWidth) obj->xscale *= factor;
      else obj->yscale *= factor;
      obj->ApplyCachedTransform();
      return;
    }
    case kPropName:
      obj->name = rt.ToString(v);
      return;
    case kPropHighQuality:
      if (!number(n)) return;
      // Any non-zero value below 2, negatives included, gives HIGH; MEDIUM can't be set this way.
      player.quality = n >= 2 ? "BEST" : n != 0 ? "HIGH" : "LOW";
      return;
    case kPropFocusRect:
      // Any object turns the rectangle off, and this is checked before number conversion.
      if (v.IsObject()) {
        player.focusRect = false;
        return;
      }
      if (!number(n)) return;
      player.focusRect = n != 0;
      return;
    case kPropSoundBufTime:
      if (!number(n)) return;
      player.soundBufTime = ToInt32Saturating(n);
      return;
    case kPropQuality: {
      std::string q = rt.ToString(v);
      // Upper-casing first makes the name case-insensitive; an unknown name leaves the quality as
      // it was.
      for (auto& c : q) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (q == "LOW" || q == "MEDIUM" || q == "HIGH" || q == "BEST") player.quality = q;
      return;
    }
    default:
      return;  // read-only properties
  }
}

std::string TextFieldText(avm1::Runtime& rt, TextObject* t) {
  if (!t->variable.empty() && t->parent) {
    Value v = avm1::GetVariableFrom(rt, t->parent, t->variable);
    // When the variable is undefined, the field's own text is shown; any other value is converted
    // to a string.
    return v.IsUndefined() ? t->text : rt.ToString(v);
  }
  return t->text;
}

void StoreBoundVariable(avm1::Runtime& rt, TextObject* t) {
  // Fields with no variable or no parent are left alone.
  if (!t->variable.empty() && t->parent) avm1::SetVariableFrom(rt, t->parent, t->variable, Value(t->text));
}

void StartDrag(avm1::Runtime& rt, MovieClip* clip, bool lockCenter, const std::optional<swf::Rect>& bounds) {
  Player& p = clip->player;
  // The Player tracks the dragged clip and its parameters, so starting a drag replaces any earlier
  // drag state.
  p.dragClip = clip;
  p.dragLockCenter = lockCenter;
  p.dragBounds = bounds;
  // Keep the offset between the pointer and the clip unless locked.
  render::Matrix parentInv;
  double px = p.mouseX, py = p.mouseY;
  // The pointer is mapped into the parent's space, where the clip's tx and ty live, so the offset
  // is in the parent's twips. Without a parent, or when its matrix can't be inverted, the raw
  // pointer coordinates are used.
  if (clip->parent && clip->parent->WorldMatrix().Invert(parentInv)) parentInv.Apply(p.mouseX, p.mouseY, px, py);
  p.dragOffsetX = lockCenter ? 0 : clip->matrix.tx - px;
  p.dragOffsetY = lockCenter ? 0 : clip->matrix.ty - py;
  // Called last so that the clip moves at once with the new offset and bounds.
  p.UpdateDrag();
}

}  // namespace vlm::display
