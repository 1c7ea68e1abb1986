#pragma once
// The MovieClip methods and properties that change how a clip is drawn
// (display/clip_drawing.cpp), and the flash.filters classes behind the
// `filters` property (avm1/builtins_filters.cpp).
#include <optional>

#include "avm1/value.h"
#include "swf/filters.h"

namespace vlm::display {
class MovieClip;
}

namespace vlm::avm1 {
class Runtime;
class Object;
struct CallArgs;
void InstallClipDrawing(Runtime& rt, Object* proto);
// The clip a MovieClip method was called on; nullptr when `this` is no clip
// or one that has left the stage (display/clip_builtins.cpp).
display::MovieClip* ThisClip(CallArgs& c);

void InstallFilterBuiltins(Runtime& rt);
// The filter a flash.filters object describes; nullopt for other objects.
std::optional<swf::Filter> FilterFromObject(Runtime& rt, Object* o);
// A new object of the filter's class.
Value FilterToObject(Runtime& rt, const swf::Filter& f);
}  // namespace vlm::avm1

namespace vlm::display {
// The bitmap character a beginBitmapFill argument stands for, 0 when it is
// no bitmap the engine knows (a fill of bitmap 0 draws in neutral grey).
// A BitmapData fills with its pixels as they are when the fill begins.
int BitmapFillId(avm1::Runtime& rt, avm1::Object* bitmap);
}  // namespace vlm::display
