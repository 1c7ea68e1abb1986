#pragma once
// TextField properties and methods, and the TextFormat class.
#include <string>

#include "avm1/runtime.h"

namespace vlm::display {
class TextObject;
}

namespace vlm::avm1 {

// A text field's own property by name (text, htmlText, border, textWidth,
// ...): true when `name` is one, with its value in `out`.
bool GetTextFieldProperty(Runtime& rt, display::TextObject* t, const std::string& name, Value& out);
// Sets one; false when `name` is not a text field property.
bool SetTextFieldProperty(Runtime& rt, display::TextObject* t, const std::string& name, const Value& v);

void InstallTextBuiltins(Runtime& rt);

}  // namespace vlm::avm1
