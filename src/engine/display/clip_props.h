#pragma once
// The built-in properties of display objects (_x, _y, _alpha ...), by name
// and by the index GetProperty / SetProperty use.
#include <optional>
#include <string>

#include "avm1/runtime.h"
#include "display/display_object.h"

namespace vlm::display {

enum PropIndex {
  kPropX = 0,
  kPropY,
  kPropXScale,
  kPropYScale,
  kPropCurrentFrame,
  kPropTotalFrames,
  kPropAlpha,
  kPropVisible,
  kPropWidth,
  kPropHeight,
  kPropRotation,
  kPropTarget,
  kPropFramesLoaded,
  kPropName,
  kPropDropTarget,
  kPropUrl,
  kPropHighQuality,
  kPropFocusRect,
  kPropSoundBufTime,
  kPropQuality,
  kPropXMouse,
  kPropYMouse,
  kPropCount
};

// The index of a property name ("_x" -> 0), case-insensitive; -1 if none.
int PropertyIndex(const std::string& name);
avm1::Value GetDisplayProperty(avm1::Runtime& rt, DisplayObject* obj, int index);
void SetDisplayProperty(avm1::Runtime& rt, DisplayObject* obj, int index, const avm1::Value& v);
// _root, _parent, _global, _levelN seen from a display object.
bool GetSpecialProperty(avm1::Runtime& rt, DisplayObject* obj, const std::string& name, avm1::Value& out);
// A text field's text; a field bound to a variable shows that variable of
// its timeline.
std::string TextFieldText(avm1::Runtime& rt, TextObject* t);
// Gives the field's variable the field's text (when it has a variable).
void StoreBoundVariable(avm1::Runtime& rt, TextObject* t);
// Setting a text field's _width or _height resizes its box (twips, in its
// parent's space) instead of scaling it.
void ResizeTextField(TextObject* t, bool width, double size);
void StartDrag(avm1::Runtime& rt, MovieClip* clip, bool lockCenter, const std::optional<swf::Rect>& bounds);

}  // namespace vlm::display
