/*
 * Turns stored sound data into interleaved signed 16-bit samples, and can write ADPCM back out.
 * DecodeSound picks the path by codec. PCM goes through DecodePcm, and for native data
 * LooksBigEndian guesses the byte order. ADPCM goes through BitReader and AdpcmStep. MP3 is handed
 * to the audio service. ADPCM decoding and encoding share AdpcmChannel, a running sample and step
 * index, and both change it only through AdpcmStep, so the codes EncodeAdpcm picks decode to
 * exactly the samples it tracked. ReadMp3Frame, SkipId3 and ReadId3 parse MP3 frame headers and
 * ID3 tags.
 */
#include "sound/decode.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vlm::sound {

namespace {

// Step sizes indexed by a channel's step index, which AdpcmStep keeps within 0..88, so the index
// always falls inside these 89 entries.
constexpr std::array<int, 89> kStepSizes = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index steps by magnitude (the code without its sign bit), per code size.
const int kIndex2[] = {-1, 2};
const int kIndex3[] = {-1, -1, 2, 4};
const int kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by code size minus 2. Each table has one entry per magnitude, 2^(codeBits-1) of them;
// for example, a 4-bit code picks from the 8 entries of kIndex4.
const int* const kIndexTables[] = {kIndex2, kIndex3, kIndex4, kIndex5};

// Most significant bit first, as the format stores bit fields; reading past
// the end reports it instead of throwing, so a truncated packet ends cleanly.
class BitReader {
 public:
  explicit BitReader(std::string_view d) : d_(d) {}
  // Counts the bits not yet read; Read advances pos_ by one per bit, so this is the bound callers
  // check before reading.
  size_t BitsLeft() const { return d_.size() * 8 - pos_; }
  uint32_t Read(int n) {
    uint32_t v = 0;
    // Each pass shifts the result left and appends bit pos_, taken from byte pos_/8 counting from
    // its top bit; e.g. pos_ 10 reads bit 5 of byte 1 (mask 0x20).
    for (int i = 0; i < n; ++i, ++pos_)
      v = (v << 1) | ((static_cast<uint8_t>(d_[pos_ >> 3]) >> (7 - (pos_ & 7))) & 1);
    return v;
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

// Packs values most significant bit first, matching BitReader; a zero byte is appended whenever
// the bit count reaches a byte boundary, so the last byte is padded with zero bits.
class BitWriter {
 public:
  void Write(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) out_.push_back(0);
      if ((v >> i) & 1) out_.back() = static_cast<char>(out_.back() | (0x80 >> (bits_ % 8)));
      ++bits_;
    }
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
  size_t bits_ = 0;
};

// The state of one ADPCM channel: the last decoded sample and the index into kStepSizes used for
// the next code.
struct AdpcmChannel {
  int sample = 0;
  int index = 0;
};

// The change a code makes at the channel's current step: the magnitude bits
// weigh step, step/2, step/4 ... and half the smallest weight is added, so
// that the error is centred.
int AdpcmDelta(int step, uint32_t magnitude, int codeBits) {
  int diff = 0;
  int k = step;
  // With codeBits 4, step 16 and magnitude 5 (binary 101), masks 4, 2 and 1 add 16 and then 4, k
  // ends at 2, and the result is 22.
  for (uint32_t mask = 1u << (codeBits - 2); mask; mask >>= 1, k >>= 1)
    if (magnitude & mask) diff += k;
  return diff + k;
}

void AdpcmStep(AdpcmChannel& ch, uint32_t code, int codeBits) {
  // The top bit of a code is its sign and the rest is its magnitude; a set sign moves the sample
  // down by the delta, and the result is clamped to the 16-bit range.
  const uint32_t sign = 1u << (codeBits - 1);
  const uint32_t magnitude = code & (sign - 1);
  const int diff = AdpcmDelta(kStepSizes[ch.index], magnitude, codeBits);
  ch.sample = std::clamp(code & sign ? ch.sample - diff : ch.sample + diff, -32768, 32767);
  // The step index moves by the table entry for this magnitude, so small magnitudes shrink the
  // step and large ones grow it, and the index stays within the 89 steps.
  ch.index = std::clamp(ch.index + kIndexTables[codeBits - 2][magnitude], 0, 88);
}

// Frames per ADPCM packet, the header frame included; the decoder and the encoder both start a
// packet with a fresh header after this many.
constexpr int kAdpcmPacketFrames = 4096;

// Compares how much 16-bit samples jump from one frame to the next read in
// each byte order, over the first 64 KB.
bool LooksBigEndian(std::string_view data, int channels) {
  // Only whole frames of 16-bit samples within the first 65536 bytes take part, and only channel 0
  // of each frame is compared with channel 0 of the frame before.
  const size_t frames = std::min<size_t>(data.size(), 65536) / (2 * channels);
  double little = 0, big = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  auto at = [&](size_t i, bool be) {
    return double(static_cast<int16_t>(be ? (p[2 * i] << 8) | p[2 * i + 1] : (p[2 * i + 1] << 8) | p[2 * i]));
  };
  for (size_t f = 1; f < frames; ++f) {
    const size_t i = f * channels, j = (f - 1) * channels;
    little += std::abs(at(i, false) - at(j, false));
    big += std::abs(at(i, true) - at(j, true));
  }
  // Big-endian wins only when its jumps total less than half the little-endian ones, so unclear
  // data stays little-endian; e.g. totals of 900 big and 2000 little pick big-endian.
  return big * 2 < little;
}

}  // namespace

double RateOfCode(int rateCode) {
  // Only the low two bits are looked at, so every code maps to one of the four rates.
  switch (rateCode & 3) {
    case 0: return 5512.5;
    case 1: return 11025;
    case 2: return 22050;
    default: return 44100;
  }
}

double SoundFormat::Rate() const {
  // Nellymoser's fixed-rate variants say their rate in the codec number.
  if (codec == kNelly16) return 16000;
  if (codec == kNelly8) return 8000;
  return RateOfCode(rateCode);
}

std::vector<int16_t> DecodePcm(std::string_view data, bool sixteenBit, int channels, bool bigEndian,
                               size_t maxFrames) {
  const size_t width = sixteenBit ? 2 : 1;
  // Only whole frames are decoded, at most maxFrames of them; a trailing partial frame is dropped.
  const size_t frames = std::min(data.size() / (width * channels), maxFrames);
  std::vector<int16_t> out(frames * channels);
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  for (size_t i = 0; i < out.size(); ++i) {
    if (!sixteenBit) {
      // Unsigned 8-bit samples are centred on 128 and scaled up: 0 gives -32768, 128 gives 0 and
      // 255 gives 32512.
      out[i] = static_cast<int16_t>((p[i] - 128) << 8);
    } else {
      const uint8_t a = p[2 * i], b = p[2 * i + 1];
      out[i] = static_cast<int16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
  }
  return out;
}

std::vector<int16_t> DecodeAdpcm(std::string_view data, int channels, size_t maxFrames) {
  std::vector<int16_t> out;
  BitReader r(data);
  // Data too short for the code-size field yields no samples; otherwise the field's 2 bits give
  // codes of 2 to 5 bits.
  if (r.BitsLeft() < 2) return out;
  const int codeBits = static_cast<int>(r.Read(2)) + 2;
  // Each packet header holds, per channel, a 16-bit first sample and a 6-bit step index, 22 bits
  // in all.
  const size_t headerBits = static_cast<size_t>(22 * channels);
  const size_t frameBits = static_cast<size_t>(codeBits * channels);
  AdpcmChannel ch[2];
  size_t frames = 0;
  // A packet starts only if a whole header fits; the header's samples are output directly as the
  // packet's first frame.
  while (frames < maxFrames && r.BitsLeft() >= headerBits) {
    for (int c = 0; c < channels; ++c) {
      // The 16 bits become a signed sample through the int16_t conversion.
      ch[c].sample = static_cast<int16_t>(r.Read(16));
      ch[c].index = static_cast<int>(r.Read(6));
      out.push_back(static_cast<int16_t>(ch[c].sample));
    }
    ++frames;
    // Codes follow the header frame by frame with channels interleaved, until the packet holds
    // kAdpcmPacketFrames frames, maxFrames is reached, or a whole frame of codes no longer fits.
    for (int i = 1; i < kAdpcmPacketFrames && frames < maxFrames && r.BitsLeft() >= frameBits; ++i, ++frames) {
      for (int c = 0; c < channels; ++c) {
        AdpcmStep(ch[c], r.Read(codeBits), codeBits);
        out.push_back(static_cast<int16_t>(ch[c].sample));
      }
    }
  }
  return out;
}

std::string EncodeAdpcm(const std::vector<int16_t>& samples, int channels, int codeBits) {
  // Code sizes outside 2..5 are clamped, and the 2-bit field written first carries the size minus
  // 2, as DecodeAdpcm expects.
  codeBits = std::clamp(codeBits, 2, 5);
  BitWriter w;
  w.Write(static_cast<uint32_t>(codeBits - 2), 2);
  // Samples at the end that do not fill a whole frame are not encoded.
  const size_t frames = samples.size() / channels;
  AdpcmChannel ch[2];
  const uint32_t sign = 1u << (codeBits - 1);
  for (size_t f = 0; f < frames; ++f) {
    if (f % kAdpcmPacketFrames == 0) {
      for (int c = 0; c < channels; ++c) {
        // The header holds the step index in 6 bits: at most 63.
        ch[c].sample = samples[f * channels + c];
        // The first packet starts at index 0 and later packets keep the running index; going on
        // from the limited value keeps the encoder in step with what the decoder reads back.
        ch[c].index = f == 0 ? 0 : std::min(ch[c].index, 63);
        w.Write(static_cast<uint16_t>(ch[c].sample), 16);
        w.Write(static_cast<uint32_t>(ch[c].index), 6);
      }
      // The header frame stores the sample exactly, so no code is written for it.
      continue;
    }
    for (int c = 0; c < channels; ++c) {
      // The code whose decoded sample comes closest to the wanted one.
      const int want = samples[f * channels + c];
      uint32_t best = 0;
      int bestErr = 1 << 30;
      // Each of the 2^codeBits codes is tried on a copy of the state, and the strict comparison
      // keeps the lowest code among equal errors.
      for (uint32_t code = 0; code < (sign << 1); ++code) {
        AdpcmChannel trial = ch[c];
        AdpcmStep(trial, code, codeBits);
        const int err = std::abs(trial.sample - want);
        if (err < bestErr) bestErr = err, best = code;
      }
      // The chosen code is applied to the real state, so the next choice starts from what the
      // decoder will hold.
      AdpcmStep(ch[c], best, codeBits);
      w.Write(best, codeBits);
    }
  }
  return w.Take();
}

std::optional<Mp3Frame> ReadMp3Frame(std::string_view d, size_t at) {
  static const int kBitrates[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  // Needs the 4 header bytes at `at`, and the first 11 bits must all be set as the frame sync.
  if (at + 4 > d.size()) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(d.data()) + at;
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (p[1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
  const int layer = (p[1] >> 1) & 3;    // 1: layer III
  const int bitrate = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  // Rejects the reserved version, layers other than III, the free and invalid bitrate indices, and
  // the reserved rate index.
  if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rateIndex == 3) return std::nullopt;
  // Picks the row of kRates for the version; MPEG 2 and 2.5 share the lower bitrate row and have
  // half the samples per frame.
  const int v = version == 3 ? 0 : version == 2 ? 1 : 2;
  Mp3Frame f;
  f.rate = kRates[v][rateIndex];
  // Channel mode 3 is mono, and every other mode counts as two channels.
  f.channels = (p[3] >> 6) == 3 ? 1 : 2;
  f.bitrate = kBitrates[v == 0 ? 0 : 1][bitrate];
  f.samples = v == 0 ? 1152 : 576;
  // Bytes per frame are samples/8 times the bitrate in bit/s over the rate, plus the padding byte;
  // e.g. 1152 samples at 128 kbit/s and 44100 Hz give 144 * 128000 / 44100 = 417, or 418 padded.
  f.size = size_t(f.samples / 8) * f.bitrate * 1000 / f.rate + pad;
  return f;
}

size_t SkipId3(std::string_view d) {
  // Without an ID3 tag at the start, the audio begins at offset 0.
  if (d.size() < 10 || d.substr(0, 3) != "ID3") return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(d.data());
  // The tag size is four bytes of 7 bits each (a syncsafe integer) after the 10-byte header, and
  // the result is clamped to the data size so it can serve as an offset.
  return std::min(d.size(), 10 + size_t((p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F)));
}

DecodedAudio DecodeSound(const SoundFormat& format, std::string_view data, uint32_t sampleCount,
                         engine::AudioService& codecs) {
  DecodedAudio out;
  out.channels = format.Channels();
  out.sampleRate = static_cast<int>(format.Rate());
  // A sample count of 0 means unknown, so only kMaxFrames limits the output.
  const size_t cap = sampleCount ? std::min<size_t>(sampleCount, kMaxFrames) : kMaxFrames;
  switch (format.codec) {
    case kPcmNative:
      // "Native" order is little-endian from most authoring machines; data
      // from a big-endian one reads as noise that way, and is recognised by
      // being far smoother the other way round.
      out.samples = DecodePcm(data, format.sixteenBit, out.channels,
                              format.sixteenBit && LooksBigEndian(data, out.channels), cap);
      break;
    case kPcmLittle:
      out.samples = DecodePcm(data, format.sixteenBit, out.channels, false, cap);
      break;
    case kAdpcm:
      out.samples = DecodeAdpcm(data, out.channels, cap);
      break;
    case kMp3: {
      DecodedAudio mp3;
      // Once the service succeeds with 1 or 2 channels and a positive rate, its own channel count
      // and rate replace the format's; otherwise out keeps the format's values with no samples.
      if (!data.empty() && codecs.DecodeMp3(std::string(data), mp3) && mp3.channels >= 1 && mp3.channels <= 2 &&
          mp3.sampleRate > 0) {
        out = std::move(mp3);
        // The service's output is cut to whole frames, at most cap of them.
        const size_t frames = std::min(out.samples.size() / out.channels, cap);
        out.samples.resize(frames * out.channels);
      }
      break;
    }
    default:
      // Not decoded: silence as long as the sound says it is.
      out.samples.assign(std::min<size_t>(sampleCount, kMaxFrames) * out.channels, 0);
      break;
  }
  return out;
}

// Collects the text frames of an ID3v2.3 or v2.4 tag at the start of the data as pairs of frame id
// and UTF-8 value; COMM frames give their text without the language and description.
std::vector<std::pair<std::string, std::string>> ReadId3(std::string_view f) {
  std::vector<std::pair<std::string, std::string>> out;
  if (f.size() < 10 || f.substr(0, 3) != "ID3") return out;
  const int major = static_cast<uint8_t>(f[3]);
  auto syncsafe = [&](size_t at) {
    return (uint32_t(uint8_t(f[at]) & 0x7F) << 21) | (uint32_t(uint8_t(f[at + 1]) & 0x7F) << 14) |
           (uint32_t(uint8_t(f[at + 2]) & 0x7F) << 7) | (uint32_t(uint8_t(f[at + 3]) & 0x7F));
  };
  // Frames are read only up to the tag size given in the header, clamped to the data.
  const size_t end = std::min<size_t>(f.size(), 10 + size_t(syncsafe(6)));
  size_t at = 10;
  if (major < 3) return out;  // version 2.2's three-letter frames are not read
  while (at + 10 <= end) {
    const std::string_view id = f.substr(at, 4);
    // A zero byte where a frame id should be marks the padding after the last frame.
    if (id[0] == 0) break;
    // Version 2.4 stores frame sizes as syncsafe integers and 2.3 as plain big-endian 32-bit
    // values; the 2 header bytes after the size are flags and are skipped.
    const uint32_t size = major >= 4 ? syncsafe(at + 4)
                                     : (uint32_t(uint8_t(f[at + 4])) << 24) | (uint32_t(uint8_t(f[at + 5])) << 16) |
                                           (uint32_t(uint8_t(f[at + 6])) << 8) | uint32_t(uint8_t(f[at + 7]));
    at += 10;
    // The size is compared with the bytes left rather than added to `at`, so a huge size cannot
    // wrap around; a frame running past the tag ends the scan.
    if (size > end - at) break;
    std::string_view body = f.substr(at, size);
    at += size;
    // An empty frame has no encoding byte, so it is skipped.
    if (body.empty()) continue;
    const bool text = id[0] == 'T' || id == "COMM";
    if (!text) continue;
    // The first body byte names the encoding: 1 and 2 are read as UTF-16, 0 is converted byte by
    // byte, and any other value is copied as it is.
    const int enc = static_cast<uint8_t>(body[0]);
    body.remove_prefix(1);
    if (id == "COMM") {
      if (body.size() < 3) continue;
      body.remove_prefix(3);  // language
      // The short description, then the text.
      size_t z = enc == 1 || enc == 2 ? std::string_view::npos : body.find('\0');
      // In UTF-16 the description ends with two zero bytes at an even offset; z points at the
      // second, so skipping z + 1 bytes drops the whole terminator.
      if (enc == 1 || enc == 2) {
        for (size_t i = 0; i + 1 < body.size(); i += 2)
          if (body[i] == 0 && body[i + 1] == 0) {
            z = i + 1;
            break;
          }
      }
      if (z == std::string_view::npos) continue;
      body.remove_prefix(z + 1);
    }
    std::string value;
    if (enc == 1 || enc == 2) {
      // UTF-16 with or without a byte order mark, to UTF-8.
      bool little = enc == 1;
      size_t i = 0;
      // A byte order mark overrides the order implied by the encoding byte, and it is skipped.
      if (body.size() >= 2 && uint8_t(body[0]) == 0xFF && uint8_t(body[1]) == 0xFE) i = 2, little = true;
      else if (body.size() >= 2 && uint8_t(body[0]) == 0xFE && uint8_t(body[1]) == 0xFF) i = 2, little = false;
      for (; i + 1 < body.size(); i += 2) {
        uint32_t c = little ? uint8_t(body[i]) | (uint8_t(body[i + 1]) << 8) : (uint8_t(body[i]) << 8) | uint8_t(body[i + 1]);
        if (c == 0) break;
        // Each code unit becomes one to three UTF-8 bytes; e.g. 0x20AC becomes 0xE2 0x82 0xAC.
        if (c < 0x80) value += char(c);
        else if (c < 0x800) value += char(0xC0 | (c >> 6)), value += char(0x80 | (c & 0x3F));
        else value += char(0xE0 | (c >> 12)), value += char(0x80 | ((c >> 6) & 0x3F)), value += char(0x80 | (c & 0x3F));
      }
    } else {
      const size_t z = body.find('\0');
      std::string_view raw = body.substr(0, z);
      // Encoding 0 is read one byte per character, and each byte of 0x80 or above becomes two
      // UTF-8 bytes; e.g. 0xE9 becomes 0xC3 0xA9.
      if (enc == 0) {
        for (char ch : raw) {
          const uint8_t c = uint8_t(ch);
          if (c < 0x80) value += ch;
          else value += char(0xC0 | (c >> 6)), value += char(0x80 | (c & 0x3F));
        }
      } else {
        // Other encodings are copied as they are, up to the first zero byte.
        value = std::string(raw);
      }
    }
    out.emplace_back(std::string(id), value);
  }
  return out;
}

}  // namespace vlm::sound
