// Decodes an MP3 file with the runtime's decoder (the audio compression
// manager) and prints what it got: "RATE CHANNELS FRAMES HZ RMS", the
// frequency from the sign changes of the first channel.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "player/audio_win.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  vlm::engine::DecodedAudio a;
  if (!vlm::player::DecodeMp3Acm(s.str(), a)) {
    std::printf("no decoder\n");
    return 1;
  }
  // Frequency and level over the tone, without the encoder's silent lead-in
  // and tail.
  const size_t frames = a.samples.size() / a.channels;
  auto at = [&](size_t i) { return int(a.samples[i * a.channels]); };
  size_t first = 0, end = frames;
  while (first < frames && std::abs(at(first)) < 1000) ++first;
  while (end > first && std::abs(at(end - 1)) < 1000) --end;
  size_t crossings = 0;
  double sum = 0;
  for (size_t i = first; i < end; ++i) {
    sum += double(at(i)) * at(i);
    if (i > first && (at(i - 1) < 0) != (at(i) < 0)) ++crossings;
  }
  const double span = end > first ? double(end - first) : 1;
  std::printf("%d %d %zu %.0f %.0f\n", a.sampleRate, a.channels, end - first, crossings * a.sampleRate / (2.0 * span),
              std::sqrt(sum / span));
  return 0;
}
