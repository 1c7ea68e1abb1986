// Sound decoders and the mixer fed hostile data: the first byte picks the
// layout (codec, channels, bits), the rest is the sound. Decoded sound is
// mixed, so lengths and rates the data implies are exercised too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sound/decode.h"
#include "sound/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint8_t f = data[0];
  vlm::sound::SoundFormat format{(f >> 4) & 3, (f >> 2) & 3, (f & 2) != 0, (f & 1) != 0};
  vlm::engine::AudioService none;
  vlm::engine::DecodedAudio a = vlm::sound::DecodeSound(format, body, 1u << 16, none);
  vlm::sound::ReadId3(body);
  for (size_t at = vlm::sound::SkipId3(body); at < body.size() && at < 4096; ++at) vlm::sound::ReadMp3Frame(body, at);
  auto s = std::make_shared<vlm::sound::SoundData>();
  s->rate = format.Rate();
  s->channels = a.channels;
  s->samples = std::move(a.samples);
  vlm::sound::Mixer mixer;
  vlm::sound::PlayParams p;
  p.loops = 1 + (f & 3);
  p.inPoint44 = size > 8 ? data[1] * 100u : 0;
  p.envelope = {{0, 0.5, 1.0}, {static_cast<uint32_t>(size * 10), 1.0, 0.0}};
  mixer.Start(s, p);
  int16_t out[2 * 1024];
  for (int i = 0; i < 8; ++i) mixer.Mix(out, 1024);
  return 0;
}
