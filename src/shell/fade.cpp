#include "shell/fade.h"

FadeSteps FadeSteps::In(int32_t alphaLevel, int32_t step) {
  FadeSteps f;
  f.kind_ = Kind::In;
  f.value_ = 1;
  f.level_ = alphaLevel;
  f.step_ = step < 1 ? 1 : step;
  f.done_ = false;
  return f;
}

FadeSteps FadeSteps::Out(int32_t alphaLevel, int32_t step) {
  FadeSteps f = In(alphaLevel, step);
  f.kind_ = Kind::Out;
  f.value_ = alphaLevel;
  return f;
}

FadeSteps FadeSteps::None() { return FadeSteps(); }

bool FadeSteps::Next(int32_t& opacity) {
  if (done_) return false;
  opacity = static_cast<int32_t>(value_);
  if (kind_ == Kind::In) {
    // repeat ... until value >= AlphaLevel: the value that gets there ends
    // the loop without being applied.
    value_ += step_;
    if (value_ > level_) value_ = level_;
    done_ = value_ >= level_;
  } else {
    // while level > 1: the floor value 1 ends the loop unapplied.
    value_ -= step_;
    if (value_ < 1) value_ = 1;
    done_ = value_ <= 1;
  }
  return true;
}

FadeSteps FadeIn(bool alphaBlendOn, bool fadeInOn, int32_t alphaLevel, int32_t fadeInStep, bool fadeInDone) {
  if (!alphaBlendOn || !fadeInOn || alphaLevel <= 1 || fadeInDone) return FadeSteps::None();
  return FadeSteps::In(alphaLevel, fadeInStep);
}

FadeSteps FadeOut(bool alphaBlendOn, bool canClose, bool fadeOutOn, int32_t alphaLevel, int32_t fadeOutStep) {
  if (!alphaBlendOn || !canClose || !fadeOutOn || alphaLevel <= 1) return FadeSteps::None();
  return FadeSteps::Out(alphaLevel, fadeOutStep);
}

namespace {
std::vector<int32_t> Collect(FadeSteps steps) {
  std::vector<int32_t> values;
  for (int32_t v; steps.Next(v);) values.push_back(v);
  return values;
}
}  // namespace

std::vector<int32_t> FadeInSequence(bool alphaBlendOn, bool fadeInOn, int32_t alphaLevel, int32_t fadeInStep,
                                    bool fadeInDone) {
  return Collect(FadeIn(alphaBlendOn, fadeInOn, alphaLevel, fadeInStep, fadeInDone));
}

std::vector<int32_t> FadeOutSequence(bool alphaBlendOn, bool canClose, bool fadeOutOn, int32_t alphaLevel,
                                     int32_t fadeOutStep) {
  return Collect(FadeOut(alphaBlendOn, canClose, fadeOutOn, alphaLevel, fadeOutStep));
}

uint8_t OpacityByte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFF); }
