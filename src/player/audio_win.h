#pragma once
// The player control's sound: the mixed output goes to the system's wave
// output on a thread of its own, and MP3 is decoded by the system's audio
// compression manager (its MP3 codec). No device means no stream: the movie
// plays silent and nothing is shown.
#include <string>

#include "host.h"

namespace vlm::player {

class WinAudio : public engine::AudioService {
 public:
  std::unique_ptr<engine::AudioStream> Open(int sampleRate, int channels) override;
  bool DecodeMp3(const std::string& data, engine::DecodedAudio& out) override;
};

// MP3 to 16-bit PCM through the audio compression manager; false when the
// system has no MP3 codec or nothing decoded.
bool DecodeMp3Acm(const std::string& data, engine::DecodedAudio& out);

}  // namespace vlm::player
