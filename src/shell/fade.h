#pragma once
// The opacity steps of the main window's fade-in (first activation) and
// fade-out (an allowed close). The Win32 side processes pending messages,
// applies one opacity and sets FadeInDone, once per step; it applies each
// value as OpacityByte(value).
//
// A step below 1 would never reach the end, so such a step is taken as 1: the
// fade still ends, at its slowest pace. Sums are computed without overflow, so
// a huge step simply jumps to the end.
//
// The number of steps is about AlphaLevel / step, and AlphaLevel comes from
// the record unchecked (up to 2^31 - 1), so the Win32 side walks a FadeSteps
// rather than building the whole sequence.
#include <cstdint>
#include <vector>

class FadeSteps {
 public:
  // The next opacity to apply, or false when the fade is over.
  bool Next(int32_t& opacity);

  static FadeSteps In(int32_t alphaLevel, int32_t step);
  static FadeSteps Out(int32_t alphaLevel, int32_t step);
  static FadeSteps None();

 private:
  enum class Kind { None, In, Out } kind_ = Kind::None;
  int64_t value_ = 0;
  int32_t level_ = 0;
  int32_t step_ = 1;
  bool done_ = true;
};

// The activation handler's fade-in: only with AlphaBlendOn and FadeInOn,
// AlphaLevel above 1 and FadeInDone clear. From 1, the step is added and the
// sum capped at AlphaLevel, until the value reaches AlphaLevel; the value
// that reaches it is not applied here, because the handler's next step sets
// AlphaLevel itself. 125 by 10: 1, 11, 21, ..., 121 (then 125 by that step).
FadeSteps FadeIn(bool alphaBlendOn, bool fadeInOn, int32_t alphaLevel, int32_t fadeInStep, bool fadeInDone);

// The close query's fade-out: only for an allowed close with AlphaBlendOn and
// FadeOutOn, AlphaLevel above 1. From AlphaLevel, the step is subtracted and
// the result floored at 1, as long as it stays above 1; the floor itself is
// never applied. 125 by 10: 125, 115, ..., 15, 5.
FadeSteps FadeOut(bool alphaBlendOn, bool canClose, bool fadeOutOn, int32_t alphaLevel, int32_t fadeOutStep);

// The same steps collected, for callers whose AlphaLevel is known to be small.
std::vector<int32_t> FadeInSequence(bool alphaBlendOn, bool fadeInOn, int32_t alphaLevel, int32_t fadeInStep,
                                    bool fadeInDone);
std::vector<int32_t> FadeOutSequence(bool alphaBlendOn, bool canClose, bool fadeOutOn, int32_t alphaLevel,
                                     int32_t fadeOutStep);

// The alpha-blend value an opacity gives: its low eight bits.
uint8_t OpacityByte(int32_t value);
