// Sound: decoding speed of ADPCM and MP3 (libmpg123) as multiples of real
// time, and the cost of mixing 32 voices for one second of output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mp3_mpg123.h"
#include "sound/decode.h"
#include "sound/mixer.h"

namespace {

std::vector<int16_t> Tone(double rate, double seconds, int channels) {
  std::vector<int16_t> s(size_t(rate * seconds) * channels);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(i / channels) / rate));
  return s;
}

// Seconds of sound decoded per second of work.
void ReportRealTime(benchmark::State& state, double soundSeconds) {
  state.counters["x_real_time"] =
      benchmark::Counter(soundSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeAdpcm(benchmark::State& state) {
  const std::string data = vlm::sound::EncodeAdpcm(Tone(44100, 10, 2), 2, 4);
  for (auto _ : state) benchmark::DoNotOptimize(vlm::sound::DecodeAdpcm(data, 2));
  ReportRealTime(state, 10);
}
BENCHMARK(BM_DecodeAdpcm)->Unit(benchmark::kMillisecond);

// The MP3 is made with the encoder from a 10 s stereo tone.
void BM_DecodeMp3(benchmark::State& state) {
  if (std::system("command -v lame >/dev/null 2>&1") != 0) {
    state.SkipWithError("lame is not installed");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path();
  const auto raw = dir / "vlm_bench_tone.raw", mp3 = dir / "vlm_bench_tone.mp3";
  const auto pcm = Tone(44100, 10, 2);
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
  if (std::system(("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -b 128 " + raw.string() + " " +
                   mp3.string() + " 2>/dev/null").c_str()) != 0) {
    state.SkipWithError("the encoder failed");
    return;
  }
  std::stringstream s;
  s << std::ifstream(mp3, std::ios::binary).rdbuf();
  const std::string data = s.str();
  std::filesystem::remove(raw);
  std::filesystem::remove(mp3);
  vlm::engine::DecodedAudio out;
  for (auto _ : state) benchmark::DoNotOptimize(vlm::tools::DecodeMp3Mpg123(data, out));
  ReportRealTime(state, 10);
}
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond);

// 32 voices of the four rates, looping, with envelopes and gains: one second
// of 44.1 kHz stereo output per iteration.
void BM_Mix32Voices(benchmark::State& state) {
  vlm::sound::Mixer mixer;
  const double rates[] = {5512.5, 11025, 22050, 44100};
  for (int i = 0; i < 32; ++i) {
    auto d = std::make_shared<vlm::sound::SoundData>();
    d->rate = rates[i % 4];
    d->channels = 1 + i % 2;
    d->samples = Tone(d->rate, 1, d->channels);
    vlm::sound::PlayParams p;
    p.loops = 65535;
    if (i % 3 == 0) p.envelope = {{0, 0, 1}, {44100, 1, 0}};
    vlm::sound::Voice& v = mixer.Start(d, p);
    v.gains = vlm::sound::Gains::FromPercent(50, 100, 10, 90, 0);
  }
  std::vector<int16_t> out(2 * 44100);
  for (auto _ : state) mixer.Mix(out.data(), 44100);
  ReportRealTime(state, 1);
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
