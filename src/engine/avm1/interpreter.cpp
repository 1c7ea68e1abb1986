// The action interpreter: the dispatch table built from actions.def, the
// loop that runs a block of actions, and the activations scripts run in.
// The handlers live with their family in interp_*.cpp.
#include <algorithm>
#include <cstdio>

#include "avm1/interp.h"

namespace vlm::avm1 {

// ---------------------------------------------------------------------------
// The action table.

namespace {

// Two 256-entry tables indexed by action code, filled once from kActionTable and actions.def; a
// code neither of them lists stays null, which FindOpcode reports and Exec treats as unknown.
struct Dispatch {
  const ActionInfo* info[256] = {};
  ActionHandler handler[256] = {};
  Dispatch() {
    for (const auto& op : kActionTable) info[op.code] = &op;
#define ACTION(code, Name, mnemonic, minVersion, operands, meaning) handler[code] = Op##Name;
#include "avm1/actions.def"
#undef ACTION
  }
};

const Dispatch kDispatch;

}  // namespace

const ActionInfo* FindOpcode(uint8_t code) { return kDispatch.info[code]; }

// ---------------------------------------------------------------------------
// Running a block.

namespace {

// Makes `a` the runtime's current activation while it lives and restores the previous one on any
// exit, including a ScriptAbort thrown out of Exec, so CallScriptFunction can read rt.current as
// its caller.
struct ActivationScope {
  ActivationScope(Runtime& rt, Activation* a) : rt_(rt), prev_(rt.current) { rt.current = a; }
  ~ActivationScope() { rt_.current = prev_; }
  Runtime& rt_;
  Activation* prev_;
};

// Two uppercase hex digits for warnings, e.g. 0x9F gives "9F".
std::string Hex2(uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

}  // namespace

// Runs the actions from pc up to end and returns at the first handler that answers other than
// Flow::Normal, passing that handler's jumpTo back to the caller; action code 0 or running off the
// block also ends the run.
Flow Exec(Activation& a, size_t pc, size_t end, size_t& jumpTo) {
  Runtime& rt = a.rt;
  const uint8_t* code = a.bytes;
  Step s{a, rt, swf::Stream(code, 0)};
  s.blockBegin = pc;
  s.end = end;
  while (pc < end) {
    if (!rt.ChargeAction())
      throw ScriptAbort{"a script ran too long (more than " + std::to_string(rt.budget.actionsPerFrame) +
                        " actions in one frame) and was stopped"};
    const uint8_t op = code[pc];
    size_t dataPos = pc + 1;
    size_t len = 0;
    // Codes 0x80 and above are followed by a two-byte little-endian length: bytes 96 05 00 give
    // len 5, with data at pc+3 through pc+7 and the next action at pc+8.
    if (op >= 0x80) {
      // A length header cut off by the block's end stops the block instead of reading past it.
      if (pc + 3 > end) break;
      len = code[pc + 1] | (code[pc + 2] << 8);
      dataPos = pc + 3;
      if (dataPos + len > end) {
        rt.Warn("an action runs past the end of its code block");
        break;
      }
    }
    if (op == 0) return Flow::Normal;
    const ActionHandler handler = kDispatch.handler[op];
    // Codes below 0x80 have len 0, so an unknown one skips just its own byte; a longer one skips
    // its data too.
    if (!handler) {
      rt.Warn("unknown action 0x" + Hex2(op) + " skipped");
      pc = dataPos + len;
      continue;
    }
    s.d = swf::Stream(code + dataPos, len);
    s.next = dataPos + len;
    Flow f;
    try {
      f = handler(s);
    } catch (const swf::SwfError& e) {
      rt.Warn(std::string("malformed ") + kDispatch.info[op]->name + " action: " + e.what());
      return Flow::Normal;
    }
    if (f != Flow::Normal) {
      jumpTo = s.jumpTo;
      return f;
    }
    pc = s.next;
  }
  return Flow::Normal;
}

namespace {

// The jump target Exec reports is dropped here; only the side effects of the run matter.
void RunBody(Activation& a, size_t begin, size_t end) {
  size_t target = 0;
  ActivationScope guard(a.rt, &a);
  Exec(a, begin, end, target);
}

}  // namespace

// ---------------------------------------------------------------------------
// Activations.

void EnterTimeline(Activation& a, display::DisplayObject* clip) {
  // The scope is global then the clip, with the clip at index 1 so that lookups, SetTarget and
  // `this` from the timeline find it there.
  a.scope = {a.rt.global, clip};
  a.timelineScope = 1;
  a.thisv = Value(static_cast<Object*>(clip));
  a.target = clip;
  a.baseClip = clip;
}

void RunActionList(Runtime& rt, const swf::ActionCode& code, display::DisplayObject* clip) {
  if (code.Empty() || !code.bytes) return;
  Activation a(rt);
  a.bytesOwner = code.bytes;
  a.bytes = reinterpret_cast<const uint8_t*>(code.bytes->data());
  EnterTimeline(a, clip);
  // The runtime's shared stack is lent to this list and handed back afterwards, so values left on
  // it carry over to the next top-level list.
  a.stack = std::move(rt.sharedStack);
  rt.sharedStack.clear();
  RunBody(a, code.begin, std::min(code.end, code.bytes->size()));
  rt.sharedStack = std::move(a.stack);
}

Value CallScriptFunction(Runtime& rt, FunctionObject* fn, const Value& thisv, std::vector<Value>& args,
                         Object* superHolder) {
  const FunctionCode& fc = *fn->code;
  Activation a(rt);
  a.bytesOwner = fc.body.bytes;
  a.bytes = reinterpret_cast<const uint8_t*>(fc.body.bytes->data());
  a.isFunction = true;
  a.isFunction2 = fc.isFunction2;
  a.callee = fn;
  a.thisv = thisv;
  a.pool = fn->pool;
  a.superHolder = superHolder;
  Activation* caller = rt.current;
  // Global registers come from the calling activation; a call with no activation running starts
  // without them.
  if (caller) a.globalRegs = caller->globalRegs;
  auto* base = fn->baseClip && fn->baseClip->IsDisplayObject() ? static_cast<display::DisplayObject*>(fn->baseClip)
                                                                : nullptr;
  a.baseClip = base;
  a.target = base;
  a.scope = fn->scope;
  a.timelineScope = -1;
  // The timeline scope is the last entry equal to the function's base clip, or -1 when the clip is
  // not in the captured scope.
  for (int i = 0; i < static_cast<int>(a.scope.size()); ++i)
    if (a.scope[i] == fn->baseClip) a.timelineScope = i;
  // Locals go last in the scope, and lookups walk it from the back, so they are searched first.
  a.locals = rt.heap().Make<Object>(nullptr);
  a.scope.push_back(a.locals);

  auto makeSuper = [&]() { return MakeSuper(rt, thisv, superHolder); };
  a.caller = caller;

  if (!fc.isFunction2) {
    a.locals->DefineOwn("this", thisv);
    a.lazyArguments = true;
    a.args = args;
    a.lazySuper = a.rules.hasSuper;
    for (size_t i = 0; i < fc.params.size(); ++i)
      a.locals->DefineOwn(fc.params[i].name, i < args.size() ? args[i] : Value());
  } else {
    // Register 0 is never preloaded and each preload takes the next register even when it is
    // beyond registerCount: preloading this and root with registerCount 3 puts this in r1 and root
    // in r2.
    a.localRegs.resize(fc.registerCount);
    int reg = 1;
    auto preload = [&](const Value& v) {
      if (reg < fc.registerCount) a.localRegs[reg] = v;
      ++reg;
    };
    uint16_t fl = fc.flags;
    // With both flags a register is still taken: suppressing wins for this
    // and super (the register is undefined), preloading for arguments.
    if (fl & kPreloadThis) preload((fl & kSuppressThis) ? Value() : thisv);
    else if (!(fl & kSuppressThis)) a.locals->DefineOwn("this", thisv);
    if (fl & kPreloadArguments) preload(Value(MakeArguments(rt, args, fn, caller)));
    else if (!(fl & kSuppressArguments)) {
      a.lazyArguments = true;
      a.args = args;
    }
    if (fl & kPreloadSuper) preload((fl & kSuppressSuper) ? Value() : makeSuper());
    else if (!(fl & kSuppressSuper)) a.lazySuper = true;
    if (fl & kPreloadRoot) {
      Object* root = base ? static_cast<Object*>(base->Root()) : static_cast<Object*>(rt.player()->root());
      preload(Value(root));
    }
    if (fl & kPreloadParent) {
      // Without a parent (the root) no register is taken.
      Object* parent = base ? static_cast<Object*>(base->parent) : nullptr;
      if (parent) preload(Value(parent));
    }
    if (fl & kPreloadGlobal) preload(Value(rt.global));
    for (size_t i = 0; i < fc.params.size(); ++i) {
      Value v = i < args.size() ? args[i] : Value();
      int r = fc.params[i].reg;
      // A parameter with register 0 becomes a named local; one whose register is out of range is
      // dropped.
      if (r > 0 && r < fc.registerCount) a.localRegs[r] = v;
      else if (r == 0) a.locals->DefineOwn(fc.params[i].name, v);
    }
  }
  RunBody(a, fc.body.begin, std::min(fc.body.end, fc.body.bytes->size()));
  // Undefined unless a return action ran.
  return a.returned ? a.returnValue : Value();
}

// A temporary activation on the clip's timeline, so paths resolve just as they would from that
// clip's own scripts.
Value GetVariableFrom(Runtime& rt, display::DisplayObject* clip, const std::string& path) {
  Activation a(rt);
  EnterTimeline(a, clip);
  return GetVariable(a, path);
}

void SetVariableFrom(Runtime& rt, display::DisplayObject* clip, const std::string& path, const Value& v) {
  Activation a(rt);
  EnterTimeline(a, clip);
  SetVariable(a, path, v);
}

}  // namespace vlm::avm1
