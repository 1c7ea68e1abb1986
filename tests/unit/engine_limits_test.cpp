// Limits that keep a hostile or careless movie from hanging or exhausting
// its host: the wall-clock time of a frame's scripts, the host's stop
// request, and a compressed movie that declares far more than it holds.
#include <gtest/gtest.h>

#include <string>

#include "assembler.h"
#include "display/player.h"
#include "engine.h"
#include "movie_limits.h"
#include "support/recording_host.h"
#include "swf/movie.h"

namespace {

// A clock that moves `step` ms each time the engine reads it, and a stop
// request that turns on after a number of polls.
struct LimitHost : vlm::test::RecordingHost {
  double clock = 0, step = 0;
  int polls = 0, stopAfterPolls = -1;
  bool stopOnceTraced = false;  // answer "stop" once the movie traced something
  const vlm::avm1::Runtime* rt = nullptr;
  uint64_t actionsLeftAtStop = 0, actionsLeftAtTrace = 0;
  double ScriptClockMs() override { return clock += step; }
  void Trace(const std::string& line) override {
    RecordingHost::Trace(line);
    if (rt) actionsLeftAtTrace = rt->actionsLeft();
  }
  // Answers to the slow-script question, in order; "stop" once they run out.
  std::vector<bool> continueAnswers;
  std::vector<double> askedAt;  // the clock at each question
  bool ContinueSlowScript() override {
    askedAt.push_back(clock);
    if (askedAt.size() > continueAnswers.size()) return false;
    return continueAnswers[askedAt.size() - 1];
  }
  bool ShouldStop() override {
    ++polls;
    if (stopOnceTraced && !traces.empty()) {
      if (rt) actionsLeftAtStop = rt->actionsLeft();
      return true;
    }
    return stopAfterPolls >= 0 && polls > stopAfterPolls;
  }
};

std::string Movie(std::string_view source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

// Frame 1 loops for ever; frame 2 traces.
const char* kEndlessFirstFrame = R"(
version 6
actions {
  trace "before"
loop:
  jump loop
}
showframe
actions {
  trace "next frame"
  stop
}
showframe
)";

bool AnyWarningHas(const LimitHost& h, const std::string& text) {
  for (const auto& w : h.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

TEST(EngineLimits, AFramesScriptsStopAtTheTimeLimitAndTheNextFrameRuns) {
  LimitHost host;
  host.step = 100;  // 100 ms per clock reading: 10 s pass after ~100 readings
  vlm::engine::Engine engine(host);
  engine.Load(Movie(kEndlessFirstFrame));
  EXPECT_TRUE(AnyWarningHas(host, "seconds in one frame")) << ::testing::PrintToString(host.warnings);
  EXPECT_FALSE(AnyWarningHas(host, "actions in one frame"));
  engine.Tick();
  EXPECT_EQ(host.traces, (std::vector<std::string>{"before", "next frame"}));
}

TEST(EngineLimits, TheTimeLimitComesFromTheMovieUnlessTheHostSetsOne) {
  // ScriptLimits: recursion 256, 2 seconds.
  const std::string tagged = "version 6\ntag 65 00 01 02 00\n" + std::string(kEndlessFirstFrame).substr(11);
  struct Case {
    const char* name;
    std::string movie;
    double hostTimeoutMs;
    double stoppedAfterMs;  // clock at the question
  } cases[] = {
      {"default", Movie(kEndlessFirstFrame), 0, 15'000},
      {"tag", Movie(tagged), 0, 2'000},
      {"host", Movie(tagged), 700, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitHost host;
    host.step = 10;
    vlm::engine::Engine engine(host);
    vlm::engine::Limits limits;
    limits.scriptTimeoutMs = c.hostTimeoutMs;
    engine.SetLimits(limits);
    engine.Load(c.movie);
    ASSERT_EQ(host.askedAt.size(), 1u);
    // Asked at the first clock check past the limit.
    EXPECT_GT(host.askedAt[0], c.stoppedAfterMs);
    EXPECT_LT(host.askedAt[0], c.stoppedAfterMs + 5 * host.step);
    EXPECT_TRUE(AnyWarningHas(host, "seconds in one frame")) << ::testing::PrintToString(host.warnings);
  }
}

TEST(EngineLimits, KeepWaitingGrantsAnotherFullPeriodAndStopEndsOnlyThatFrame) {
  const std::string movie = Movie("version 6\ntag 65 00 01 02 00\n" + std::string(kEndlessFirstFrame).substr(11));
  LimitHost host;
  host.step = 10;
  host.continueAnswers = {true, true};  // then "stop"
  vlm::engine::Engine engine(host);
  engine.Load(movie);
  ASSERT_EQ(host.askedAt.size(), 3u);
  // The time spent asking (one clock reading) does not count.
  EXPECT_NEAR(host.askedAt[1] - host.askedAt[0], 2'000 + host.step, 3 * host.step);
  EXPECT_NEAR(host.askedAt[2] - host.askedAt[1], 2'000 + host.step, 3 * host.step);
  EXPECT_TRUE(AnyWarningHas(host, "more than 2 seconds in one frame"));
  engine.Tick();
  EXPECT_EQ(host.traces, (std::vector<std::string>{"before", "next frame"}));
  EXPECT_EQ(host.askedAt.size(), 3u);
}

TEST(EngineLimits, AnActionCountStopsAFramesScriptsTheSameWayOnEveryMachine) {
  LimitHost host;  // the clock stands still: only the count can end the loop
  vlm::engine::Engine engine(host);
  vlm::engine::Limits limits;
  limits.actionsPerFrame = 10'000;
  engine.SetLimits(limits);
  engine.Load(Movie(kEndlessFirstFrame));
  EXPECT_TRUE(AnyWarningHas(host, "more than 10000 actions in one frame")) << ::testing::PrintToString(host.warnings);
  EXPECT_TRUE(host.askedAt.empty());
  engine.Tick();
  EXPECT_EQ(host.traces, (std::vector<std::string>{"before", "next frame"}));
}

TEST(EngineLimits, AStopRequestEndsTheRunningScriptAndOnlyThatFrame) {
  LimitHost host;
  host.step = 60;  // the stop request is polled about every 50 ms
  host.stopAfterPolls = 3;
  vlm::engine::Engine engine(host);
  engine.Load(Movie(kEndlessFirstFrame));
  EXPECT_TRUE(AnyWarningHas(host, "stopped by the player")) << ::testing::PrintToString(host.warnings);
  EXPECT_EQ(host.polls, 4);  // asked while the loop ran, and it ended at the first yes
  host.stopAfterPolls = -1;
  engine.Tick();
  EXPECT_EQ(host.traces, (std::vector<std::string>{"before", "next frame"}));
}

TEST(EngineLimits, AnActionThatMakesMuchTextBringsTheStopCheckForward) {
  // Each turn of the loop concatenates two 1 MB strings: a few actions that
  // may take milliseconds each, so the stop request is looked at after the
  // first of them rather than after 256 actions.
  const std::string movie = Movie(R"(
version 6
actions {
  set "s", "xxxxxxxxxxxxxxxx"
  set "i", 0
grow:
  get "i"
  push 16
  less2
  not
  if grown
  push "s"
  get "s"
  get "s"
  add2
  setvariable
  push "i"
  get "i"
  increment
  setvariable
  jump grow
grown:
  trace "grown"
loop:
  push "t"
  get "s"
  get "s"
  add2
  setvariable
  jump loop
}
showframe
)");
  LimitHost host;
  host.step = 60;
  vlm::display::Player player(host);
  player.Load(movie, false);
  player.rt().ResetBudget();
  host.stopOnceTraced = true;
  host.rt = &player.rt();
  player.Tick();
  EXPECT_EQ(host.traces, std::vector<std::string>{"grown"});
  EXPECT_TRUE(AnyWarningHas(host, "stopped by the player")) << ::testing::PrintToString(host.warnings);
  // The endless loop stopped at its first concatenation, not at the next
  // 256th action.
  const uint64_t afterTrace = host.actionsLeftAtTrace - host.actionsLeftAtStop;
  EXPECT_LT(afterTrace, 16u) << afterTrace;
}

TEST(EngineLimits, ALowMemoryBudgetStopsTheMoviesScripts) {
  // Keeps 2000 objects of 50 properties each (about 10 MB) in one frame.
  const std::string movie = Movie(R"(
version 6
actions {
  trace "begin"
  push "all", 0
  initarray
  setvariable
  set "i", 0
outer:
  get "i"
  push 2000
  less2
  not
  if done
  push "o", 0
  initobject
  setvariable
  set "j", 0
inner:
  get "j"
  push 50
  less2
  not
  if next
  get "o"
  get "j"
  get "j"
  setmember
  push "j"
  get "j"
  increment
  setvariable
  jump inner
next:
  get "all"
  get "i"
  get "o"
  setmember
  push "i"
  get "i"
  increment
  setvariable
  jump outer
done:
  trace "all made"
}
showframe
actions {
  trace "second frame"
}
showframe
)");
  for (uint64_t mb : {4, 64}) {
    SCOPED_TRACE(mb);
    LimitHost host;
    vlm::engine::Engine engine(host);
    vlm::engine::Limits limits;
    limits.memoryBytes = mb << 20;
    engine.SetLimits(limits);
    engine.Load(movie);
    engine.Tick();
    if (mb == 4) {
      EXPECT_EQ(host.traces, std::vector<std::string>{"begin"});
      EXPECT_TRUE(AnyWarningHas(host, "memory budget (4 MB)"));
      EXPECT_TRUE(AnyWarningHas(host, "scripts are stopped"));
    } else {
      EXPECT_EQ(host.traces, (std::vector<std::string>{"begin", "all made", "second frame"}));
      EXPECT_TRUE(host.warnings.empty()) << ::testing::PrintToString(host.warnings);
    }
  }
}

TEST(EngineLimits, ACompressedMovieCostsWhatItHoldsNotWhatItDeclares) {
  std::string cws = Movie(R"(
version 6
compress zlib
actions {
  trace "played"
}
showframe
)");
  ASSERT_EQ(cws.substr(0, 3), "CWS");
  const uint32_t declared = 255u << 20;  // 255 MB
  for (int i = 0; i < 4; ++i) cws[4 + i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
  const std::string out = vlm::swf::Uncompress(cws);
  EXPECT_LT(out.size(), 200u);
  EXPECT_LT(out.capacity(), 1u << 20);

  LimitHost host;
  vlm::engine::Engine engine(host);
  engine.Load(cws);
  EXPECT_EQ(host.traces, std::vector<std::string>{"played"});
  EXPECT_TRUE(AnyWarningHas(host, "shorter than its header says"));
}

TEST(EngineLimits, BitmapSizesFollowTheMoviesVersion) {
  using vlm::engine::limits::BitmapSizeAllowed;
  struct Case {
    int version;
    int64_t w, h;
    bool allowed;
  } cases[] = {
      {9, 2880, 2880, true},    {9, 2881, 1, false},       {9, 1, 2881, false},
      {10, 8191, 2048, true},   {10, 8192, 1, false},      {10, 4096, 4095, true},
      {10, 4096, 4096, false},  // 16,777,216 pixels: one too many
      {10, 0, 10, false},       {6, -1, 10, false},        {10, 1LL << 32, 1LL << 32, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitmapSizeAllowed(c.version, c.w, c.h), c.allowed) << c.version << " " << c.w << "x" << c.h;
}

}  // namespace
