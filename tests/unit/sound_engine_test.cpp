// Sound through the engine: movies made with swfasm play tones as event
// sounds, streams and Sound objects; the mixed output is checked for its
// frequency, level, start and length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "mp3_mpg123.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::Engine;

// Output rate the host's Open expects, and the rate Measure uses to turn sign changes into hertz.
constexpr int kRate = 44100;
constexpr size_t kFrame = 4410;  // the test movies run at 10 frames a second

// Records the engine's output; MP3 goes to libmpg123.
struct SoundHost : vlm::test::RecordingHost {
  // Collects every stereo frame the engine writes into one interleaved vector; each Stream holds a
  // reference to it, so the host must outlive the engine's streams, as it does in Play.
  struct Out : vlm::engine::AudioService {
    std::vector<int16_t> samples;
    struct Stream : vlm::engine::AudioStream {
      std::vector<int16_t>& to;
      explicit Stream(std::vector<int16_t>& t) : to(t) {}
      // Two values per frame, because Open insists on two channels: left at even indices, right at
      // odd.
      void Write(const int16_t* s, size_t frames) override { to.insert(to.end(), s, s + 2 * frames); }
    };
    // A wrong rate or channel count is reported as a failure but a stream is still returned, so
    // the rest of the test can run.
    std::unique_ptr<vlm::engine::AudioStream> Open(int rate, int channels) override {
      EXPECT_EQ(rate, kRate);
      EXPECT_EQ(channels, 2);
      return std::make_unique<Stream>(samples);
    }
    // MP3 data is handed to libmpg123; its result says whether decoding succeeded.
    bool DecodeMp3(const std::string& data, vlm::engine::DecodedAudio& out) override {
      return vlm::tools::DecodeMp3Mpg123(data, out);
    }
  } audio;
  vlm::engine::AudioService& Audio() override { return audio; }
};

// Plays `frames` frames of the movie and returns the left channel.
std::vector<int16_t> Play(const std::string& source, int frames, SoundHost& host) {
  swfasm::Bytes b = swfasm::Assemble(source);
  Engine engine(host);
  engine.Load(std::string(b.begin(), b.end()));
  // Each pass advances the host clock by 100 ms, one frame at 10 frames a second, then ticks. The
  // tests expect frames * kFrame left samples afterwards: frames = 10 gives nine ticks and 44100
  // samples.
  for (int i = 1; i < frames; ++i) {
    host.now += 100;
    engine.Tick();
  }
  std::vector<int16_t> left;
  // Stride 2 keeps only the left channel of the interleaved output.
  for (size_t i = 0; i < host.audio.samples.size(); i += 2) left.push_back(host.audio.samples[i]);
  return left;
}

// Uses a fresh host, for tests that need neither traces nor the right channel.
std::vector<int16_t> Play(const std::string& source, int frames) {
  SoundHost host;
  return Play(source, frames, host);
}

// What sounds in a stretch of output.
struct Span {
  size_t first = 0, end = 0;  // first and one past the last sample above the noise
  double hz = 0, rms = 0;     // over the sounding part
};

// Trims samples quieter than floor from both ends, then takes the RMS and the sign changes over
// what remains. A 500 Hz tone lasting 0.3 s spans 13230 samples and has about 300 crossings, so hz
// = 300 * 44100 / (2 * 13230) = 500.
Span Measure(const std::vector<int16_t>& s, int16_t floor = 200) {
  Span r;
  size_t i = 0;
  while (i < s.size() && std::abs(s[i]) < floor) ++i;
  if (i == s.size()) return r;  // silence: an empty span at 0
  r.first = i;
  size_t j = s.size();
  while (j > i && std::abs(s[j - 1]) < floor) --j;
  r.end = j;
  if (j <= i) return r;
  size_t crossings = 0;
  double sum = 0;
  for (size_t k = i; k < j; ++k) {
    sum += double(s[k]) * s[k];
    // The span's first sample has no predecessor inside the span, so counting starts one sample
    // later.
    if (k > i && (s[k - 1] < 0) != (s[k] < 0)) ++crossings;
  }
  r.hz = crossings * double(kRate) / (2.0 * double(j - i));
  r.rms = std::sqrt(sum / double(j - i));
  return r;
}

// The sound is defined in the first frame and started in the second, so a tone should begin near
// kFrame samples. The stop action in the last frame keeps the timeline from running on past it.
std::string EventMovie(const std::string& soundLine, const std::string& start = "startsound 1") {
  return "version 8\nrate 10\n" + soundLine + "\nshowframe\n" + start + "\nshowframe\nshowframe\nshowframe\n"
         "showframe\nshowframe\nshowframe\nshowframe\nactions {\n  stop\n}\nshowframe\n";
}

TEST(SoundEngine, EventTonesOfEveryStoredFormatPlayFromTheirFrame) {
  // 50% of full scale is an RMS of 11585; coarser formats land near it.
  const char* formats[] = {
      "codec=pcm rate=44100",         "codec=pcm rate=22050 bits=8",  "codec=pcm-be rate=11025",
      "codec=pcm-native rate=5512",   "codec=adpcm rate=22050 adpcm-bits=2", "codec=adpcm rate=11025 adpcm-bits=3",
      "codec=adpcm rate=44100",       "codec=adpcm rate=22050 adpcm-bits=5 stereo",
  };
  for (const char* f : formats) {
    const auto out = Play(EventMovie(std::string("sound 1 ") + f + " tone=500 ms=300 level=50"), 10);
    // Ten frames of 4410 left samples each.
    ASSERT_EQ(out.size(), 10 * kFrame) << f;
    const Span s = Measure(out);
    EXPECT_NEAR(double(s.first), double(kFrame), 40) << f << ": starts with the second frame";
    // 0.3 s at 44.1 kHz is 13230 samples; 60 samples of slack cover the coarser formats' edges
    // near the floor.
    EXPECT_NEAR(double(s.end - s.first), 0.3 * kRate, 60) << f;
    EXPECT_NEAR(s.hz, 500, 12) << f;
    EXPECT_NEAR(s.rms, 11585, 1500) << f;
  }
}

TEST(SoundEngine, Mp3ToneDecodedByTheLibrary) {
  // The encoder makes the MP3 from a WAV tone written here.
  if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
  // The process id in the directory name keeps concurrent test runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("vlm_sound_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto wav = dir / "tone.wav", mp3 = dir / "tone.mp3";
  {
    std::ofstream w(wav, std::ios::binary);
    // Half a second of 16-bit mono at 22050 Hz: 11025 frames and 22050 data bytes.
    const uint32_t frames = 22050 / 2, bytes = frames * 2;
    // Writes the low n bytes of v, least significant first, as WAV header fields require.
    auto le = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) w.put(static_cast<char>(v >> (8 * i)));
    };
    // RIFF size is 36 plus the data, then a 16-byte fmt chunk: PCM format 1, one channel, 22050
    // Hz.
    w.write("RIFF", 4), le(36 + bytes, 4), w.write("WAVEfmt ", 8), le(16, 4), le(1, 2), le(1, 2), le(22050, 4);
    // Byte rate 44100 is 22050 frames times 2 bytes; the block align is 2 and there are 16 bits
    // per sample.
    le(44100, 4), le(2, 2), le(16, 2), w.write("data", 4), le(bytes, 4);
    // An amplitude of 16384 is half scale, so the decoded RMS should come near 11585. Casting
    // through int16_t then uint16_t keeps the two's complement bits of negative samples.
    for (uint32_t i = 0; i < frames; ++i) le(uint16_t(int16_t(16384 * std::sin(2 * M_PI * 800 * i / 22050.0))), 2);
  }
  ASSERT_EQ(std::system(("lame --quiet -b 64 " + wav.string() + " " + mp3.string()).c_str()), 0);
  const auto out = Play(EventMovie("sound 1 codec=mp3 file=\"" + mp3.string() + "\""), 10);
  // The temporary files go as soon as Play has read the MP3, before any expectation can fail.
  std::filesystem::remove_all(dir);
  // A floor of 1000 keeps codec noise around the tone's ends out of the measured span.
  const Span s = Measure(out, 1000);
  // The encoder's delay and its Info frame (played as silence, as the
  // original does) come before the tone: about 76 ms at 22 kHz.
  EXPECT_NEAR(double(s.first), kFrame + 0.076 * kRate, 0.01 * kRate);
  EXPECT_NEAR(double(s.end - s.first), 0.5 * kRate, 0.01 * kRate);
  EXPECT_NEAR(s.hz, 800, 25);
  EXPECT_NEAR(s.rms, 11585, 1500);
}

TEST(SoundEngine, SoundInfoLoopsEnvelopeStopAndNoMultiple) {
  const std::string tone = "sound 1 codec=pcm rate=22050 tone=500 ms=100 level=50";
  // Three loops of 0.1 s.
  Span s = Measure(Play(EventMovie(tone, "startsound 1 loops=3"), 10));
  // Three passes of 0.1 s make 0.3 s, 13230 samples.
  EXPECT_NEAR(double(s.end - s.first), 0.3 * kRate, 60);
  // An envelope silencing the left side after its start.
  s = Measure(Play(EventMovie(tone, "startsound 1 envelope=\"0:32768:32768 2205:0:32768\""), 10));
  // Only the left channel is measured, so the span ends where its level falls below the floor,
  // near 2205 samples (0.05 s). The 300 samples of tolerance allow for the ramp's quiet tail.
  EXPECT_NEAR(double(s.end - s.first), 0.05 * kRate, 300);
  // A second start while it plays: twice as loud where both play, unless
  // nomultiple; "stop" ends it.
  const std::string twice = "version 8\nrate 10\nsound 1 codec=pcm rate=22050 tone=500 ms=1000 level=20\n"
                            "startsound 1\nshowframe\nstartsound 1 %s\nshowframe\n%s\nshowframe\nshowframe\n";
  auto movie = [&](const char* opt, const char* third) {
    char buf[512];
    std::snprintf(buf, sizeof buf, twice.c_str(), opt, third);
    return Play(buf, 4);
  };
  // f counts frames from 0; each slice is kFrame left samples.
  auto frameRms = [](const std::vector<int16_t>& v, int f) {
    return Measure(std::vector<int16_t>(v.begin() + f * kFrame, v.begin() + (f + 1) * kFrame)).rms;
  };
  const auto both = movie("", "showframe");
  // The second copy starts 0.1 s later, exactly 50 periods of 500 Hz, so the two copies line up
  // and the amplitude doubles in frame 1.
  EXPECT_NEAR(frameRms(both, 1) / frameRms(both, 0), 2.0, 0.1);
  const auto single = movie("nomultiple", "showframe");
  EXPECT_NEAR(frameRms(single, 1) / frameRms(single, 0), 1.0, 0.05);
  const auto stopped = movie("nomultiple", "startsound 1 stop");
  // Measure returns an RMS of 0 for an all-quiet frame.
  EXPECT_EQ(frameRms(stopped, 3), 0);
}

// The stream begins in the second frame, so it should sound from about kFrame. Level 40 gives an
// RMS of 0.4 * 32767 / sqrt 2, about 9268.
const char kStreamMovie[] = R"(version 8
rate 10
showframe
streamsound codec=adpcm rate=22050 tone=1000 level=40 frames=6
actions {
  stop
}
showframe
)";

TEST(SoundEngine, StreamPlaysWithItsFramesAndStopsWithTheTimeline) {
  // Twelve frames is more than the stream lasts, so the silence after it is observed too.
  const auto out = Play(kStreamMovie, 12);
  const Span s = Measure(out);
  EXPECT_NEAR(double(s.first), double(kFrame), 20);
  EXPECT_NEAR(double(s.end), 7.0 * kFrame, 50) << "six frames of stream, then the timeline stops";
  EXPECT_NEAR(s.hz, 1000, 15);
  EXPECT_NEAR(s.rms, 0.4 * 32767 / std::sqrt(2.0), 800);
}

TEST(SoundEngine, StreamFollowsGotoAndStop) {
  // Frame 3 jumps back to frame 1: the stream starts over with the frame,
  // then stop() on the timeline silences it.
  const std::string movie = R"(version 8
rate 10
streamsound codec=pcm rate=11025 tone=600 frames=4
actions {
  stop
}
showframe
)";
  SoundHost host;
  swfasm::Bytes b = swfasm::Assemble(movie);
  Engine engine(host);
  engine.Load(std::string(b.begin(), b.end()));
  engine.Tick();
  engine.Tick();  // frame 2
  engine.SetVariable("x", "1");
  engine.Rewind();
  engine.Play();
  engine.Tick();
  engine.Stop();
  engine.Tick();
  engine.Tick();
  std::vector<int16_t> left;
  for (size_t i = 0; i < host.audio.samples.size(); i += 2) left.push_back(host.audio.samples[i]);
  // Loading plus five ticks gives six frames of output.
  ASSERT_EQ(left.size(), 6 * kFrame);
  const Span s = Measure(left);
  // After the rewind, the stream sounds from the very first samples.
  EXPECT_LE(s.first, 2u);
  EXPECT_NEAR(double(s.end), 4.0 * kFrame, 30) << "silent once the timeline is stopped";
  EXPECT_NEAR(s.hz, 600, 10);
}

TEST(SoundEngine, SoundObjectStartsVolumePanAndCompletion) {
  const std::string movie = R"(version 8
rate 10
sound 1 codec=pcm rate=44100 tone=400 ms=250 level=60
export 1 "tone"
# s = new Sound(); s.attachSound("tone"); s.setVolume(50); s.setPan(-100);
# s.onSoundComplete = function () { trace("complete at " + getTimer() +
#   " position " + s.position + " of " + s.duration); stopAllSounds(); };
# s.start(0, 2);
actions {
  push "s", 0, "Sound"
  newobject
  setvariable
  push "tone", 1, "s"
  getvariable
  push "attachSound"
  callmethod
  pop
  push 50, 1, "s"
  getvariable
  push "setVolume"
  callmethod
  pop
  push -100, 1, "s"
  getvariable
  push "setPan"
  callmethod
  pop
  push "s"
  getvariable
  push "onSoundComplete"
  function () {
    push "complete at "
    gettime
    add2
    push " position "
    add2
    push "s"
    getvariable
    push "position"
    getmember
    add2
    push " of "
    add2
    push "s"
    getvariable
    push "duration"
    getmember
    add2
    trace
    stopsounds
  }
  setmember
  push 2, 0, 2, "s"
  getvariable
  push "start"
  callmethod
  pop
}
showframe
showframe
showframe
showframe
showframe
showframe
showframe
)";
  SoundHost host;
  Play(movie, 7, host);
  // ASSERT stops the test here if the completion handler never ran or ran twice.
  ASSERT_EQ(host.traces, std::vector<std::string>{"complete at 400 position 250 of 250"});
  std::vector<int16_t> left, right;
  // Splits the interleaved output into its two channels.
  for (size_t i = 0; i < host.audio.samples.size(); i += 2) {
    left.push_back(host.audio.samples[i]);
    right.push_back(host.audio.samples[i + 1]);
  }
  const Span l = Measure(left);
  EXPECT_LE(l.first, 2u);
  EXPECT_NEAR(double(l.end), 0.5 * kRate, 30) << "two loops of 0.25 s";
  // 0.3 * 32767 / sqrt 2 is about 6951.
  EXPECT_NEAR(l.rms, 0.3 * 32767 / std::sqrt(2.0), 300) << "half of 60%";
  // Nothing on the right channel rises above the floor, so Measure returns its empty span at 0.
  EXPECT_EQ(Measure(right).end, 0u) << "panned fully left";
}

}  // namespace
