// vlmplay: plays a movie without a window and prints what it traces.
//
//   vlmplay [--frames N | --ticks N] [--trace-only] [--show-fscommand]
//           [--render OUT.ppm [--size WxH]] movie.swf
//
// The movie runs N frames (the first frame counts; default 1) on a simulated
// clock of 1000/frame-rate milliseconds per frame, and stops early after the
// frame in which it sent fscommand("quit"). Trace lines go to standard output
// exactly as the movie wrote them; warnings go to standard error.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "engine.h"

namespace {

// The null host's simulated clock, with the movie's output printed.
class Host : public vlm::engine::NullHost {
 public:
  bool showFsCommands = false;
  bool warnings = true;
  bool quit = false;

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
};

// Rendered images are at most this large: kMaxSide pixels a side and
// kMaxPixels in all (a 128 MB canvas).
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

int Usage() {
  std::fprintf(stderr,
               "usage: vlmplay [--frames N | --ticks N] [--trace-only] [--show-fscommand]\n"
               "               [--render OUT.ppm [--size WxH]] movie.swf\n");
  return 2;
}

bool WritePpm(const std::string& path, const vlm::render::Canvas& canvas) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << "P6\n" << canvas.width << " " << canvas.height << "\n255\n";
  for (uint32_t px : canvas.pixels) {
    unsigned a = px >> 24;
    unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    if (a != 0 && a != 255) {  // undo premultiplication
      r = std::min(255u, r * 255 / a);
      g = std::min(255u, g * 255 / a);
      b = std::min(255u, b * 255 / a);
    }
    const char rgb[3] = {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

}  // namespace

int Run(int argc, char** argv) {
  long frames = 1;
  std::string movie, renderPath;
  int width = 0, height = 0;
  Host host;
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
    } else if (a == "--size") {
      const char* v = value();
      if (!v) return Usage();
      if (!ParseSize(v, width, height)) {
        std::fprintf(stderr, "vlmplay: --size %s: expected WxH, each side from 1 to %ld pixels, at most %ld pixels in all\n",
                     v, kMaxSide, kMaxPixels);
        return 2;
      }
    } else if (a == "-h" || a == "--help") {
      Usage();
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

  vlm::engine::Engine engine(host);
  try {
    engine.Load(buf.str());
  } catch (const vlm::engine::MovieError& e) {
    std::fprintf(stderr, "vlmplay: %s: %s\n", movie.c_str(), e.what());
    return 1;
  }
  const double frameMs = engine.FrameRate() > 0 ? 1000.0 / engine.FrameRate() : 1000.0 / 12;
  for (long f = 1; f < frames && !host.quit; ++f) {
    host.nowMs += frameMs;
    engine.Tick();
  }
  std::fflush(stdout);

  if (!renderPath.empty()) {
    if (width == 0) {
      const long stageW = engine.StageWidthTwips() / 20, stageH = engine.StageHeightTwips() / 20;
      StageRenderSize(stageW, stageH, width, height);
      if (width != std::max(1L, stageW) || height != std::max(1L, stageH))
        std::fprintf(stderr, "vlmplay: the stage (%ldx%ld pixels) is larger than the render limit; drawn at %dx%d\n",
                     stageW, stageH, width, height);
    }
    vlm::render::Canvas canvas;
    canvas.Resize(width, height);
    auto view = vlm::engine::ViewMatrix(vlm::engine::ScaleMode::ShowAll, engine.StageWidthTwips(),
                                        engine.StageHeightTwips(), width, height);
    engine.Render(canvas, view, true, std::nullopt, false);
    if (!WritePpm(renderPath, canvas)) {
      std::fprintf(stderr, "vlmplay: %s: cannot write the image\n", renderPath.c_str());
      return 1;
    }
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
