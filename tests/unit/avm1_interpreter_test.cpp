// The interpreter on small scripts: each case is action code for the first
// frame and the trace lines the original player prints for it. Arguments are
// pushed last first, then their count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "support/recording_host.h"

namespace {

using Host = vlm::test::RecordingHost;

// The test script is wrapped in a one-frame movie: a version line, the actions block, then
// showframe. The traces are read as soon as Load returns, so each test depends on Load having
// already run the first frame's actions.
std::vector<std::string> Traces(int version, const std::string& actions) {
  const std::string source = "version " + std::to_string(version) + "\nactions {\n" + actions + "\n}\nshowframe\n";
  swfasm::Bytes b = swfasm::Assemble(source);
  Host host;
  vlm::engine::Engine engine(host);
  engine.Load(std::string(b.begin(), b.end()));
  return host.traces;
}

using Lines = std::vector<std::string>;

// Both calls of the inner function increment the same n held in counter's scope, giving 1 and then
// 2. definelocal keeps n out of the global scope, so the last lookup prints "undefined".
TEST(Avm1Interpreter, ClosuresKeepTheirScope) {
  // function counter() { var n = 0; return function () { return ++n; } }
  EXPECT_EQ(Traces(7, R"(
  function counter() {
    push "n", 0
    definelocal
    function () {
      push "n", "n"
      getvariable
      increment
      storeregister 0
      setvariable
      push r:0
      return
    }
    return
  }
  push "c", 0, "counter"
  callfunction
  setvariable
  push 0, "c"
  callfunction
  trace
  push 0, "c"
  callfunction
  trace
  push "n"
  getvariable
  trace
)"),
            (Lines{"1", "2", "undefined"}));
}

// The finally block runs before f's return value reaches the caller, so "finally" is traced before
// "from catch". The second try stores the thrown value in register 1 rather than in a named
// variable.
TEST(Avm1Interpreter, TryCatchFinally) {
  EXPECT_EQ(Traces(7, R"(
  function f() {
    try catch="e" {
      push "boom"
      throw
    } catch {
      push "caught "
      push "e"
      getvariable
      add2
      trace
      push "from catch"
      return
    } finally {
      trace "finally"
    }
  }
  push 0, "f"
  callfunction
  trace
  try catch=r:1 {
    push 1
    throw
  } catch {
    push r:1
    trace
  }
  trace "end"
)"),
            (Lines{"caught boom", "finally", "from catch", "1", "end"}));
}

TEST(Avm1Interpreter, UncaughtThrowEndsTheActionList) {
  Host host;
  vlm::engine::Engine engine(host);
  swfasm::Bytes b = swfasm::Assemble(R"(
version 7
actions {
  trace "before"
  push "oops"
  throw
  trace "never"
}
showframe
)");
  // The throw has no handler, so Load stops the action list there and does not trace "never". The
  // thrown text is expected in the last warning.
  engine.Load(std::string(b.begin(), b.end()));
  EXPECT_EQ(host.traces, Lines{"before"});
  ASSERT_FALSE(host.warnings.empty());
  EXPECT_NE(host.warnings.back().find("oops"), std::string::npos);
}

// Inside with, get "a" finds o.a (1) ahead of the global "a". "b" is missing from o, so it falls
// back to the outer variable. set "a" writes to o, which is why o.a is 2 afterwards.
TEST(Avm1Interpreter, WithSearchesTheObjectFirst) {
  EXPECT_EQ(Traces(6, R"(
  push "o", "a", 1, 1
  initobject
  setvariable
  set "a", "outer"
  set "b", "outer b"
  push "o"
  getvariable
  with {
    get "a"
    trace
    get "b"
    trace
    set "a", 2
  }
  push "o"
  getvariable
  push "a"
  getmember
  trace
)"),
            (Lines{"1", "outer b", "2"}));
}

// The loop stores each enumerated value in r:0 and stops at the first one that equals null. The
// expected output is the prototype's "inherited" first, then "second", then "first".
TEST(Avm1Interpreter, ForInListsNewestPropertiesFirstThenInherited) {
  EXPECT_EQ(Traces(6, R"(
  push "p", 0
  initobject
  setvariable
  push "p"
  getvariable
  push "inherited", 1
  setmember
  push "o", 0
  initobject
  setvariable
  push "o"
  getvariable
  push "__proto__", "p"
  getvariable
  setmember
  push "o"
  getvariable
  push "first", 1
  setmember
  push "o"
  getvariable
  push "second", 2
  setmember
  push "o"
  getvariable
  enumerate2
loop:
  storeregister 0
  push null
  equals2
  if done
  push r:0
  trace
  jump loop
done:
)"),
            (Lines{"inherited", "second", "first"}));
}

TEST(Avm1Interpreter, NamesIgnoreCaseBeforeVersion7) {
  const char* script = R"(
  set "Value", 1
  get "value"
  trace
)";
  // Version 6 finds "Value" under the name "value"; version 7 treats the two names as different,
  // so the lookup finds nothing.
  EXPECT_EQ(Traces(6, script), Lines{"1"});
  EXPECT_EQ(Traces(7, script), Lines{"undefined"});
}

// The two extends steps make the chain C to B to A. new C runs C, whose super() runs B, which then
// runs A. c.who is found on B.prototype, and the super call inside it reaches A.prototype.who.
// instanceof follows the same chain.
TEST(Avm1Interpreter, SuperCallsWalkUpTheClassChain) {
  // A <- B <- C, each constructor tracing its name and calling super().
  EXPECT_EQ(Traces(7, R"(
  function A() {
    trace "A"
  }
  function B() {
    trace "B"
    push 0, "super"
    callfunction
    pop
  }
  function C() {
    trace "C"
    push 0, "super"
    callfunction
    pop
  }
  push "B"
  getvariable
  push "A"
  getvariable
  extends
  push "C"
  getvariable
  push "B"
  getvariable
  extends
  push "A"
  getvariable
  push "prototype"
  getmember
  push "who"
  function () {
    trace "A.who"
  }
  setmember
  push "B"
  getvariable
  push "prototype"
  getmember
  push "who"
  function () {
    trace "B.who"
    push 0, "super"
    getvariable
    push "who"
    callmethod
    pop
  }
  setmember
  push "c", 0, "C"
  newobject
  setvariable
  push 0, "c"
  getvariable
  push "who"
  callmethod
  pop
  push "c"
  getvariable
  push "A"
  getvariable
  instanceof
  trace
)"),
            (Lines{"C", "B", "A", "B.who", "A.who", "true"}));
}

// With registers=2 the function has only r:0 and r:1, and its argument a goes into r:1. r:3 still
// reads the caller's 7, and storing 9 there changes the caller's register, which is traced after
// the call returns.
TEST(Avm1Interpreter, Function2Registers) {
  // Registers past the function's count belong to the caller.
  EXPECT_EQ(Traces(7, R"(
  push 7
  storeregister 3
  pop
  function2 f(r:1=a) registers=2 {
    push r:1
    trace
    push r:3
    trace
    push 9
    storeregister 3
    pop
  }
  push "x", 1, "f"
  callfunction
  pop
  push r:3
  trace
)"),
            (Lines{"x", "7", "9"}));
}

// Arguments are pushed last first, so "push 2, 1, 2" calls splice(1, 2). That call removes "c" and
// "b" from d,c,b,a and leaves d,a. push returns the new length 4, and setting length to 1 cuts the
// array down to "d".
TEST(Avm1Interpreter, ArrayBuiltins) {
  EXPECT_EQ(Traces(7, R"(
  push "c", "b", "a", 3
  initarray
  push "arr"
  stackswap
  setvariable
  push "d", 1, "arr"
  getvariable
  push "push"
  callmethod
  trace
  push 0, "arr"
  getvariable
  push "reverse"
  callmethod
  pop
  push "-", 1, "arr"
  getvariable
  push "join"
  callmethod
  trace
  push 2, 1, 2, "arr"
  getvariable
  push "splice"
  callmethod
  trace
  push "arr"
  getvariable
  trace
  push "arr"
  getvariable
  push "length", 1
  setmember
  push "arr"
  getvariable
  trace
)"),
            (Lines{"4", "d-c-b-a", "c,b", "d,a", "d"}));
}

// Under the same argument order, substr gets (1, 5) and gives "ello,". lastIndexOf("o") finds
// index 8, the "o" of "World". fromCharCode gets (72, 105), which gives "Hi".
TEST(Avm1Interpreter, StringBuiltins) {
  EXPECT_EQ(Traces(7, R"(
  set "s", "Hello, World"
  push 5, 1, 2, "s"
  getvariable
  push "substr"
  callmethod
  trace
  push "o", 1, "s"
  getvariable
  push "lastIndexOf"
  callmethod
  trace
  push ", ", 1, "s"
  getvariable
  push "split"
  callmethod
  push "length"
  getmember
  trace
  push 0, "s"
  getvariable
  push "toUpperCase"
  callmethod
  trace
  push 105, 72, 2, "String"
  getvariable
  push "fromCharCode"
  callmethod
  trace
)"),
            (Lines{"ello,", "8", "2", "HELLO, WORLD", "Hi"}));
}

}  // namespace
