#pragma once
// Built-in classes made when a script first uses their global name: most
// movies never touch them, and making them is much of what starting a movie
// costs. An entry {name, ClassOnUse, group} in a table of the global object
// (Runtime::Methods) stands for the class; when the global's tables are made
// (a lookup of one of their names, a listing, a deletion), the entry makes
// its group's classes in the place the entry holds, so the global's names
// keep the order, flags and identity they would have had if made at once.
#include "avm1/runtime.h"

namespace vlm::avm1 {

enum ClassGroup : int {
  kPlaceholderClass,   // a class the engine does not have yet
  kXmlClasses,         // XML, XMLNode
  kContextMenuClasses, // ContextMenu, ContextMenuItem
  kSoundClass,         // Sound
};

// Marks a table entry as a class; never called as a method.
Value ClassOnUse(Runtime& rt, CallArgs& c);
// Makes what the entry `name` of `group` stands for on the global object,
// unless an earlier entry of its group already made it.
void MakeClassOnUse(Runtime& rt, const char* name, int group);

}  // namespace vlm::avm1
