// The collector: garbage made by scripts (cycles included) is freed between
// frames while everything a movie can still reach survives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "avm1/interpreter.h"
#include "display/player.h"
#include "engine.h"
#include "support/recording_host.h"

namespace {

using Host = vlm::test::RecordingHost;

TEST(EngineGc, GarbageIsFreedAndReachableObjectsSurvive) {
  swfasm::Bytes movie = swfasm::Assemble(R"(
version 7
actions {
  push "kept", 0
  initobject
  setvariable
  push "kept"
  getvariable
  push "name", "still here"
  setmember
  push 10
  function () {
    trace "interval"
  }
  push 2, "setInterval"
  callfunction
  pop
  # Every frame: 200 objects that point at themselves.
  push "_root"
  getvariable
  push "onEnterFrame"
  function () {
    push "i", 0
    definelocal
  loop:
    get "i"
    push 200
    less2
    not
    if done
    push "o", 0
    initobject
    definelocal
    push "o"
    getvariable
    push "self", "o"
    getvariable
    setmember
    push "i", "i"
    getvariable
    increment
    setvariable
    jump loop
  done:
  }
  setmember
  stop
}
showframe
)");
  Host host;
  vlm::display::Player player(host);
  player.collectThreshold = 100;
  player.Load(std::string(movie.begin(), movie.end()));
  size_t peak = 0;
  for (int i = 0; i < 50; ++i) {
    host.now += 10;
    player.Tick();
    peak = std::max(peak, player.rt().heap().Count());
  }
  // 50 frames made about 5000 objects; the heap never held them all.
  EXPECT_LT(peak, 2500u);
  auto kept = vlm::avm1::GetVariableFrom(player.rt(), player.root(), "kept.name");
  EXPECT_EQ(player.rt().ToString(kept), "still here");
  // The interval's function lives only in the interval list.
  EXPECT_EQ(host.traces.size(), 50u);
}

}  // namespace
