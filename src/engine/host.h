#pragma once
// What the engine asks of whoever hosts it: the clock, where trace output,
// commands and warnings go, and the services of the machine it runs on
// (files, device fonts, audio output, opening URLs).
//
// Every string crossing this boundary is UTF-8, whatever the movie's version:
// the engine converts the text of old movies (Windows-1252) when it reads
// them, and a host converts its own text (wide or ANSI) at its side only.
//
// Only the clock must be given. Everything else has a default: output is
// dropped, and a service the host does not hand over answers "not available".
// See docs/host-services.md.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vlm::engine {

// Files relative to the movie's base folder, and the movie's local storage.
class FileService {
 public:
  virtual ~FileService() = default;
  // The bytes of a file named relative to the movie's base (a path or URL as
  // the movie wrote it); nullopt when it cannot be read.
  virtual std::optional<std::string> Read(const std::string& relativePath) { return std::nullopt; }
  // A stored local object's data by name; nullopt when there is none.
  virtual std::optional<std::string> LoadLocal(const std::string& name) { return std::nullopt; }
  // Stores a local object's data; false when storage is not available.
  virtual bool SaveLocal(const std::string& name, const std::string& data) { return false; }
};

// One glyph of a device font as quadratic contours, in units of 1/1024 em,
// y down, with the pen advance.
struct GlyphOutline {
  struct Point {
    double x = 0, y = 0;
    bool onCurve = true;  // false: the control point of a quadratic curve
  };
  std::vector<std::vector<Point>> contours;
  double advance = 0;
};

// A device font's vertical metrics, in ems.
struct FontMetrics {
  double ascent = 0, descent = 0, leading = 0;
};

// Outlines of the fonts installed on the machine, for device text.
class FontService {
 public:
  virtual ~FontService() = default;
  // The metrics of a font by name; nullopt when it is not available.
  virtual std::optional<FontMetrics> Metrics(const std::string& font, bool bold, bool italic) {
    return std::nullopt;
  }
  // The glyph for a character of a font by name; nullopt when the font or
  // the character is not available.
  virtual std::optional<GlyphOutline> Glyph(const std::string& font, bool bold, bool italic, char32_t ch) {
    return std::nullopt;
  }
};

// An open sound output: interleaved signed 16-bit samples.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Queues frames (one sample per channel each) for playing.
  virtual void Write(const int16_t* samples, size_t frames) = 0;
};

// Decoded sound: interleaved signed 16-bit samples.
struct DecodedAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

// The machine's sound output, and its MP3 decoder.
class AudioService {
 public:
  virtual ~AudioService() = default;
  // A stream at the given rate and channel count (1 or 2); nullptr when
  // there is no sound output.
  virtual std::unique_ptr<AudioStream> Open(int sampleRate, int channels) { return nullptr; }
  // Decodes MP3 data (whole frames; ID3 tags and junk between frames are
  // skipped); false when there is no decoder or nothing could be decoded.
  virtual bool DecodeMp3(const std::string& data, DecodedAudio& out) { return false; }
};

// Opening a URL the movie asks for (getURL other than FSCommand:).
class UrlService {
 public:
  virtual ~UrlService() = default;
  // Opens url in the browser (or the window target names); false when URLs
  // cannot be opened here.
  virtual bool Open(const std::string& url, const std::string& target) { return false; }
};

class HostServices {
 public:
  virtual ~HostServices() = default;
  // Milliseconds since the movie started, for getTimer() and intervals.
  virtual double NowMs() = 0;
  // A line given to trace().
  virtual void Trace(const std::string& line) {}
  // getURL("FSCommand:command", args) from the movie.
  virtual void FSCommand(const std::string& command, const std::string& args) {}
  // Notes about content the engine skipped or does not implement yet.
  virtual void Warning(const std::string& text) {}
  // The movie's scripts were stopped for good (too deep a recursion, more
  // memory than the budget allows); the timeline plays on. The default
  // passes the reason on as a warning.
  virtual void ScriptsStopped(const std::string& reason) { Warning(reason); }

  // A real clock in milliseconds (any origin) that limits how long a frame's
  // scripts may run. The default is the machine's steady clock; a host with
  // a simulated NowMs() keeps it, so a runaway script still ends.
  virtual double ScriptClockMs();
  // Asked, with the script still running, when a frame's scripts have run
  // past the movie's time limit: true lets them run for another full period,
  // false stops them (the rest of the frame's code is skipped, the movie
  // goes on). A player asks its user; the default stops. Must not run the
  // movie.
  virtual bool ContinueSlowScript() { return false; }
  // Asked every few tens of milliseconds while a script runs: true ends the
  // running scripts at once (the rest of the frame's code is skipped), so a
  // host can close while a long script runs. Must not run the movie.
  virtual bool ShouldStop() { return false; }

  // The machine's services. The defaults answer "not available"; a host
  // that has one returns its own, which must outlive the engine.
  virtual FileService& Files();
  virtual FontService& Fonts();
  virtual AudioService& Audio();
  virtual UrlService& Urls();
};

// A host with a clock that moves only when told and no output: for runs that
// need nothing back from the movie (benchmarks, fuzzing, tests).
class NullHost : public HostServices {
 public:
  double nowMs = 0;
  double NowMs() override { return nowMs; }
};

}  // namespace vlm::engine
