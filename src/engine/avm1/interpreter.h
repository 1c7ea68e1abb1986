#pragma once
// Running action code: the action table and the dispatch loop.
#include <string>
#include <vector>

#include "avm1/action_table.h"
#include "avm1/runtime.h"

namespace vlm::avm1 {

// The action with this code, or null for an unknown code.
const ActionInfo* FindOpcode(uint8_t code);

// Runs a top-level action list on `clip` (this, target and timeline). Throws
// ScriptThrow for an uncaught throw and ScriptAbort when over budget.
void RunActionList(Runtime& rt, const swf::ActionCode& code, display::DisplayObject* clip);

// Calls a function defined by DefineFunction / DefineFunction2.
Value CallScriptFunction(Runtime& rt, FunctionObject* fn, const Value& thisv, std::vector<Value>& args,
                         Object* superHolder);

// Variables by path as GetVariable / SetVariable see them from clip's
// timeline: "name", "a.b.c", "/a/b:c", "_root.x", "_level0:x".
Value GetVariableFrom(Runtime& rt, display::DisplayObject* clip, const std::string& path);
void SetVariableFrom(Runtime& rt, display::DisplayObject* clip, const std::string& path, const Value& v);

}  // namespace vlm::avm1
