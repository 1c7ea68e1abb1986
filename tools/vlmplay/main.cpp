// vlmplay: plays a movie without a window and prints what it traces.
//
//   vlmplay [--frames N | --ticks N] [--trace-only] [--show-fscommand]
//           [--render OUT.png|OUT.ppm] [--render-every N DIR] [--size WxH]
//           [--quality low|medium|high|best] [--storage DIR]
//           [--action-budget N] [--audio OUT.wav]
//           [--input SCRIPT] movie.swf
//
// The movie runs N frames (the first frame counts; default 1) on a simulated
// clock of 1000/frame-rate milliseconds per frame, and stops early after the
// frame in which it sent fscommand("quit"). Trace lines go to standard output
// exactly as the movie wrote them; warnings go to standard error. The movie
// reads files in its own folder and below; URLs it opens are printed on
// standard error; shared objects live for the run, or in DIR with --storage.
// A frame's scripts stop after a count of actions rather than a time, so that
// a run prints the same on every machine.
//
// An input script feeds the movie mouse and key events, one per line, in
// stage pixels and Windows key codes:
//   move X Y | down X Y [right] | up X Y [right] | keydown CODE CHAR | keyup CODE CHAR
//   wait        (the events after it come after the next frame)
// The events up to the first `wait` reach the movie after its first frame.
// Blank lines and lines starting with # are skipped.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine.h"
#include "local_path.h"
#include "mp3_mpg123.h"
#include "liberation_fonts.h"

namespace {

// Files in the movie's folder and below; shared objects in memory, or as
// NAME.sol files in a folder (each written to a temporary file and renamed
// over the old one, so a store is never half written).
class Files : public vlm::engine::FileService {
 public:
  std::string base;        // the movie's folder
  std::string storageDir;  // empty: shared objects last for the run

  std::optional<std::string> Read(const std::string& url) override {
    auto path = vlm::engine::ResolveUnderBase(base, url);
    if (!path) return std::nullopt;
    return ReadAll(*path);
  }
  std::optional<std::string> LoadLocal(const std::string& name) override {
    if (storageDir.empty()) {
      auto it = memory_.find(name);
      return it == memory_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    return ReadAll(StorePath(name));
  }
  bool SaveLocal(const std::string& name, const std::string& data) override {
    if (storageDir.empty()) {
      memory_[name] = data;
      return true;
    }
    const std::filesystem::path target = StorePath(name);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::filesystem::path temp = target.string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out.write(data.data(), static_cast<std::streamsize>(data.size())) || !out.flush()) return false;
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
  }

 private:
  std::filesystem::path StorePath(const std::string& name) const {
    return std::filesystem::path(storageDir) / (name + ".sol");
  }
  static std::optional<std::string> ReadAll(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
  }
  std::map<std::string, std::string> memory_;
};

// URLs are printed, not opened: "getURL: URL TARGET" on standard error.
class Urls : public vlm::engine::UrlService {
 public:
  bool Open(const std::string& url, const std::string& target) override {
    std::fprintf(stderr, "getURL: %s %s\n", url.c_str(), target.c_str());
    return true;
  }
};

// The mixed sound of the run, kept whole and written as a WAV file at the
// end; MP3 is decoded with libmpg123.
class WavAudio : public vlm::engine::AudioService {
 public:
  bool record = false;
  std::vector<int16_t> samples;  // 44.1 kHz stereo
  int rate = 44100, channels = 2;

  class Stream : public vlm::engine::AudioStream {
   public:
    explicit Stream(WavAudio& a) : a_(a) {}
    void Write(const int16_t* s, size_t frames) override {
      a_.samples.insert(a_.samples.end(), s, s + frames * a_.channels);
    }

   private:
    WavAudio& a_;
  };
  std::unique_ptr<vlm::engine::AudioStream> Open(int sampleRate, int ch) override {
    if (!record) return nullptr;
    rate = sampleRate;
    channels = ch;
    return std::make_unique<Stream>(*this);
  }
  bool DecodeMp3(const std::string& data, vlm::engine::DecodedAudio& out) override {
    return vlm::tools::DecodeMp3Mpg123(data, out);
  }
  bool WriteWav(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto le = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    le(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);  // PCM
    le(static_cast<uint32_t>(channels), 2);
    le(static_cast<uint32_t>(rate), 4);
    le(static_cast<uint32_t>(rate * channels * 2), 4);
    le(static_cast<uint32_t>(channels * 2), 2);
    le(16, 2);
    out.write("data", 4);
    le(dataBytes, 4);
    for (int16_t s : samples) le(static_cast<uint16_t>(s), 2);
    return static_cast<bool>(out);
  }
};

// The null host's simulated clock, with the movie's output printed.
class Host : public vlm::engine::NullHost {
 public:
  bool showFsCommands = false;
  bool warnings = true;
  bool quit = false;
  WavAudio audio;
  vlm::engine::AudioService& Audio() override { return audio; }

  void Trace(const std::string& line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  void FSCommand(const std::string& command, const std::string& args) override {
    std::string lower = command;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "quit") quit = true;
    if (showFsCommands) std::printf("fscommand: %s %s\n", command.c_str(), args.c_str());
  }
  void Warning(const std::string& text) override {
    if (warnings) std::fprintf(stderr, "warning: %s\n", text.c_str());
  }
  vlm::engine::FileService& Files() override { return files; }
  vlm::engine::UrlService& Urls() override { return urls; }
  ::Files files;
  ::Urls urls;
  // Device text uses Debian's Liberation fonts ($VLM_FONT_DIR to use others).
  vlm::engine::FontService& Fonts() override { return fonts_; }

 private:
  vlmplay::LiberationFonts fonts_{std::getenv("VLM_FONT_DIR") ? std::getenv("VLM_FONT_DIR")
                                                              : "/usr/share/fonts/truetype/liberation2"};
};

// Rendered images are at most this large: kMaxSide pixels a side and
// kMaxPixels in all (a 128 MB canvas).
// Enough for any honest movie's frame (a few seconds of a player's time),
// and still a fraction of a second for a runaway loop.
constexpr uint64_t kDefaultActionBudget = 4'000'000;
constexpr long kMaxSide = 8192;
constexpr long kMaxPixels = 32L * 1024 * 1024;

// "WxH" with both sides whole numbers from 1 to kMaxSide and at most
// kMaxPixels in all.
bool ParseSize(const char* v, int& width, int& height) {
  char* end = nullptr;
  errno = 0;
  const long w = std::strtol(v, &end, 10);
  if (end == v || (*end != 'x' && *end != 'X') || errno) return false;
  const char* hs = end + 1;
  const long h = std::strtol(hs, &end, 10);
  if (end == hs || *end || errno) return false;
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// The stage in pixels, scaled down to fit the limits when it is larger.
void StageRenderSize(long stageW, long stageH, int& width, int& height) {
  double w = std::max(1L, stageW), h = std::max(1L, stageH);
  double f = std::min({1.0, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxPixels / (w * h))});
  long rw = std::clamp(std::lround(w * f), 1L, kMaxSide), rh = std::clamp(std::lround(h * f), 1L, kMaxSide);
  while (rw * rh > kMaxPixels) (rw > rh ? rw : rh) -= 1;
  width = static_cast<int>(rw);
  height = static_cast<int>(rh);
}

constexpr const char* kHelp =
    "usage: vlmplay [--frames N | --ticks N] [--trace-only] [--show-fscommand]\n"
    "               [--render OUT.png|OUT.ppm] [--render-every N DIR] [--size WxH]\n"
    "               [--quality low|medium|high|best] [--storage DIR]\n"
    "               [--action-budget N] [--audio OUT.wav]\n"
    "               [--input SCRIPT] movie.swf\n"
    "\n"
    "Plays a SWF movie without a window and prints what it traces.\n"
    "\n"
    "  --frames N, --ticks N  frames to run, the first included (default 1)\n"
    "  --trace-only           leave out the engine's warnings\n"
    "  --show-fscommand       print the movie's fscommand() calls\n"
    "  --render OUT           draw the last frame: a PNG for .png, else a PPM\n"
    "  --render-every N DIR   draw frames 1, 1+N, 1+2N, ... as DIR/frame-00001.png, ...\n"
    "                         (DIR is made when missing)\n"
    "  --size WxH             the picture's size (default the stage's), at most 8192 a side\n"
    "  --quality Q            draw at quality low (no anti-aliasing), medium, high (default)\n"
    "                         or best\n"
    "  --storage DIR          keep shared objects in DIR as NAME.sol (default: for this run only)\n"
    "  --action-budget N      actions a frame's scripts may run before they are stopped\n"
    "                         (default 4000000); 0: no count, only the movie's time limit\n"
    "  --audio OUT.wav        write the mixed sound of the run (44.1 kHz stereo)\n"
    "  --input SCRIPT         mouse and key events to feed the movie, frame by frame:\n"
    "                         move X Y, down X Y [right], up X Y [right],\n"
    "                         keydown CODE CHAR, keyup CODE CHAR, wait (next frame)\n"
    "\n"
    "Exit status: 0 played; 1 the movie or an image could not be read or written;\n"
    "2 the command line is wrong.\n";

// One event of an input script; Wait separates the frames.
struct InputEvent {
  enum class Kind { Wait, Move, Down, Up, KeyDown, KeyUp } kind;
  double a = 0, b = 0;
  bool right = false;
};

// Reads an input script. Returns false and says which line is wrong.
bool ReadInputScript(const std::string& path, std::vector<InputEvent>& events) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "vlmplay: %s: cannot open the input script\n", path.c_str());
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream words(line);
    std::string verb, extra;
    if (!(words >> verb) || verb[0] == '#') continue;
    InputEvent e{InputEvent::Kind::Wait};
    bool twoNumbers = true;
    if (verb == "wait") {
      twoNumbers = false;
    } else if (verb == "move") {
      e.kind = InputEvent::Kind::Move;
    } else if (verb == "down") {
      e.kind = InputEvent::Kind::Down;
    } else if (verb == "up") {
      e.kind = InputEvent::Kind::Up;
    } else if (verb == "keydown") {
      e.kind = InputEvent::Kind::KeyDown;
    } else if (verb == "keyup") {
      e.kind = InputEvent::Kind::KeyUp;
    } else {
      std::fprintf(stderr, "vlmplay: %s:%d: unknown event '%s'\n", path.c_str(), n, verb.c_str());
      return false;
    }
    if (twoNumbers && !(words >> e.a >> e.b)) {
      std::fprintf(stderr, "vlmplay: %s:%d: '%s' needs two numbers\n", path.c_str(), n, verb.c_str());
      return false;
    }
    if (words >> extra) {
      if ((e.kind == InputEvent::Kind::Down || e.kind == InputEvent::Kind::Up) && extra == "right") {
        e.right = true;
      } else if (extra != "left") {
        std::fprintf(stderr, "vlmplay: %s:%d: unexpected '%s'\n", path.c_str(), n, extra.c_str());
        return false;
      }
    }
    events.push_back(e);
  }
  return true;
}

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

// The canvas as 8-bit RGB rows, its premultiplied alpha undone.
std::vector<uint8_t> RgbRows(const vlm::render::Canvas& canvas) {
  std::vector<uint8_t> rgb;
  rgb.reserve(canvas.pixels.size() * 3);
  for (uint32_t px : canvas.pixels) {
    unsigned a = px >> 24;
    unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    if (a != 0 && a != 255) {
      r = std::min(255u, r * 255 / a);
      g = std::min(255u, g * 255 / a);
      b = std::min(255u, b * 255 / a);
    }
    rgb.push_back(static_cast<uint8_t>(r));
    rgb.push_back(static_cast<uint8_t>(g));
    rgb.push_back(static_cast<uint8_t>(b));
  }
  return rgb;
}

bool WritePpm(const std::string& path, const vlm::render::Canvas& canvas) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << "P6\n" << canvas.width << " " << canvas.height << "\n255\n";
  const std::vector<uint8_t> rgb = RgbRows(canvas);
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

// A PNG of 8-bit RGB: the rows, each after a filter byte of 0, deflated by
// zlib; every chunk closed by its CRC.
bool WritePng(const std::string& path, const vlm::render::Canvas& canvas) {
  const std::vector<uint8_t> rgb = RgbRows(canvas);
  const size_t row = static_cast<size_t>(canvas.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * static_cast<size_t>(canvas.height));
  for (int y = 0; y < canvas.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
               rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  packed.resize(packedSize);

  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> c;
    be32(c, static_cast<uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    be32(c, static_cast<uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4))));
    out.write(reinterpret_cast<const char*>(c.data()), static_cast<std::streamsize>(c.size()));
  };
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::vector<uint8_t> ihdr;
  be32(ihdr, static_cast<uint32_t>(canvas.width));
  be32(ihdr, static_cast<uint32_t>(canvas.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  chunk("IHDR", ihdr);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return static_cast<bool>(out);
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

bool WriteImage(const std::string& path, const vlm::render::Canvas& canvas) {
  return EndsWithNoCase(path, ".png") ? WritePng(path, canvas) : WritePpm(path, canvas);
}

}  // namespace

int Run(int argc, char** argv) {
  long frames = 1;
  long every = 0;
  std::string movie, renderPath, everyDir, audioPath;
  int width = 0, height = 0;
  bool antialias = true;
  std::string quality = "HIGH";
  std::vector<InputEvent> input;
  Host host;
  vlm::engine::Limits limits;
  limits.actionsPerFrame = kDefaultActionBudget;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--frames" || a == "--ticks") {
      const char* v = value();
      if (!v) return Usage();
      char* end = nullptr;
      frames = std::strtol(v, &end, 10);
      if (*end || frames < 1) return Usage();
    } else if (a == "--trace-only") {
      host.warnings = false;
    } else if (a == "--show-fscommand") {
      host.showFsCommands = true;
    } else if (a == "--render") {
      const char* v = value();
      if (!v) return Usage();
      renderPath = v;
    } else if (a == "--render-every") {
      const char* n = value();
      const char* dir = value();
      if (!n || !dir) return Usage();
      char* end = nullptr;
      every = std::strtol(n, &end, 10);
      if (*end || every < 1) return Usage();
      everyDir = dir;
    } else if (a == "--audio") {
      const char* v = value();
      if (!v) return Usage();
      audioPath = v;
      host.audio.record = true;
    } else if (a == "--size") {
      const char* v = value();
      if (!v) return Usage();
      if (!ParseSize(v, width, height)) {
        std::fprintf(stderr, "vlmplay: --size %s: expected WxH, each side from 1 to %ld pixels, at most %ld pixels in all\n",
                     v, kMaxSide, kMaxPixels);
        return 2;
      }
    } else if (a == "--quality") {
      const char* v = value();
      if (!v) return Usage();
      const std::string q = v;
      if (q != "low" && q != "medium" && q != "high" && q != "best") return Usage();
      antialias = q != "low";
      quality = q;
      for (auto& ch : quality) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    } else if (a == "--storage") {
      const char* v = value();
      if (!v) return Usage();
      host.files.storageDir = v;
    } else if (a == "--action-budget") {
      const char* v = value();
      if (!v || !*v || *v == '-') return Usage();
      char* end = nullptr;
      errno = 0;
      limits.actionsPerFrame = std::strtoull(v, &end, 10);
      if (*end || errno) return Usage();
    } else if (a == "--input") {
      const char* v = value();
      if (!v) return Usage();
      if (!ReadInputScript(v, input)) return 2;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (movie.empty()) {
      movie = a;
    } else {
      return Usage();
    }
  }
  if (movie.empty()) return Usage();

  std::ifstream in(movie, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vlmplay: %s: cannot open the file\n", movie.c_str());
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  host.files.base = std::filesystem::absolute(movie).parent_path().string();

  vlm::engine::Engine engine(host);
  engine.SetLimits(limits);
  try {
    engine.Load(buf.str());
  } catch (const vlm::engine::MovieError& e) {
    std::fprintf(stderr, "vlmplay: %s: %s\n", movie.c_str(), e.what());
    return 1;
  }
  engine.SetQuality(quality);
  if ((!renderPath.empty() || every) && width == 0) {
    const long stageW = engine.StageWidthTwips() / 20, stageH = engine.StageHeightTwips() / 20;
    StageRenderSize(stageW, stageH, width, height);
    if (width != std::max(1L, stageW) || height != std::max(1L, stageH))
      std::fprintf(stderr, "vlmplay: the stage (%ldx%ld pixels) is larger than the render limit; drawn at %dx%d\n",
                   stageW, stageH, width, height);
  }
  vlm::render::Canvas canvas;
  auto draw = [&](const std::string& path) {
    canvas.Resize(width, height);
    auto view = vlm::engine::ViewMatrix(vlm::engine::ScaleMode::ShowAll, engine.StageWidthTwips(),
                                        engine.StageHeightTwips(), width, height);
    engine.Render(canvas, view, antialias, std::nullopt, false);
    if (WriteImage(path, canvas)) return true;
    std::fprintf(stderr, "vlmplay: %s: cannot write the image\n", path.c_str());
    return false;
  };
  if (every) {
    std::error_code ec;
    std::filesystem::create_directories(everyDir, ec);
    if (ec) {
      std::fprintf(stderr, "vlmplay: %s: cannot make the folder: %s\n", everyDir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  auto frameImage = [&](long f) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05ld.png", f);
    return (std::filesystem::path(everyDir) / name).string();
  };
  if (every && !draw(frameImage(1))) return 1;
  // Feeds the input script's events up to its next `wait`.
  size_t nextEvent = 0;
  auto feedInput = [&]() {
    using Kind = InputEvent::Kind;
    for (; nextEvent < input.size() && !host.quit; ++nextEvent) {
      const InputEvent& e = input[nextEvent];
      const auto button = e.right ? vlm::engine::MouseButton::Right : vlm::engine::MouseButton::Left;
      switch (e.kind) {
        case Kind::Wait: ++nextEvent; return;
        case Kind::Move: engine.MouseMove(e.a * 20, e.b * 20); break;
        case Kind::Down: engine.MouseDown(e.a * 20, e.b * 20, button); break;
        case Kind::Up: engine.MouseUp(e.a * 20, e.b * 20, button); break;
        case Kind::KeyDown: engine.KeyDown(static_cast<int>(e.a), static_cast<int>(e.b)); break;
        case Kind::KeyUp: engine.KeyUp(static_cast<int>(e.a), static_cast<int>(e.b)); break;
      }
    }
  };
  feedInput();
  const double frameMs = engine.FrameRate() > 0 ? 1000.0 / engine.FrameRate() : 1000.0 / 12;
  for (long f = 1; f < frames && !host.quit; ++f) {
    host.nowMs += frameMs;
    engine.Tick();
    feedInput();
    if (every && f % every == 0 && !draw(frameImage(f + 1))) return 1;
  }
  std::fflush(stdout);
  if (!renderPath.empty() && !draw(renderPath)) return 1;
  if (!audioPath.empty() && !host.audio.WriteWav(audioPath)) {
    std::fprintf(stderr, "vlmplay: %s: cannot write the sound\n", audioPath.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  // The engine keeps a movie inside its memory budget; should the machine
  // still run out, say so instead of aborting.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "vlmplay: out of memory\n");
    return 1;
  }
}
