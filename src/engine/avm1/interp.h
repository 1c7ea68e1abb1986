#pragma once
// Inside the interpreter: the activation a script runs in, the step a handler
// works on, the helpers the action families share, and one handler per
// action (declared from actions.def). Only the interp*.cpp files use this.
#include <memory>
#include <string>
#include <vector>

#include "avm1/interpreter.h"
#include "display/display_object.h"
#include "display/player.h"
#include "swf/stream.h"
#include "swf/text.h"

namespace vlm::avm1 {

// One running action list or function call.
struct Activation {
  explicit Activation(Runtime& r) : rt(r), rules(r.rules()) {}
  Runtime& rt;
  const VersionRules& rules;
  std::shared_ptr<const std::string> bytesOwner;
  const uint8_t* bytes = nullptr;
  std::vector<Object*> scope;  // outermost first
  int timelineScope = -1;      // index of the timeline clip in scope (SetTarget replaces it)
  Object* locals = nullptr;    // function activations
  bool isFunction = false;
  bool isFunction2 = false;
  Value thisv;
  display::DisplayObject* target = nullptr;
  // tellTarget named no clip: `target` is the root standing in, whose
  // clip properties then read as undefined.
  bool targetInvalid = false;
  display::DisplayObject* baseClip = nullptr;
  std::shared_ptr<const ConstantPool> pool;
  Value ownRegs[4];
  Value* globalRegs = ownRegs;
  std::vector<Value> localRegs;
  std::vector<Value> stack;
  Object* superHolder = nullptr;
  FunctionObject* callee = nullptr;
  Value returnValue;
  bool returned = false;
  // "arguments" and "super" of a function are made when a script first asks
  // for them, as most functions never do.
  bool lazyArguments = false;
  bool lazySuper = false;
  std::vector<Value> args;
  Activation* caller = nullptr;
};

// How a block of actions ended: at its end, by a return, or by a jump out of
// it (to Step::jumpTo).
enum class Flow { Normal, Return, Jump };

// The action being run, as its handler sees it.
struct Step {
  Activation& a;
  Runtime& rt;
  swf::Stream d;           // the action's operand bytes
  size_t next = 0;         // where the following action starts; branches move it
  size_t blockBegin = 0;   // the running block: a jump outside it leaves the block
  size_t end = 0;
  size_t jumpTo = 0;       // where a Flow::Jump goes (SIZE_MAX: before the code)
};

using ActionHandler = Flow (*)(Step&);

// One handler per action, Op<Name> (interp_*.cpp).
#define ACTION(code, Name, mnemonic, minVersion, operands, meaning) Flow Op##Name(Step& s);
#include "avm1/actions.def"
#undef ACTION

// ---- The stack and registers.

inline Value Pop(Activation& a) {
  if (a.stack.empty()) return Value();
  Value v = std::move(a.stack.back());
  a.stack.pop_back();
  return v;
}

inline void PushV(Activation& a, Value v) { a.stack.push_back(std::move(v)); }

inline Value GetRegister(Activation& a, int r) {
  if (r < static_cast<int>(a.localRegs.size())) return a.localRegs[r];
  if (r < 4) return a.globalRegs[r];
  return Value();
}

inline void SetRegister(Activation& a, int r, const Value& v) {
  if (r < static_cast<int>(a.localRegs.size())) {
    a.localRegs[r] = v;
    return;
  }
  if (r < 4) a.globalRegs[r] = v;
}

// `count` values from the stack (the first popped first); a count beyond the
// stack reads only what is there.
std::vector<Value> PopArgs(Activation& a, double count);

// A string operand of the action code, as UTF-8.
inline std::string CodeString(const Activation& a, const std::string& raw) {
  return a.rules.ansiText ? swf::Cp1252ToUtf8(raw) : raw;
}

inline display::Player& PlayerOf(Runtime& rt) { return *rt.player(); }

// The clip a timeline action works on, or null when the target is gone.
inline display::MovieClip* TargetClip(Activation& a) {
  if (!a.target || a.target->removed) return nullptr;
  return a.target->AsClip();
}

// ---- Running blocks (interpreter.cpp, interp_control.cpp).

// Runs the actions in [pc, end); a jump out of the range ends it with
// Flow::Jump and the target in jumpTo.
Flow Exec(Activation& a, size_t pc, size_t end, size_t& jumpTo);
// Runs a nested block (a with or try body) in [begin, end) and continues
// the step after it: at `after`, at a jump target inside the running block,
// or out of it.
Flow RunInnerBlock(Step& s, size_t begin, size_t end, size_t after);
// The step's continuation once a nested block ended with `f` (target: its jump).
Flow AfterInnerBlock(Step& s, Flow f, size_t target, size_t after);

// ---- Names, variables and paths (interp_variables.cpp).

// Compares a name with a lower-case built-in name under the movie's case rules.
bool NameIs(const Activation& a, const std::string& name, const char* what);
bool HasPathChars(const std::string& name);
// Splits "path:var" / "path.var" at the last separator. False when the name
// is a plain variable name.
bool SplitVariablePath(const std::string& name, std::string& path, std::string& var);
// Creates a function's lazy "arguments" / "super" local before `name` is
// looked up or assigned.
void Materialize(Activation& a, const std::string& name);
// clipsOnly: the first name is not looked up as a variable (the targets of
// GetProperty, SetProperty and the clip actions name clips only).
// asTarget: the path names a target (tellTarget, GetProperty...); a
// primitive value met on the way prints the original player's complaint.
Object* ResolvePath(Activation& a, Object* start, const std::string& path, bool clipsOnly = false,
                    bool asTarget = false);
Value GetVariable(Activation& a, const std::string& name);
void SetVariable(Activation& a, const std::string& name, const Value& v);
void DefineLocal(Activation& a, const std::string& name, const Value& v);
void ChangeTarget(Activation& a, Object* clip);
void SetTargetPath(Activation& a, const std::string& path);
// The clip a GetProperty/SetProperty/Clone target names.
display::DisplayObject* TargetFromValue(Activation& a, const Value& v);

// ---- Timelines (interp_timeline.cpp).

// A frame named by value (GotoFrame2, Call, WaitForFrame2): a number
// (1-based in the movie's terms), a label, or "path:frame". Sets clip (the
// clip named by the path, or the target) and frame (0-based).
bool ResolveFrame(Activation& a, const Value& v, display::MovieClip*& clip, int& frame);

// ---- Functions (interp_functions.cpp).

Object* MakeArguments(Runtime& rt, const std::vector<Value>& args, FunctionObject* callee, Activation* caller);
Value MakeSuper(Runtime& rt, const Value& thisv, Object* superHolder);

// ---- Activations (interpreter.cpp).

// An activation on a timeline: clip is this, the target and the timeline scope.
void EnterTimeline(Activation& a, display::DisplayObject* clip);

}  // namespace vlm::avm1
