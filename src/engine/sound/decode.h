#pragma once
// Decoding the sound formats a movie stores (DefineSound, stream blocks,
// loaded MP3 files) into 16-bit PCM. Uncompressed PCM and the format's own
// ADPCM are decoded here; MP3 goes to the host's decoder
// (AudioService::DecodeMp3), so the runtime uses the system's codec and the
// headless tools a library. Nellymoser and Speex are not decoded: such a
// sound plays as silence of its declared length.
//
// Every decoder takes hostile data: a short, truncated or lying input gives
// fewer samples (or none), never a read out of bounds, and the sample count
// a header declares only caps the output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host.h"

namespace vlm::sound {

using engine::DecodedAudio;

// The codec numbers of the file format.
enum Codec : int {
  kPcmNative = 0,  // uncompressed, stored little-endian by every known writer
  kAdpcm = 1,
  kMp3 = 2,
  kPcmLittle = 3,
  kNelly16 = 4,
  kNelly8 = 5,
  kNelly = 6,
  kSpeex = 11,
};

// A sound's stored format: codec, rate code and sample layout.
struct SoundFormat {
  int codec = kPcmLittle;
  int rateCode = 3;  // 0: 5512.5 Hz, 1: 11025, 2: 22050, 3: 44100
  bool sixteenBit = true;
  bool stereo = false;
  double Rate() const;
  int Channels() const { return stereo ? 2 : 1; }
};

// The sample rate of a rate code, in Hz (5512.5 for code 0).
double RateOfCode(int rateCode);

// A decoder never produces more than this many sample frames for one sound
// (about 10 minutes at 44.1 kHz stereo): a header cannot make it allocate
// without bound.
constexpr size_t kMaxFrames = 44100u * 600u;

// Uncompressed PCM: 8-bit (unsigned) or 16-bit little-endian (bigEndian for
// data a writer stored in the other order). At most maxFrames frames.
std::vector<int16_t> DecodePcm(std::string_view data, bool sixteenBit, int channels, bool bigEndian,
                               size_t maxFrames = kMaxFrames);

// The format's ADPCM: a 2-bit code size (2 to 5 bits per sample), then
// packets of 4096 frames, each starting with a 16-bit sample and a 6-bit
// step index per channel. At most maxFrames frames.
std::vector<int16_t> DecodeAdpcm(std::string_view data, int channels, size_t maxFrames = kMaxFrames);

// Decodes one stored sound (DefineSound data, a stream's blocks joined, a
// loaded file) to interleaved samples at the format's rate and channel
// count. For MP3 the data starts at the first frame (the caller drops the
// seek field). sampleCount (frames) caps the output when not zero; codecs
// that are not decoded give that many frames of silence.
DecodedAudio DecodeSound(const SoundFormat& format, std::string_view data, uint32_t sampleCount,
                         engine::AudioService& codecs);

// One MP3 frame header (MPEG 1, 2 or 2.5, layer III).
struct Mp3Frame {
  int rate = 0;
  int channels = 0;
  int bitrate = 0;     // kbit/s
  int samples = 0;     // per channel: 1152 or 576
  size_t size = 0;     // bytes, header included
};

// The frame at data[at], if a valid layer III header is there.
std::optional<Mp3Frame> ReadMp3Frame(std::string_view data, size_t at);
// Where the frames start: after an ID3v2 tag, when there is one.
size_t SkipId3(std::string_view data);

// The text frames of an ID3v2 tag at the start of an MP3 file, as name/value
// pairs in file order (COMM may repeat); empty when there is no tag.
std::vector<std::pair<std::string, std::string>> ReadId3(std::string_view file);

// The format's ADPCM encoder (the inverse of DecodeAdpcm), for test movies
// and benchmarks: codeBits from 2 to 5.
std::string EncodeAdpcm(const std::vector<int16_t>& samples, int channels, int codeBits);

}  // namespace vlm::sound
