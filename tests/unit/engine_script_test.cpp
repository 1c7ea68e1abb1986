// Scripts seen through the engine's interface: frame order, the host's
// variables, the action budget, intervals and the timeline.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::Engine;

using Host = vlm::test::RecordingHost;

std::string Assemble(const std::string& source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

using Lines = std::vector<std::string>;

TEST(EngineScript, FrameOrderParentFirstThenNewestClipFirst) {
  // The root's frame code runs before a child placed in the same frame; on
  // later frames the child (created later) runs before the root.
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
sprite 1 {
  actions {
    trace "child 1"
  }
  showframe
  actions {
    trace "child 2"
    stop
  }
  showframe
}
actions {
  trace "root 1"
}
place 1 char=1 name="kid"
showframe
actions {
  trace "root 2"
}
showframe
remove 1
actions {
  trace "root 3"
  stop
}
showframe
)"));
  engine.Tick();
  engine.Tick();
  engine.Tick();
  EXPECT_EQ(host.traces, (Lines{"root 1", "child 1", "child 2", "root 2", "root 3"}));
  EXPECT_EQ(engine.CurrentFrame(), 2);
  EXPECT_FALSE(engine.Playing());
}

TEST(EngineScript, HostVariables) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 7
sprite 1 {
  actions {
    set "inner", "deep"
  }
  showframe
}
actions {
  set "text", "hello"
  set "number", 1.5
  set "nothing", null
  set "undef", undefined
  set "flag", true
  push "obj", 0
  initobject
  setvariable
  push "obj"
  getvariable
  push "x", 42
  setmember
}
place 1 char=1 name="clip"
showframe
)"));
  const struct {
    const char* path;
    std::optional<std::string> value;
  } cases[] = {
      {"text", "hello"},
      {"number", "1.5"},
      {"flag", "true"},
      {"missing", std::nullopt},
      {"nothing", std::nullopt},
      {"undef", std::nullopt},
      {"obj.x", "42"},
      {"_root.obj.x", "42"},
      {"/:text", "hello"},
      {"_level0:text", "hello"},
      {"clip.inner", "deep"},
      {"/clip:inner", "deep"},
      {"_root.clip.inner", "deep"},
      {"clip/:inner", "deep"},
      {"nope.inner", std::nullopt},
      {"clip", "_level0.clip"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.GetVariable(c.path), c.value) << c.path;

  engine.SetVariable("fresh", "12");
  engine.SetVariable("/clip:other", "x");
  engine.SetVariable("clip.third", "y");
  engine.SetVariable("obj.x", "changed");
  EXPECT_EQ(engine.GetVariable("fresh"), "12");
  EXPECT_EQ(engine.GetVariable("clip.other"), "x");
  EXPECT_EQ(engine.GetVariable("/clip:third"), "y");
  EXPECT_EQ(engine.GetVariable("obj.x"), "changed");
  engine.SetVariable("missingclip.v", "lost");  // no target: nothing is created
  EXPECT_EQ(engine.GetVariable("missingclip.v"), std::nullopt);
}

TEST(EngineScript, SetVariableIsSeenByTheMovieAsAString) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
actions {
  stop
}
showframe
actions {
  push "v"
  getvariable
  typeof
  trace
  push "v"
  getvariable
  trace
}
showframe
)"));
  engine.SetVariable("v", "3");
  engine.Play();
  engine.Tick();
  EXPECT_EQ(host.traces, (Lines{"string", "3"}));
}

TEST(EngineScript, RunawayRecursionIsStopped) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
actions {
  function f() {
    push 0, "f"
    callfunction
  }
  push 0, "f"
  callfunction
  pop
  trace "after"
}
showframe
actions {
  trace "frame 2"
}
showframe
)"));
  ASSERT_FALSE(host.warnings.empty());
  EXPECT_NE(host.warnings.front().find("recursion"), std::string::npos) << host.warnings.front();
  EXPECT_TRUE(host.traces.empty());  // the whole action list was abandoned
  // As in the original, no more actions run in this movie; the timeline
  // still plays.
  engine.Tick();
  EXPECT_TRUE(host.traces.empty());
  EXPECT_EQ(engine.CurrentFrame(), 1);
}

TEST(EngineScript, IntervalsFollowTheHostClock) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 7
rate 10
actions {
  function tick() {
    trace "tick"
  }
  push 100, "tick"
  getvariable
  push 2, "setInterval"
  callfunction
  pop
  stop
}
showframe
)"));
  host.now = 50;
  engine.Tick();
  EXPECT_TRUE(host.traces.empty());
  host.now = 100;
  engine.Tick();
  host.now = 200;
  engine.Tick();
  EXPECT_EQ(host.traces, (Lines{"tick", "tick"}));
  // A long frame runs the interval once for every period that passed.
  host.now = 500;
  engine.Tick();
  EXPECT_EQ(host.traces.size(), 5u);
}

TEST(EngineScript, GoingBackRebuildsTheDisplayList) {
  // A clip placed on frame 2 is gone after going back to frame 1; a clip
  // from frame 1 keeps its variables.
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
version 7
sprite 1 {
  showframe
}
place 1 char=1 name="early"
actions {
  stop
}
showframe
place 2 char=1 name="late"
actions {
  stop
}
showframe
)"));
  engine.SetVariable("early.mark", "kept");
  engine.Play();
  engine.Tick();
  EXPECT_EQ(engine.CurrentFrame(), 1);
  EXPECT_EQ(engine.GetVariable("late"), "_level0.late");
  engine.Rewind();
  EXPECT_EQ(engine.CurrentFrame(), 0);
  EXPECT_EQ(engine.GetVariable("late"), std::nullopt);
  EXPECT_EQ(engine.GetVariable("early.mark"), "kept");
}

TEST(EngineScript, TheMainTimelineLoopsUnlessToldNotTo) {
  const char* movie = R"(
actions {
  trace "first"
}
showframe
showframe
)";
  Host looping, once;
  Engine a(looping), b(once);
  a.Load(Assemble(movie));
  b.Load(Assemble(movie));
  b.SetLoop(false);
  for (int i = 0; i < 2; ++i) {
    a.Tick();
    b.Tick();
  }
  EXPECT_EQ(looping.traces, (Lines{"first", "first"}));
  EXPECT_EQ(once.traces, Lines{"first"});
  EXPECT_EQ(b.CurrentFrame(), 1);
  EXPECT_FALSE(b.Playing());
}

}  // namespace

TEST(EngineScript, DeferredFirstFrameSeesVariablesSetAfterLoading) {
  // The player control loads without running the first frame, hands over
  // its variables, and the first tick runs the frame's script.
  Host host;
  Engine engine(host);
  engine.Load(Assemble(R"(
actions {
  push "seen "
  get "vlm_appdir"
  add2
  trace
}
showframe
)"),
              /*runFirstFrame=*/false);
  EXPECT_TRUE(host.traces.empty());
  EXPECT_EQ(engine.CurrentFrame(), 0);
  engine.SetVariable("vlm_appdir", "C:\\Apps");
  engine.Tick();
  EXPECT_EQ(host.traces, Lines{"seen C:\\Apps"});
  EXPECT_EQ(engine.CurrentFrame(), 0);
}
