/*
 * Mixes every voice into 44.1 kHz stereo. Each Mix call resamples a voice from its position by
 * linear interpolation between neighbouring source frames, then scales it by its envelope and
 * gains. The results are summed in a 32-bit accumulator and clamped to 16 bits. Start gives each
 * voice an id and puts it at its in point. Voices that end are copied out and erased at the end of
 * Mix, which is why references returned by Start go stale.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace vlm::sound {

namespace {

// The envelope's levels at a position: linear between points, the first
// point's before it, the last one's after it.
void EnvelopeAt(const std::vector<EnvelopePoint>& env, uint64_t pos, double& left, double& right) {
  if (env.empty()) {
    left = right = 1;
    return;
  }
  if (pos <= env.front().pos44) {
    left = env.front().left, right = env.front().right;
    return;
  }
  for (size_t i = 1; i < env.size(); ++i) {
    if (pos < env[i].pos44) {
      const EnvelopePoint& a = env[i - 1];
      const EnvelopePoint& b = env[i];
      // When two points share a position, t is 1 and the later level applies. Example: points at 0
      // (level 0) and 100 (level 1), pos 25 gives t 0.25 and level 0.25.
      const double t = b.pos44 > a.pos44 ? double(pos - a.pos44) / double(b.pos44 - a.pos44) : 1;
      left = a.left + (b.left - a.left) * t;
      right = a.right + (b.right - a.right) * t;
      return;
    }
  }
  left = env.back().left, right = env.back().right;
}

}  // namespace

Gains Gains::Then(const Gains& o) const {
  // Applying this, then the outer transform o.
  return {o.ll * ll + o.lr * rl, o.ll * lr + o.lr * rr, o.rr * rr + o.rl * lr, o.rr * rl + o.rl * ll};
}

Gains Gains::FromPercent(double volume, double ll, double lr, double rr, double rl) {
  const double v = volume / 100.0;
  // Volume and each side gain are both percents: volume 50 and ll 100 give ll 0.5.
  return {v * ll / 100.0, v * lr / 100.0, v * rr / 100.0, v * rl / 100.0};
}

double Voice::StartFrame() const {
  // Converts the in point to source frames, so 44100 at a 22050 Hz rate gives 22050. It is capped
  // at the sound's length.
  return sound ? std::min<double>(params.inPoint44 * sound->rate / Mixer::kRate, double(sound->Frames())) : 0;
}

double Voice::EndFrame() const {
  if (!sound) return 0;
  const double all = double(sound->Frames());
  return params.outPoint44 ? std::min(all, params.outPoint44 * sound->rate / Mixer::kRate) : all;
}

Voice& Mixer::Start(std::shared_ptr<const SoundData> sound, const PlayParams& params) {
  Voice v;
  v.id = nextId_++;
  v.sound = std::move(sound);
  v.params = params;
  // A loops value below 1 still plays the sound once.
  v.loopsLeft = std::max(1, params.loops);
  v.pos = v.StartFrame();
  voices_.push_back(std::move(v));
  return voices_.back();
}

Voice* Mixer::Find(int id) {
  for (Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

void Mixer::StopIf(const std::function<bool(const Voice&)>& pick) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), pick), voices_.end());
}

std::vector<Voice> Mixer::Mix(int16_t* out, size_t frames) {
  // The sums are kept in 32 bits so that several loud voices add up without wrapping before the
  // clamp.
  acc_.assign(frames * 2, 0);
  for (Voice& v : voices_) {
    const SoundData* s = v.sound.get();
    const double end = v.EndFrame();
    // A voice with no frames, or whose out point is at or before its in point, ends at once and is
    // reported as finished.
    if (!s || s->Frames() == 0 || end <= v.StartFrame()) {
      v.done = true;
      continue;
    }
    const double step = s->rate / kRate;
    const bool stereo = s->channels == 2;
    const int16_t* d = s->samples.data();
    // b is capped at the last frame so interpolation there never reads past the samples.
    const size_t last = s->Frames() - 1;
    for (size_t i = 0; i < frames; ++i) {
      if (v.pos >= end) {
        if (--v.loopsLeft <= 0) {
          v.pos = end;
          v.done = true;
          break;
        }
        // The overshoot carries into the next loop, so end 100 and pos 100.5 resume at start plus
        // 0.5. An overshoot longer than the loop restarts at start.
        v.pos = v.StartFrame() + (v.pos - end);
        if (v.pos >= end) v.pos = v.StartFrame();
      }
      const size_t a = static_cast<size_t>(v.pos);
      const size_t b = std::min(a + 1, last);
      const double t = v.pos - double(a);
      double l, r;
      if (stereo) {
        l = d[2 * a] + (d[2 * b] - d[2 * a]) * t;
        r = d[2 * a + 1] + (d[2 * b + 1] - d[2 * a + 1]) * t;
      } else {
        l = r = d[a] + (d[b] - d[a]) * t;
      }
      double el = 1, er = 1;
      // The envelope follows output frames played, not the source position, so it keeps running
      // across loops.
      if (!v.params.envelope.empty()) EnvelopeAt(v.params.envelope, v.played, el, er);
      l *= el;
      r *= er;
      const Gains& g = v.gains;
      acc_[2 * i] += static_cast<int32_t>(std::lrint(g.ll * l + g.lr * r));
      acc_[2 * i + 1] += static_cast<int32_t>(std::lrint(g.rr * r + g.rl * l));
      v.pos += step;
      ++v.played;
    }
    // On the last loop, a voice that reached its end during this block is finished now rather than
    // in the next Mix.
    if (!v.done && v.pos >= end && v.loopsLeft <= 1) {
      v.pos = end;
      v.done = true;
    }
  }
  for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc_[i], -32768, 32767));
  std::vector<Voice> finished;
  // Copies are made before erasing so the caller still sees each voice's final position and
  // handle.
  for (Voice& v : voices_)
    if (v.done) finished.push_back(v);
  StopIf([](const Voice& v) { return v.done; });
  return finished;
}

}  // namespace vlm::sound
