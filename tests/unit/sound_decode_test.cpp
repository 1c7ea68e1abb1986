// Sound decoding and mixing: the stored formats, hostile data, and the mixer's
// resampling, envelopes, loops, gains and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/decode.h"
#include "sound/mixer.h"

namespace {

using vlm::sound::DecodeAdpcm;
using vlm::sound::DecodePcm;
using vlm::sound::EncodeAdpcm;
using vlm::sound::Mixer;
using vlm::sound::PlayParams;
using vlm::sound::SoundData;

std::vector<int16_t> Sine(double rate, double hz, size_t frames, double amp, int channels = 1) {
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<int16_t>(std::lrint(amp * std::sin(2 * M_PI * hz * double(i) / rate)));
  return s;
}

// Frequency from the sign changes of one channel of interleaved samples.
double Frequency(const std::vector<int16_t>& s, int channels, int channel, double rate) {
  size_t n = s.size() / channels, crossings = 0;
  for (size_t i = 1; i < n; ++i)
    if ((s[(i - 1) * channels + channel] < 0) != (s[i * channels + channel] < 0)) ++crossings;
  return crossings * rate / (2.0 * double(n));
}

double Rms(const std::vector<int16_t>& s, int channels, int channel) {
  double sum = 0;
  const size_t n = s.size() / channels;
  for (size_t i = 0; i < n; ++i) sum += double(s[i * channels + channel]) * s[i * channels + channel];
  return n ? std::sqrt(sum / double(n)) : 0;
}

TEST(SoundDecode, PcmLayouts) {
  struct Case {
    std::string bytes;
    bool sixteen;
    int channels;
    bool bigEndian;
    std::vector<int16_t> want;
  } cases[] = {
      {std::string("\x00\x80\xFF", 3), false, 1, false, {-32768, 0, 32512}},
      {std::string("\x34\x12\xFE\xFF", 4), true, 1, false, {0x1234, -2}},
      {std::string("\x12\x34\xFF\xFE", 4), true, 1, true, {0x1234, -2}},
      // Stereo: an odd trailing byte or half frame is dropped.
      {std::string("\x01\x00\x02\x00\x03", 5), true, 2, false, {1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePcm(c.bytes, c.sixteen, c.channels, c.bigEndian), c.want);
}

TEST(SoundDecode, AdpcmRoundTripsEveryCodeSizeOverSeveralPackets) {
  // 10000 frames span three packets of 4096; the error shrinks with more bits.
  for (int channels : {1, 2}) {
    double lastError = 1e9;
    for (int bits = 2; bits <= 5; ++bits) {
      const auto s = Sine(22050, 440, 10000, 12000, channels);
      auto d = DecodeAdpcm(EncodeAdpcm(s, channels, bits), channels);
      // The last byte's spare bits may read as a few more codes: the
      // format has no count, the sound's own sample count cuts them off.
      ASSERT_GE(d.size(), s.size()) << bits << " bits";
      ASSERT_LE(d.size(), s.size() + 3 * channels) << bits << " bits";
      d.resize(s.size());
      double err = 0;
      for (size_t i = 0; i < s.size(); ++i) err += std::abs(s[i] - d[i]);
      err /= double(s.size());
      EXPECT_LT(err, lastError) << bits << " bits, " << channels << " channels";
      EXPECT_LT(err, 2000) << bits << " bits";
      lastError = err;
      EXPECT_NEAR(Frequency(d, channels, channels - 1, 22050), 440, 5);
    }
  }
}

TEST(SoundDecode, HostileDataStaysInBounds) {
  const std::string adpcm = EncodeAdpcm(Sine(11025, 300, 5000, 8000), 1, 4);
  // Truncated anywhere: never more frames than the whole, never a crash.
  for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(10), adpcm.size() / 2, adpcm.size() - 1})
    EXPECT_LE(DecodeAdpcm(adpcm.substr(0, cut), 1).size(), 5000u) << cut;
  // Garbage decodes to something bounded; the frame cap holds.
  std::string junk(4096, '\xFF');
  EXPECT_LE(DecodeAdpcm(junk, 2, 100).size(), 200u);
  EXPECT_EQ(DecodePcm(junk, true, 1, false, 7).size(), 7u);
  // A codec that is not decoded gives silence as long as it says, capped.
  vlm::engine::AudioService none;
  vlm::sound::SoundFormat nelly{vlm::sound::kNelly, 1, true, false};
  EXPECT_EQ(vlm::sound::DecodeSound(nelly, "xx", 0xFFFFFFFFu, none).samples.size(), vlm::sound::kMaxFrames);
  // MP3 without a decoder, or with garbage, is empty.
  vlm::sound::SoundFormat mp3{vlm::sound::kMp3, 3, true, true};
  EXPECT_TRUE(vlm::sound::DecodeSound(mp3, junk, 1000, none).samples.empty());
}

std::shared_ptr<SoundData> Data(double rate, std::vector<int16_t> s, int channels = 1) {
  auto d = std::make_shared<SoundData>();
  d->rate = rate;
  d->channels = channels;
  d->samples = std::move(s);
  return d;
}

std::vector<int16_t> MixAll(Mixer& m, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  m.Mix(out.data(), frames);
  return out;
}

TEST(SoundMixer, ResamplesEveryRateToTheOutputRate) {
  for (double rate : {5512.5, 11025.0, 22050.0, 44100.0}) {
    Mixer m;
    m.Start(Data(rate, Sine(rate, 400, size_t(rate), 10000)), {});
    const auto out = MixAll(m, 22050);
    EXPECT_NEAR(Frequency(out, 2, 0, Mixer::kRate), 400, 10) << rate;
    EXPECT_NEAR(Rms(out, 2, 1), 10000 / std::sqrt(2.0), 300) << rate;
  }
}

TEST(SoundMixer, LoopsInAndOutPointsAndCompletion) {
  Mixer m;
  PlayParams p;
  p.inPoint44 = 4410;    // 0.1 s
  p.outPoint44 = 13230;  // 0.3 s: 0.2 s a pass
  p.loops = 3;
  m.Start(Data(44100, std::vector<int16_t>(44100, 1000)), p);
  std::vector<int16_t> out(44100 * 2);
  auto done = m.Mix(out.data(), 44100);
  ASSERT_EQ(done.size(), 1u);
  size_t sounding = 0;
  for (size_t i = 0; i < 44100; ++i) sounding += out[2 * i] != 0;
  EXPECT_NEAR(double(sounding), 0.6 * 44100, 2);
  EXPECT_TRUE(m.voices().empty());
}

TEST(SoundMixer, EnvelopeGainsAndClipping) {
  Mixer m;
  PlayParams p;
  p.envelope = {{0, 0.0, 1.0}, {44100, 1.0, 0.0}};  // left fades in, right out
  auto& v = m.Start(Data(44100, std::vector<int16_t>(44100, 20000)), p);
  v.gains = vlm::sound::Gains::FromPercent(50, 100, 0, 100, 0);
  std::vector<int16_t> out(44100 * 2);
  m.Mix(out.data(), 44100);
  EXPECT_NEAR(out[2 * 22050], 5000, 2);      // half way: half the level, halved volume
  EXPECT_NEAR(out[2 * 22050 + 1], 5000, 2);
  EXPECT_NEAR(out[2 * 44000], 9977, 2);
  EXPECT_NEAR(out[2 * 44000 + 1], 23, 2);

  // The sum is taken whole before it is clipped: 33 loud voices that cancel
  // out come through exactly, and 32 that add up saturate.
  Mixer loud;
  for (int i = 0; i < 32; ++i) loud.Start(Data(44100, std::vector<int16_t>(100, i % 2 ? 30000 : -30000 + 1)), {});
  loud.Start(Data(44100, std::vector<int16_t>(100, 30000)), {});
  const auto o = MixAll(loud, 100);
  for (int16_t s : o) EXPECT_EQ(s, 30016) << "16 * 30000 - 16 * 29999 + 30000";
  Mixer louder;
  for (int i = 0; i < 32; ++i) louder.Start(Data(44100, std::vector<int16_t>(100, 30000)), {});
  for (int16_t s : MixAll(louder, 100)) EXPECT_EQ(s, 32767);
}

}  // namespace
