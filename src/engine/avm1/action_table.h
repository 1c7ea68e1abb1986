#pragma once
// The actions of the format as data (from actions.def), for the interpreter
// and for swfasm. Depends on nothing else of the engine.
#include <cstdint>

namespace vlm::avm1 {

// How an action's operand bytes are laid out (see actions.def).
enum class ActionOperands : uint8_t {
  None,
  Frame,
  Url,
  TargetName,
  FrameLabel,
  WaitForFrame,
  WaitForFrame2,
  Push,
  Branch,
  GetUrl2,
  GotoFrame2,
  Register,
  Pool,
  With,
  Function,
  Function2,
  Try,
};

struct ActionInfo {
  uint8_t code;
  const char* name;      // as the format names it: "GetVariable"
  const char* mnemonic;  // swfasm's word: "getvariable"
  uint8_t minVersion;    // first movie version that has the action
  ActionOperands operands;
  const char* meaning;
};

inline constexpr ActionInfo kActionTable[] = {
#define ACTION(code, Name, mnemonic, minVersion, operands, meaning) \
  {code, #Name, #mnemonic, minVersion, ActionOperands::operands, meaning},
#include "avm1/actions.def"
#undef ACTION
};

}  // namespace vlm::avm1
