#include "shell/fade.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Seq = std::vector<int32_t>;

Seq Range(int32_t from, int32_t to, int32_t by) {
  Seq s;
  for (int32_t v = from; by > 0 ? v <= to : v >= to; v += by) s.push_back(v);
  return s;
}

TEST(Fade, FadeInSteps) {
  const struct {
    bool blend, on;
    int32_t level, step;
    bool done;
    Seq values;
  } cases[] = {
      // 1, 11, ..., 121; the 125 that ends the loop is left to the final
      // opacity that the activation handler sets next.
      {true, true, 125, 10, false, Range(1, 121, 10)},
      {true, true, 21, 10, false, {1, 11}},  // 21 reached exactly: not applied here either
      {true, true, 2, 10, false, {1}},
      {true, true, 255, 255, false, {1}},
      {true, true, 255, INT_MAX, false, {1}},  // the sum does not overflow
      {true, true, 5, 1, false, {1, 2, 3, 4}},
      {true, true, 5, 0, false, {1, 2, 3, 4}},    // a step below 1 goes by 1
      {true, true, 5, -20, false, {1, 2, 3, 4}},
      {true, true, 1, 10, false, {}},
      {true, true, 0, 10, false, {}},
      {true, true, -5, 10, false, {}},
      {false, true, 125, 10, false, {}},
      {true, false, 125, 10, false, {}},
      {true, true, 125, 10, true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FadeInSequence(c.blend, c.on, c.level, c.step, c.done), c.values)
        << c.blend << c.on << " level " << c.level << " step " << c.step << " done " << c.done;
}

TEST(Fade, FadeOutSteps) {
  const struct {
    bool blend, canClose, on;
    int32_t level, step;
    Seq values;
  } cases[] = {
      {true, true, true, 125, 10, Range(125, 5, -10)},  // 125, 115, ..., 15, 5
      {true, true, true, 21, 10, {21, 11}},            // 1 is the floor, never applied
      {true, true, true, 2, 10, {2}},
      {true, true, true, 300, 100, {300, 200, 100}},
      {true, true, true, 4, 0, {4, 3, 2}},  // a step below 1 goes by 1
      {true, true, true, 4, INT_MIN, {4, 3, 2}},
      {true, true, true, INT_MAX, INT_MAX, {INT_MAX}},
      {true, true, true, 1, 10, {}},
      {false, true, true, 125, 10, {}},
      {true, false, true, 125, 10, {}},
      {true, true, false, 125, 10, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FadeOutSequence(c.blend, c.canClose, c.on, c.level, c.step), c.values)
        << c.blend << c.canClose << c.on << " level " << c.level << " step " << c.step;
}

TEST(Fade, StepsComeOneAtATimeForHugeLevels) {
  // An unchecked AlphaLevel of 2^31 - 1 with step 1 must not be collected
  // whole: the walker hands out values lazily.
  FadeSteps in = FadeIn(true, true, INT_MAX, 1, false);
  int32_t v = 0;
  for (int32_t expected = 1; expected <= 3; ++expected) {
    ASSERT_TRUE(in.Next(v));
    EXPECT_EQ(v, expected);
  }
  FadeSteps none = FadeIn(false, true, 125, 10, false);
  EXPECT_FALSE(none.Next(v));
}

TEST(Fade, OpacityIsTheLowByte) {
  const std::pair<int32_t, int> cases[] = {{0, 0}, {125, 125}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {-256, 0}};
  for (const auto& [value, byte] : cases) EXPECT_EQ(OpacityByte(value), byte) << value;
}

}  // namespace
