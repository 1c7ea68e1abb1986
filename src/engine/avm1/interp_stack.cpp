// The stack, constants and registers: Push, Pop, PushDuplicate, StackSwap,
// ConstantPool, StoreRegister.
#include <algorithm>
#include <cmath>

#include "avm1/interp.h"

namespace vlm::avm1 {

// Pops up to count values, so the stack top becomes args[0]. A NaN or negative count takes none,
// and the count is capped at a million and at the stack size.
std::vector<Value> PopArgs(Activation& a, double countD) {
  std::vector<Value> args;
  if (std::isnan(countD) || countD < 0) countD = 0;
  size_t count = static_cast<size_t>(std::min<double>(countD, 1e6));
  count = std::min(count, a.stack.size() + 0);  // more than the stack holds reads undefined
  args.reserve(count);
  for (size_t i = 0; i < count; ++i) args.push_back(Pop(a));
  return args;
}

Flow OpPush(Step& s) {
  Activation& a = s.a;
  Runtime& rt = s.rt;
  swf::Stream& d = s.d;
  // The operand data holds any number of typed entries, each pushed in order until the data ends.
  while (!d.AtEnd()) {
    uint8_t type = d.U8();
    switch (type) {
      case 0: {
        // Strings of the code are converted once and kept by their address.
        const void* key = d.Data() + d.Pos();
        auto it = rt.literals.find(key);
        if (it != rt.literals.end()) {
          PushV(a, it->second);
          d.SkipCString();
        } else {
          Value v(CodeString(a, d.CString()));
          rt.literals.emplace(key, v);
          PushV(a, std::move(v));
        }
        break;
      }
      // The 32-bit float is widened to double.
      case 1: PushV(a, Value(static_cast<double>(d.F32()))); break;
      case 2: PushV(a, Value::Null()); break;
      case 3: PushV(a, Value()); break;
      case 4: PushV(a, GetRegister(a, d.U8())); break;
      case 5: PushV(a, Value(d.U8() != 0)); break;
      case 6: PushV(a, Value(d.F64())); break;
      case 7: PushV(a, Value(static_cast<double>(d.S32()))); break;
      case 8:
      case 9: {
        // Type 8 carries a one-byte pool index and type 9 a two-byte one.
        int idx = type == 8 ? d.U8() : d.U16();
        // With no pool loaded, or an index past its end, undefined is pushed.
        if (a.pool && idx < static_cast<int>(a.pool->size())) {
          PushV(a, (*a.pool)[idx]);
        } else {
          rt.Warn("constant " + std::to_string(idx) + " is not in the constant pool");
          PushV(a, Value());
        }
        break;
      }
      default:
        rt.Warn("unknown push type " + std::to_string(type));
        // An unknown type has no known length, so the rest of the operands are dropped.
        d.Skip(d.Remaining());
        break;
    }
  }
  return Flow::Normal;
}

Flow OpPop(Step& s) {
  Pop(s.a);
  return Flow::Normal;
}

Flow OpPushDuplicate(Step& s) {
  // On an empty stack, undefined is pushed.
  Value v = s.a.stack.empty() ? Value() : s.a.stack.back();
  PushV(s.a, v);
  return Flow::Normal;
}

Flow OpStackSwap(Step& s) {
  // The former top is pushed first, so the value beneath it ends on top.
  Value x = Pop(s.a);
  Value y = Pop(s.a);
  PushV(s.a, x);
  PushV(s.a, y);
  return Flow::Normal;
}

Flow OpConstantPool(Step& s) {
  Runtime& rt = s.rt;
  // A pool is read once and kept by the address of its bytes.
  const void* key = s.d.Data();
  auto it = rt.pools.find(key);
  if (it != rt.pools.end()) {
    s.a.pool = it->second;
    return Flow::Normal;
  }
  auto pool = std::make_shared<ConstantPool>();
  int n = s.d.U16();
  pool->reserve(n);
  // Reading stops early if the operands end before the declared count of strings.
  for (int i = 0; i < n && !s.d.AtEnd(); ++i) pool->push_back(Value(CodeString(s.a, s.d.CString())));
  rt.pools.emplace(key, pool);
  s.a.pool = std::move(pool);
  return Flow::Normal;
}

Flow OpStoreRegister(Step& s) {
  int r = s.d.U8();
  // The top is copied without being popped; an empty stack stores undefined.
  SetRegister(s.a, r, s.a.stack.empty() ? Value() : s.a.stack.back());
  return Flow::Normal;
}

}  // namespace vlm::avm1
