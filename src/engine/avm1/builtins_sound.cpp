// The Sound class: a script's handle on the sounds of a clip (or of the whole
// movie) and on one sound of its own, attached from the library or loaded
// from an MP3 file.
//
// A Sound made with a target keeps the target's path, not the clip: each call
// finds the clip at that path again, so a renamed clip no longer answers and
// a new clip of the same name does. Volume, pan and transform belong to the
// clip (or to the movie for a Sound without target), so every Sound object
// of a clip sees the same values.
#include <cmath>

#include "avm1/builtins_util.h"
#include "avm1/interpreter.h"
#include "display/player.h"
#include "sound/sound_system.h"

namespace vlm::avm1 {

using display::DisplayObject;
using sound::SoundSystem;
using sound::Transform;

namespace {

SoundSystem& Sounds(Runtime& rt) { return rt.player()->sound(); }

// The clip a Sound object controls. Returns false when the object has a
// target that does not lead to a clip now; `clip` stays null for the movie's
// own sound.
bool SoundTarget(Runtime& rt, CallArgs& c, DisplayObject*& clip) {
  clip = nullptr;
  Object* self = c.thisv.AsObject();
  // Only what the Sound constructor made (or a clip of a class built on
  // Sound) answers.
  if (!self || !self->FindOwn("__sound")) return false;
  const Property* p = self->FindOwn("__target");
  if (!p) {
    // A clip whose class is Sound controls itself.
    if (self->IsDisplayObject()) clip = static_cast<DisplayObject*>(self);
    return !clip || !clip->removed;
  }
  if (!p->value.IsString()) return true;
  Value v = GetVariableFrom(rt, rt.player()->root(), p->value.AsString());
  Object* o = v.AsObject();
  if (!o || !o->IsDisplayObject() || static_cast<DisplayObject*>(o)->removed) return false;
  clip = static_cast<DisplayObject*>(o);
  return true;
}

// The handle of the object's own sound state, made on first use.
int Handle(Runtime& rt, Object* self) {
  if (const Property* p = self->FindOwn("__sound"); p && p->value.IsNumber())
    return static_cast<int>(p->value.AsNumber());
  const int h = Sounds(rt).NewHandle();
  self->DefineOwn("__sound", Value(double(h)), kDontEnum | kDontDelete);
  return h;
}

Value SoundCtor(Runtime& rt, CallArgs& c) {
  Object* self = c.construct ? c.thisv.AsObject() : nullptr;
  if (!self) return Value();
  if (c.size() > 0 && !c[0].IsUndefined()) {
    // A clip is kept as its path; anything else as its text, read now.
    Object* o = c[0].AsObject();
    std::string path = o && o->IsDisplayObject() ? static_cast<DisplayObject*>(o)->DotPath() : rt.ToString(c[0]);
    self->DefineOwn("__target", Value(path), kDontEnum | kDontDelete);
  }
  Handle(rt, self);
  return c.thisv;
}

// duration and position read the object's sound once it has one; a
// script's own value of the same name stays.
Value DurationGetter(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  if (!self) return Value();
  return Value(std::round(Sounds(rt).State(Handle(rt, self)).durationMs));
}

Value PositionGetter(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  if (!self) return Value();
  return Value(std::round(Sounds(rt).PositionMs(Handle(rt, self))));
}

// Both are (re)defined unless the object already has both.
void DefineTimeProperties(Runtime& rt, Object* self) {
  if (self->FindOwn("duration") && self->FindOwn("position")) return;
  self->DefineAccessor("duration", rt.NewNative(DurationGetter, "duration"), nullptr, kDontEnum);
  self->DefineAccessor("position", rt.NewNative(PositionGetter, "position"), nullptr, kDontEnum);
}

// magic: 0 getVolume, 1 getPan.
Value GetLevel(Runtime& rt, CallArgs& c) {
  DisplayObject* clip;
  if (!SoundTarget(rt, c, clip)) return Value();
  const Transform& t = Sounds(rt).TransformOf(clip);
  return Value(c.callee && c.callee->magic == 1 ? t.Pan() : t.volume);
}

// Volume and pan are whole numbers; NaN, the infinities and numbers out of
// range become the smallest 32-bit integer, as the original converts them.
// A missing argument is 0.
int32_t Level(Runtime& rt, CallArgs& c) { return c.size() ? ToInt32Saturating(rt.ToNumber(c[0])) : 0; }

Value SetVolume(Runtime& rt, CallArgs& c) {
  DisplayObject* clip;
  if (SoundTarget(rt, c, clip)) Sounds(rt).TransformOf(clip).volume = Level(rt, c);
  return Value();
}

Value SetPan(Runtime& rt, CallArgs& c) {
  DisplayObject* clip;
  if (SoundTarget(rt, c, clip)) Sounds(rt).TransformOf(clip).SetPan(Level(rt, c));
  return Value();
}

Value GetTransform(Runtime& rt, CallArgs& c) {
  DisplayObject* clip;
  if (!SoundTarget(rt, c, clip)) return Value();
  const Transform& t = Sounds(rt).TransformOf(clip);
  Object* o = rt.NewObject();
  rt.Set(o, "ll", Value(t.ll));
  rt.Set(o, "lr", Value(t.lr));
  rt.Set(o, "rr", Value(t.rr));
  rt.Set(o, "rl", Value(t.rl));
  return Value(o);
}

Value SetTransform(Runtime& rt, CallArgs& c) {
  DisplayObject* clip;
  Object* o = c[0].AsObject();
  if (!o || !SoundTarget(rt, c, clip)) return Value();
  Transform& t = Sounds(rt).TransformOf(clip);
  // Only the object's own fields count; inherited ones are not read.
  for (auto [name, field] : {std::pair{"ll", &t.ll}, {"lr", &t.lr}, {"rr", &t.rr}, {"rl", &t.rl}})
    if (o->FindOwn(name)) *field = rt.ToInt32(rt.Get(o, name));
  return Value();
}

Value AttachSound(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  DisplayObject* clip;
  if (!self || c.size() == 0 || !SoundTarget(rt, c, clip)) return Value();
  int id = 0;
  auto data = Sounds(rt).Exported(rt.ToString(c[0]), id);
  if (!data) return Value();
  auto& st = Sounds(rt).State(Handle(rt, self));
  st.attachedId = id;
  st.data = data;
  st.durationMs = data->DurationMs();
  st.positionMs = 0;
  st.id3.clear();
  st.ready = true;
  DefineTimeProperties(rt, self);
  return Value();
}

Value Start(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  DisplayObject* clip;
  if (!self || !SoundTarget(rt, c, clip)) return Value();
  const double offset = c.size() > 0 ? rt.ToNumber(c[0]) : 0;
  const double loops = c.size() > 1 ? rt.ToNumber(c[1]) : 1;
  Sounds(rt).StartObject(Handle(rt, self), self, clip, offset,
                         std::isfinite(loops) ? static_cast<int>(std::clamp(loops, 1.0, 65535.0)) : 1);
  return Value();
}

// stop() ends the sounds of the target (all sounds for the movie's own
// Sound); stop(name) only those of that library sound.
Value Stop(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  DisplayObject* clip;
  if (!self || !SoundTarget(rt, c, clip)) return Value();
  int id = 0;
  if (c.size() > 0 && !Sounds(rt).Exported(rt.ToString(c[0]), id)) return Value();
  Sounds(rt).StopObject(Handle(rt, self), clip, id);
  return Value();
}

Value LoadSound(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  if (!self || c.size() == 0) return Value();
  DisplayObject* clip;
  SoundTarget(rt, c, clip);
  DefineTimeProperties(rt, self);
  Sounds(rt).LoadObject(Handle(rt, self), self, clip, rt.ToString(c[0]), rt.ToBoolean(c[1]));
  return Value();
}

// getDuration / getPosition: undefined until the object has a sound.
Value GetTime(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  if (!self) return Value();
  const Property* h = self->FindOwn("__sound");
  if (!h) return Value();
  auto& st = Sounds(rt).State(Handle(rt, self));
  if (!st.data || !st.ready) return Value();
  return c.callee && c.callee->magic == 1 ? PositionGetter(rt, c) : DurationGetter(rt, c);
}

Value BytesLoaded(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  if (!self || !self->FindOwn("__sound")) return Value();
  auto& st = Sounds(rt).State(Handle(rt, self));
  return st.data ? Value(double(st.data->samples.size() * 2)) : Value();
}

// setDuration and setPosition exist and change nothing.
Value Nothing(Runtime&, CallArgs&) { return Value(); }

}  // namespace

void InstallSoundBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  rt.NewClass("Sound", SoundCtor, proto);
  rt.Methods(proto, {
      {"getPan", GetLevel, 1},
      {"getTransform", GetTransform},
      {"getVolume", GetLevel, 0},
      {"setPan", SetPan},
      {"setTransform", SetTransform},
      {"setVolume", SetVolume},
      {"stop", Stop},
      {"attachSound", AttachSound},
      {"start", Start},
  }, "Sound");
  // Methods movies of version 5 do not see (hidden below version 6).
  constexpr uint32_t kFrom6 = kDontEnum | kDontDelete | 0x80;
  rt.Method(proto, "getDuration", GetTime, 0, kFrom6);
  rt.Method(proto, "setDuration", Nothing, 0, kFrom6);
  rt.Method(proto, "getPosition", GetTime, 1, kFrom6);
  rt.Method(proto, "setPosition", Nothing, 0, kFrom6);
  rt.Method(proto, "loadSound", LoadSound, 0, kFrom6);
  rt.Method(proto, "getBytesLoaded", BytesLoaded, 0, kFrom6);
  rt.Method(proto, "getBytesTotal", BytesLoaded, 0, kFrom6);
}

}  // namespace vlm::avm1
