// ContextMenu and ContextMenuItem: the scripted description of the menu a
// right click shows. The objects hold what the movie sets; the host's own
// menu does not read them yet.
#include "avm1/builtins_util.h"

namespace vlm::avm1 {

namespace {

// The built-in entries, in the order for-in lists them.
const char* const kBuiltIns[] = {"save", "zoom", "quality", "play", "loop", "rewind", "forward_back", "print"};

void DefineBuiltIns(Runtime& rt, Object* menu, Object* from) {
  Object* items = rt.NewObject();
  // for-in lists the newest property first.
  for (int i = static_cast<int>(std::size(kBuiltIns)) - 1; i >= 0; --i)
    items->DefineOwn(kBuiltIns[i], from ? rt.Get(from, kBuiltIns[i]) : Value(true));
  menu->DefineOwn("builtInItems", Value(items));
}

// A new object with the prototype of `o`'s class.
Object* NewLike(Runtime& rt, Object* o) {
  Value ctor = rt.Get(o, "constructor");
  return rt.NewObject(rt.Get(ctor.AsObject() ? ctor.AsObject() : o, "prototype").AsObject());
}

Value MenuCtor(Runtime& rt, CallArgs& c) {
  Object* menu = ThisObject(c);
  if (!menu) return Value();
  menu->DefineOwn("onSelect", c[0]);
  DefineBuiltIns(rt, menu, nullptr);
  menu->DefineOwn("customItems", Value(rt.NewArray()));
  return Value();
}

// A new menu with the same callback, the same built-in settings and a copy
// of each custom item.
Value MenuCopy(Runtime& rt, CallArgs& c) {
  Object* menu = ThisObject(c);
  if (!menu) return Value();
  Object* copy = NewLike(rt, menu);
  copy->DefineOwn("onSelect", rt.Get(menu, "onSelect"));
  DefineBuiltIns(rt, copy, rt.Get(menu, "builtInItems").AsObject());
  std::vector<Value> custom;
  if (Object* items = rt.Get(menu, "customItems").AsObject()) {
    for (const Value& item : ArrayElements(rt, items)) {
      Value itemCopy = rt.GetValue(item, "copy");
      custom.push_back(IsCallable(itemCopy) ? rt.Call(itemCopy, item, {}) : item);
    }
  }
  copy->DefineOwn("customItems", Value(rt.NewArray(custom)));
  return Value(copy);
}

Value HideBuiltInItems(Runtime& rt, CallArgs& c) {
  Object* menu = ThisObject(c);
  Object* items = menu ? rt.Get(menu, "builtInItems").AsObject() : nullptr;
  if (items)
    for (const char* name : kBuiltIns) items->DefineOwn(name, Value(false));
  return Value();
}

void DefineItem(Runtime& rt, Object* item, const Value& caption, const Value& onSelect, const Value& separatorBefore,
                const Value& enabled, const Value& visible) {
  item->DefineOwn("caption", caption);
  item->DefineOwn("onSelect", onSelect);
  item->DefineOwn("separatorBefore", Value(rt.ToBoolean(separatorBefore)));
  item->DefineOwn("enabled", enabled.IsUndefined() ? Value(true) : Value(rt.ToBoolean(enabled)));
  item->DefineOwn("visible", visible.IsUndefined() ? Value(true) : Value(rt.ToBoolean(visible)));
}

// ContextMenuItem(caption, onSelect, separatorBefore = false, enabled = true, visible = true)
Value ItemCtor(Runtime& rt, CallArgs& c) {
  if (Object* item = ThisObject(c)) DefineItem(rt, item, c[0], c[1], c[2], c[3], c[4]);
  return Value();
}

Value ItemCopy(Runtime& rt, CallArgs& c) {
  Object* item = ThisObject(c);
  if (!item) return Value();
  Object* copy = NewLike(rt, item);
  DefineItem(rt, copy, rt.Get(item, "caption"), rt.Get(item, "onSelect"), rt.Get(item, "separatorBefore"),
             rt.Get(item, "enabled"), rt.Get(item, "visible"));
  return Value(copy);
}

}  // namespace

void InstallContextMenuBuiltins(Runtime& rt) {
  Object* menuProto = rt.NewObject();
  rt.NewClass("ContextMenu", MenuCtor, menuProto);
  rt.Methods(menuProto, {
      {"copy", MenuCopy},
      {"hideBuiltInItems", HideBuiltInItems},
  });
  Object* itemProto = rt.NewObject();
  rt.NewClass("ContextMenuItem", ItemCtor, itemProto);
  rt.Methods(itemProto, {{"copy", ItemCopy}});
}

}  // namespace vlm::avm1
