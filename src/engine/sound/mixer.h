#pragma once
// The engine's mixer: every playing sound (event sounds, a timeline's
// stream, Sound objects) is a voice; Mix adds them into one 44.1 kHz stereo
// output. Voices are resampled from their own rate by linear interpolation,
// shaped by their envelope and the gains their owner's sound transform gives,
// and summed with saturation, so any number of loud voices clips instead of
// wrapping around.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vlm::sound {

// A decoded sound ready to play.
struct SoundData {
  double rate = 44100;  // frames per second (5512.5 for the lowest rate code)
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  double DurationMs() const { return rate > 0 ? Frames() * 1000.0 / rate : 0; }
};

// One point of a volume envelope: a position in 44.1 kHz frames since the
// voice started and the level of each side (0 to 1).
struct EnvelopePoint {
  uint32_t pos44 = 0;
  double left = 1, right = 1;
};

// How a voice plays its sound: the part between the in and out points (in
// 44.1 kHz frames; out 0 means the end), how many times, with which envelope.
struct PlayParams {
  uint32_t inPoint44 = 0;
  uint32_t outPoint44 = 0;
  int loops = 1;
  std::vector<EnvelopePoint> envelope;
};

// Output gains: how much of each input side reaches each output side.
// outLeft = ll * left + lr * right; outRight = rr * right + rl * left.
struct Gains {
  double ll = 1, lr = 0, rr = 1, rl = 0;
  Gains Then(const Gains& outer) const;
  static Gains FromPercent(double volume, double ll, double lr, double rr, double rl);
};

struct Voice {
  int id = 0;
  std::shared_ptr<const SoundData> sound;
  PlayParams params;
  int soundId = 0;              // the character, 0 for loaded sounds and streams
  const void* owner = nullptr;  // the clip whose transform applies (null: global)
  int handle = 0;               // the Sound object that started it, 0 when none
  bool stream = false;
  double pos = 0;              // source frame within the current loop
  int loopsLeft = 1;
  uint64_t played = 0;         // output frames since the start
  bool done = false;
  Gains gains;                 // set by the owner before each mix
  double PositionMs() const { return sound && sound->rate > 0 ? pos * 1000.0 / sound->rate : 0; }
  double EndFrame() const;
  double StartFrame() const;
};

class Mixer {
 public:
  static constexpr int kRate = 44100;

  // Starts a voice; returns it (valid until the next Start or Mix).
  Voice& Start(std::shared_ptr<const SoundData> sound, const PlayParams& params);
  std::vector<Voice>& voices() { return voices_; }
  const std::vector<Voice>& voices() const { return voices_; }
  Voice* Find(int id);
  // Ends every voice the predicate picks (they are gone after the call).
  void StopIf(const std::function<bool(const Voice&)>& pick);
  void StopAll() { voices_.clear(); }

  // Mixes `frames` stereo frames into out (2 * frames samples) and advances
  // every voice; voices that reached their end are returned and removed.
  std::vector<Voice> Mix(int16_t* out, size_t frames);

 private:
  std::vector<Voice> voices_;
  std::vector<int32_t> acc_;
  int nextId_ = 1;
};

}  // namespace vlm::sound
