// The player control's window-free decisions: the BGColor text and the frame
// timer's catch-up.
#include "player/control_logic.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ControlLogic, BackgroundColourText) {
  const struct {
    const wchar_t* text;
    std::optional<uint32_t> rgb;
  } cases[] = {
      {L"FF8000", 0xFF8000},   {L"#00ff7f", 0x00FF7F}, {L"#aBcDeF", 0xABCDEF}, {L"000000", 0x000000},
      {L"", std::nullopt},     {L"#", std::nullopt},   {L"FF800", std::nullopt}, {L"#FF80000", std::nullopt},
      {L"GG0000", std::nullopt}, {L"##FF8000", std::nullopt}, {L" FF8000", std::nullopt},
      {L"0xFF80", std::nullopt}, {L"red", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBackgroundColor(c.text), c.rgb) << static_cast<const void*>(c.text);
}

TEST(ControlLogic, RateAndTimerPeriod) {
  EXPECT_EQ(PlaybackRate(25), 25);
  EXPECT_EQ(PlaybackRate(0), 12) << "a header without a rate";
  EXPECT_EQ(FrameTimerMs(12), 83u);
  EXPECT_EQ(FrameTimerMs(30), 33u);
  EXPECT_EQ(FrameTimerMs(0.5), 2000u);
  EXPECT_EQ(FrameTimerMs(5000), 1u) << "never 0, which would stop the timer";
}

TEST(ControlLogic, FramesDueAndBacklogDrop) {
  const struct {
    double elapsed, rate;
    long long done, run, skipped;
  } cases[] = {
      {0.0, 10, 0, 1, 0},     // the first frame at once
      {0.0, 10, 1, 0, 0},     // ... and nothing more until 1/rate
      {0.099, 10, 1, 0, 0},
      {0.1, 10, 1, 1, 0},     // the second frame at 1/rate
      {0.25, 10, 1, 2, 0},    // a late tick catches up
      {0.35, 10, 1, 3, 0},
      {0.45, 10, 1, 4, 0},    // catching up at most this far
      {0.55, 10, 1, 1, 4},    // beyond: one frame, the backlog dropped
      {10.0, 10, 1, 1, 99},   // a long block
      {0.05, 10, 5, 0, 0},    // ahead of the clock (after a drop)
      {1.0, 12, 12, 1, 0},
  };
  for (const auto& c : cases) {
    const FramesDue d = DueFrames(c.elapsed, c.rate, c.done);
    EXPECT_EQ(d.run, c.run) << c.elapsed << " s, " << c.done << " done";
    EXPECT_EQ(d.skipped, c.skipped) << c.elapsed << " s, " << c.done << " done";
  }
}

}  // namespace
