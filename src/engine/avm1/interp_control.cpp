// Control flow: jumps, branches, with, try / catch / finally, throw, return
// and the WaitForFrame skips. The block exits they share live here.
#include <algorithm>

#include "avm1/interp.h"

namespace vlm::avm1 {
namespace {

// Moves the step by a branch offset: within the running block, or out of it
// (a negative target leaves the code altogether).
Flow Branch(Step& s, int16_t off) {
  // The target is counted from the end of this action (s.next) in signed 64-bit arithmetic, so an
  // offset of -120 from next 100 gives -20 instead of wrapping round.
  const int64_t to = static_cast<int64_t>(s.next) + off;
  const size_t target = static_cast<size_t>(to);
  // A target before the block's start or past its end leaves the block: Flow::Jump hands it
  // outward in jumpTo. A negative target becomes SIZE_MAX, which AfterInnerBlock never resumes at.
  // A target equal to end stays inside and just ends the block.
  if (to < static_cast<int64_t>(s.blockBegin) || target > s.end) {
    s.jumpTo = to < 0 ? SIZE_MAX : target;
    return Flow::Jump;
  }
  s.next = target;
  return Flow::Normal;
}

// Steps over `count` actions after this one (a frame that is not loaded).
void SkipActions(Step& s, int count) {
  const uint8_t* code = s.a.bytes;
  size_t& next = s.next;
  for (int i = 0; i < count && next < s.end; ++i) {
    // Opcodes of 0x80 and up carry a 16-bit little-endian length after the code byte, so 0x96 0x05
    // 0x00 skips 8 bytes. Shorter opcodes skip 1 byte, and so does a long one whose header would
    // run past end.
    uint8_t o = code[next];
    next += o >= 0x80 && next + 3 <= s.end ? 3 + (code[next + 1] | (code[next + 2] << 8)) : 1;
  }
}

}  // namespace

// Settles how an inner block ended. A return passes straight up. A jump lands here when its target
// lies within this step's block; otherwise it travels further out in jumpTo. A normal end resumes
// at `after`.
Flow AfterInnerBlock(Step& s, Flow f, size_t target, size_t after) {
  if (f == Flow::Return) return f;
  if (f == Flow::Jump) {
    if (target >= s.blockBegin && target <= s.end && target != SIZE_MAX) {
      s.next = target;
      return Flow::Normal;
    }
    s.jumpTo = target;
    return f;
  }
  s.next = after;
  return Flow::Normal;
}

Flow RunInnerBlock(Step& s, size_t begin, size_t end, size_t after) {
  size_t target = 0;
  // Exec runs [begin, end) and writes the target of any jump that escapes that range into
  // `target`.
  Flow f = Exec(s.a, begin, end, target);
  return AfterInnerBlock(s, f, target, after);
}

Flow OpEnd(Step&) { return Flow::Normal; }

Flow OpJump(Step& s) { return Branch(s, s.d.S16()); }

Flow OpIf(Step& s) {
  int16_t off = s.d.S16();
  // Only a true condition branches; a false one falls through to the next action.
  if (!s.rt.ToBoolean(Pop(s.a))) return Flow::Normal;
  return Branch(s, off);
}

Flow OpReturn(Step& s) {
  // Flow::Return passes through AfterInnerBlock unchanged, so enclosing with and try blocks hand
  // it outward with returnValue set.
  s.a.returnValue = Pop(s.a);
  s.a.returned = true;
  return Flow::Return;
}

Flow OpThrow(Step& s) { throw ScriptThrow{Pop(s.a)}; }

Flow OpWith(Step& s) {
  Activation& a = s.a;
  size_t size = s.d.U16();
  Value v = Pop(a);
  // The body size is clamped to the running block so a bad length cannot carry execution past it.
  size_t bodyEnd = std::min(s.end, s.next + size);
  Object* o = s.rt.ToObject(v);
  if (!o) {
    // with(undefined) skips its body.
    s.next = bodyEnd;
    return Flow::Normal;
  }
  a.scope.push_back(o);
  Flow f;
  try {
    f = RunInnerBlock(s, s.next, bodyEnd, bodyEnd);
  } catch (...) {
    // Popping before rethrowing keeps the scope chain balanced when the body throws.
    a.scope.pop_back();
    throw;
  }
  a.scope.pop_back();
  return f;
}

Flow OpTry(Step& s) {
  Activation& a = s.a;
  swf::Stream& d = s.d;
  uint8_t flags = d.U8();
  size_t trySize = d.U16();
  size_t catchSize = d.U16();
  size_t finallySize = d.U16();
  // Flag bit 4 puts the caught value in a register, bit 1 enables catch and bit 2 enables finally.
  bool catchInReg = flags & 4;
  int catchReg = 0;
  std::string catchName;
  if (catchInReg) catchReg = d.U8();
  else catchName = CodeString(a, d.CString());
  size_t tryBegin = s.next;
  // The three blocks follow one another, each end clamped to the running block. With next 50 and
  // sizes 10, 5 and 7, catch starts at 60, finally at 65 and execution resumes at 72.
  size_t catchBegin = std::min(s.end, tryBegin + trySize);
  size_t finallyBegin = std::min(s.end, catchBegin + catchSize);
  size_t after = std::min(s.end, finallyBegin + finallySize);
  bool hasCatch = flags & 1;
  bool hasFinally = flags & 2;

  Flow f = Flow::Normal;
  size_t target = 0;
  bool pendingThrow = false;
  Value thrown;
  size_t stackDepth = a.stack.size();
  // Only ScriptThrow is caught here; any other exception leaves without running catch or finally.
  try {
    f = Exec(a, tryBegin, catchBegin, target);
  } catch (ScriptThrow& t) {
    // Values the try body pushed before throwing are dropped back to the depth at entry.
    a.stack.resize(std::min(a.stack.size(), stackDepth));
    if (hasCatch) {
      if (catchInReg) SetRegister(a, catchReg, t.value);
      else DefineLocal(a, catchName, t.value);
      try {
        f = Exec(a, catchBegin, finallyBegin, target);
      } catch (ScriptThrow& t2) {
        // A throw from the catch body is held so that finally still runs before it is rethrown.
        pendingThrow = true;
        thrown = t2.value;
      }
    } else {
      pendingThrow = true;
      thrown = t.value;
    }
  }
  if (hasFinally) {
    // A finally that ends normally must not disturb a return made by try or catch, so returnValue
    // and returned are restored after it.
    Value savedReturn = a.returnValue;
    bool savedReturned = a.returned;
    size_t ft = 0;
    Flow ff = Exec(a, finallyBegin, after, ft);
    if (ff != Flow::Normal) {
      // A return or jump in finally wins over what the try did.
      f = ff;
      target = ft;
      pendingThrow = false;
    } else {
      a.returnValue = savedReturn;
      a.returned = savedReturned;
    }
  }
  if (pendingThrow) throw ScriptThrow{thrown};
  return AfterInnerBlock(s, f, target, after);
}

Flow OpWaitForFrame(Step& s) {
  int frame = s.d.U16();
  int skip = s.d.U8();
  display::MovieClip* c = TargetClip(s.a);
  // With no target clip, or while the frame number is not below the clip's frame count, the next
  // `skip` actions are stepped over.
  if (!(c && frame < c->TotalFrames())) SkipActions(s, skip);
  return Flow::Normal;
}

Flow OpWaitForFrame2(Step& s) {
  int skip = s.d.U8();
  Value fv = Pop(s.a);
  display::MovieClip* c = nullptr;
  int frame = 0;
  // ResolveFrame gives a zero-based frame and fails on NaN, a missing clip or an unknown label,
  // and each of these skips.
  if (!(ResolveFrame(s.a, fv, c, frame) && frame < c->TotalFrames())) SkipActions(s, skip);
  return Flow::Normal;
}

}  // namespace vlm::avm1
