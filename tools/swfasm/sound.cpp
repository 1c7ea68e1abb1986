#include "sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "sound/decode.h"

namespace swfasm {
namespace {

constexpr int kCodecNative = 0, kCodecAdpcm = 1, kCodecMp3 = 2, kCodecLittle = 3;

struct Layout {
  int codec = kCodecLittle;
  bool bigEndian = false;
  int rateCode = 3;
  double rate = 44100;
  bool sixteen = true;
  bool stereo = false;
  int adpcmBits = 4;
};

Layout ReadLayout(Args& a, bool mp3Allowed) {
  Layout l;
  if (std::optional<Token> t = a.Option("codec")) {
    if (t->text == "pcm") l.codec = kCodecLittle;
    else if (t->text == "pcm-native") l.codec = kCodecNative;
    else if (t->text == "pcm-be") l.codec = kCodecNative, l.bigEndian = true;
    else if (t->text == "adpcm") l.codec = kCodecAdpcm;
    else if (t->text == "mp3" && mp3Allowed) l.codec = kCodecMp3;
    else Fail(a.Line(), "codec: expected pcm, pcm-native, pcm-be, adpcm" + std::string(mp3Allowed ? " or mp3" : ""));
  }
  if (std::optional<Token> t = a.Option("rate")) {
    const int64_t hz = ParseInteger(t->text, 1, 100000, a.Line(), "rate");
    static const int kRates[] = {5512, 11025, 22050, 44100};
    l.rateCode = -1;
    for (int i = 0; i < 4; ++i)
      if (hz == kRates[i]) l.rateCode = i;
    if (l.rateCode < 0) Fail(a.Line(), "rate: expected 5512, 11025, 22050 or 44100");
  }
  l.rate = vlm::sound::RateOfCode(l.rateCode);
  if (std::optional<Token> t = a.Option("bits")) {
    const int64_t b = ParseInteger(t->text, 8, 16, a.Line(), "bits");
    if (b != 8 && b != 16) Fail(a.Line(), "bits: expected 8 or 16");
    l.sixteen = b == 16;
  }
  if (std::optional<Token> t = a.Option("adpcm-bits")) l.adpcmBits = static_cast<int>(ParseInteger(t->text, 2, 5, a.Line(), "adpcm-bits"));
  l.stereo = a.Flag("stereo");
  return l;
}

// A sine of `hz` at `level` percent of full scale, the same on both sides.
std::vector<int16_t> Tone(double rate, double hz, size_t frames, double level, int channels) {
  std::vector<int16_t> s(frames * channels);
  const double amp = 32767.0 * level / 100.0;
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lrint(amp * std::sin(2 * M_PI * hz * double(i) / rate)));
    for (int c = 0; c < channels; ++c) s[i * channels + c] = v;
  }
  return s;
}

Bytes Encode(const Layout& l, const std::vector<int16_t>& s) {
  Bytes out;
  if (l.codec == kCodecAdpcm) {
    const std::string e = vlm::sound::EncodeAdpcm(s, l.stereo ? 2 : 1, l.adpcmBits);
    return Bytes(e.begin(), e.end());
  }
  for (int16_t v : s) {
    if (!l.sixteen) {
      out.push_back(static_cast<uint8_t>((v >> 8) + 128));
    } else if (l.bigEndian) {
      out.push_back(static_cast<uint8_t>(uint16_t(v) >> 8));
      out.push_back(static_cast<uint8_t>(v & 0xFF));
    } else {
      out.push_back(static_cast<uint8_t>(v & 0xFF));
      out.push_back(static_cast<uint8_t>(uint16_t(v) >> 8));
    }
  }
  return out;
}

uint8_t FormatByte(const Layout& l) {
  return static_cast<uint8_t>((l.codec << 4) | (l.rateCode << 2) | (l.sixteen ? 2 : 0) | (l.stereo ? 1 : 0));
}

// The MP3 file's layout and sample count, from its frame headers (an ID3v2
// tag at the start is skipped).
struct Mp3Info {
  int rateCode = 3;
  bool stereo = false;
  uint32_t samples = 0;
};

Mp3Info ScanMp3(const Bytes& bytes, int line) {
  const std::string_view f(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Mp3Info info;
  bool first = true;
  for (size_t at = vlm::sound::SkipId3(f); at + 4 <= f.size();) {
    const std::optional<vlm::sound::Mp3Frame> fr = vlm::sound::ReadMp3Frame(f, at);
    if (!fr) {
      ++at;
      continue;
    }
    if (first) {
      info.stereo = fr->channels == 2;
      info.rateCode = fr->rate >= 44100 ? 3 : fr->rate >= 22050 ? 2 : fr->rate >= 11025 ? 1 : 0;
      first = false;
    }
    info.samples += fr->samples;
    at += std::max<size_t>(fr->size, 1);
  }
  if (first) Fail(line, "file: no MP3 frame found");
  return info;
}

}  // namespace

Bytes DefineSoundBody(Args& a) {
  const auto id = static_cast<uint16_t>(ParseInteger(a.Positional(0, "sound id").text, 1, 0xFFFF, a.Line(), "sound id"));
  Layout l = ReadLayout(a, true);
  std::optional<Token> tone = a.Option("tone"), ms = a.Option("ms"), level = a.Option("level"), file = a.Option("file");
  ByteWriter w;
  w.U16(id);
  if (l.codec == kCodecMp3) {
    if (!file) Fail(a.Line(), "an mp3 sound needs file=\"...\"");
    a.Finish();
    std::ifstream in(file->text, std::ios::binary);
    if (!in) Fail(a.Line(), "file: cannot read " + file->text);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Mp3Info info = ScanMp3(data, a.Line());
    l.rateCode = info.rateCode;
    l.stereo = info.stereo;
    l.sixteen = true;
    w.U8(FormatByte(l));
    w.U32(info.samples);
    w.U16(0);  // seek samples
    w.Append(data);
    return w.Take();
  }
  if (file) Fail(a.Line(), "file= is for codec=mp3");
  const double hz = tone ? double(ParseInteger(tone->text, 1, 22050, a.Line(), "tone")) : 440;
  const int64_t length = ms ? ParseInteger(ms->text, 1, 600000, a.Line(), "ms") : 1000;
  const double pct = level ? double(ParseInteger(level->text, 0, 100, a.Line(), "level")) : 50;
  a.Finish();
  const size_t frames = static_cast<size_t>(std::lround(l.rate * double(length) / 1000));
  w.U8(FormatByte(l));
  w.U32(static_cast<uint32_t>(frames));
  w.Append(Encode(l, Tone(l.rate, hz, frames, pct, l.stereo ? 2 : 1)));
  return w.Take();
}

Bytes StartSoundBody(Args& a) {
  const auto id = static_cast<uint16_t>(ParseInteger(a.Positional(0, "sound id").text, 1, 0xFFFF, a.Line(), "sound id"));
  std::optional<Token> loops = a.Option("loops"), in = a.Option("in"), out = a.Option("out"), env = a.Option("envelope");
  const bool stop = a.Flag("stop"), noMultiple = a.Flag("nomultiple");
  a.Finish();
  ByteWriter w;
  w.U16(id);
  w.U8(static_cast<uint8_t>((stop ? 0x20 : 0) | (noMultiple ? 0x10 : 0) | (env ? 0x08 : 0) | (loops ? 0x04 : 0) |
                            (out ? 0x02 : 0) | (in ? 0x01 : 0)));
  if (in) w.U32(static_cast<uint32_t>(ParseInteger(in->text, 0, 0xFFFFFFFF, a.Line(), "in")));
  if (out) w.U32(static_cast<uint32_t>(ParseInteger(out->text, 0, 0xFFFFFFFF, a.Line(), "out")));
  if (loops) w.U16(static_cast<uint16_t>(ParseInteger(loops->text, 0, 0xFFFF, a.Line(), "loops")));
  if (env) {
    // "POS:LEFT:RIGHT POS:LEFT:RIGHT ...": 44.1 kHz frames and levels 0..32768.
    std::vector<std::array<int64_t, 3>> points;
    std::string text = env->text;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string p = text.substr(at, end - at);
      at = end + 1;
      if (p.empty()) continue;
      const size_t c1 = p.find(':'), c2 = p.find(':', c1 == std::string::npos ? c1 : c1 + 1);
      if (c1 == std::string::npos || c2 == std::string::npos) Fail(a.Line(), "envelope: expected POS:LEFT:RIGHT");
      points.push_back({ParseInteger(p.substr(0, c1), 0, 0xFFFFFFFF, a.Line(), "envelope position"),
                        ParseInteger(p.substr(c1 + 1, c2 - c1 - 1), 0, 32768, a.Line(), "envelope level"),
                        ParseInteger(p.substr(c2 + 1), 0, 32768, a.Line(), "envelope level")});
    }
    if (points.size() > 255) Fail(a.Line(), "envelope: at most 255 points");
    w.U8(static_cast<uint8_t>(points.size()));
    for (const auto& p : points) {
      w.U32(static_cast<uint32_t>(p[0]));
      w.U16(static_cast<uint16_t>(p[1]));
      w.U16(static_cast<uint16_t>(p[2]));
    }
  }
  return w.Take();
}

StreamTags StreamSoundTags(Args& a, double frameRate) {
  Layout l = ReadLayout(a, false);
  std::optional<Token> tone = a.Option("tone"), level = a.Option("level"), frames = a.Option("frames");
  if (!frames) Fail(a.Line(), "streamsound needs frames=N");
  const double hz = tone ? double(ParseInteger(tone->text, 1, 22050, a.Line(), "tone")) : 440;
  const double pct = level ? double(ParseInteger(level->text, 0, 100, a.Line(), "level")) : 50;
  const int64_t count = ParseInteger(frames->text, 1, 0xFFFF, a.Line(), "frames");
  a.Finish();
  const auto perFrame = static_cast<size_t>(std::lround(l.rate / (frameRate > 0 ? frameRate : 12)));
  const int channels = l.stereo ? 2 : 1;
  const std::vector<int16_t> all = Tone(l.rate, hz, perFrame * size_t(count), pct, channels);
  StreamTags t;
  ByteWriter head;
  head.U8(static_cast<uint8_t>((l.rateCode << 2) | (l.sixteen ? 2 : 0) | (l.stereo ? 1 : 0)));
  head.U8(FormatByte(l));
  head.U16(static_cast<uint16_t>(std::min<size_t>(perFrame, 0xFFFF)));
  t.head = head.Take();
  for (int64_t f = 0; f < count; ++f) {
    std::vector<int16_t> part(all.begin() + f * perFrame * channels, all.begin() + (f + 1) * perFrame * channels);
    t.blocks.push_back(Encode(l, part));
  }
  return t;
}

}  // namespace swfasm
