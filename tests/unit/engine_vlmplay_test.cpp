// Runs vlmplay itself on sizes it must refuse or cap: a bad --size is a
// clear error (exit 2), and a stage larger than the render limit is drawn
// smaller instead of filling the disk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "assembler.h"

namespace fs = std::filesystem;

namespace {

const std::string kVlmplay = VLM_BINARY_DIR "/vlmplay";

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs vlmplay with `args` (shell words), capturing standard error.
Outcome Vlmplay(const std::string& args) {
  const fs::path errPath = fs::temp_directory_path() / ("vlmplay_err_" + std::to_string(getpid()));
  const std::string cmd = kVlmplay + " " + args + " 2>" + errPath.string() + " >/dev/null";
  const int raw = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::ifstream in(errPath);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(errPath);
  return r;
}

fs::path WriteMovie(const std::string& name, std::string_view source) {
  const fs::path p = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()) + ".swf");
  swfasm::Bytes b = swfasm::Assemble(source);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  return p;
}

// The "P6\nW H\n" header of a PPM file.
std::string PpmSize(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string magic, w, h;
  in >> magic >> w >> h;
  return magic == "P6" ? w + "x" + h : "not a PPM";
}

TEST(Vlmplay, RenderSizesOutsideTheLimitsAreAnError) {
  const fs::path movie = WriteMovie("small", "version 6\nsize 40x30\nshowframe\n");
  const fs::path out = fs::temp_directory_path() / ("vlmplay_out_" + std::to_string(getpid()) + ".ppm");
  for (const char* size : {"0x10", "10x0", "-5x5", "1x99999999999", "8193x1", "8192x8192", "10x", "x10", "10x10junk",
                           "ten"}) {
    SCOPED_TRACE(size);
    Outcome r = Vlmplay("--render " + out.string() + " --size " + size + " " + movie.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--size"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  Outcome ok = Vlmplay("--render " + out.string() + " --size 8192x16 " + movie.string());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(PpmSize(out), "8192x16");
  fs::remove(out);
  fs::remove(movie);
}

// A wrong line of an input script stops the run before the movie plays and
// names the line.
TEST(Vlmplay, InputScriptErrorsNameTheLine) {
  const fs::path movie = WriteMovie("input", "version 6\nshowframe\n");
  const fs::path script = fs::temp_directory_path() / ("vlmplay_input_" + std::to_string(getpid()) + ".txt");
  const struct {
    const char* line;
    const char* says;
  } cases[] = {{"jump 1 2", "unknown event 'jump'"},
               {"move 10", "'move' needs two numbers"},
               {"keydown a b", "'keydown' needs two numbers"},
               {"down 1 2 middle", "unexpected 'middle'"},
               {"keyup 65 97 right", "unexpected 'right'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(script) << "# events\n\nmove 1 2\n" << c.line << "\n";
    Outcome r = Vlmplay("--input " + script.string() + " " + movie.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(":4: " + std::string(c.says)), std::string::npos) << r.err;
  }
  std::ofstream(script) << "move 1 2\nwait\ndown 1 2\nup 1 2 right\nkeydown 65 97\nkeyup 65 97\nwait\n";
  Outcome ok = Vlmplay("--frames 3 --input " + script.string() + " " + movie.string());
  EXPECT_EQ(ok.status, 0) << ok.err;
  fs::remove(script);
  fs::remove(movie);
}

TEST(Vlmplay, AStageLargerThanTheRenderLimitIsDrawnSmaller) {
  const fs::path movie = WriteMovie("tall", "version 6\nsize 1600x444851\nshowframe\n");
  const fs::path out = fs::temp_directory_path() / ("vlmplay_tall_" + std::to_string(getpid()) + ".ppm");
  Outcome r = Vlmplay("--render " + out.string() + " " + movie.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("render limit"), std::string::npos) << r.err;
  // 8192 pixels high at the stage's proportions.
  EXPECT_EQ(PpmSize(out), "29x8192");
  fs::remove(out);
  fs::remove(movie);
}

// The RGB rows of a PNG that vlmplay wrote (8-bit RGB, filter 0 rows), and
// the PPM's pixels, for comparing the two.
std::string PngPixels(const fs::path& p, int& width, int& height) {
  std::ifstream in(p, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(in)), {});
  if (d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return "not a PNG";
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8 | static_cast<unsigned char>(d[at + 3]);
  };
  std::string idat;
  for (size_t at = 8; at + 8 <= d.size();) {
    const uint32_t len = be32(at);
    const std::string type = d.substr(at + 4, 4);
    if (type == "IHDR") {
      width = static_cast<int>(be32(at + 8));
      height = static_cast<int>(be32(at + 12));
    }
    if (type == "IDAT") idat += d.substr(at + 8, len);
    // Every chunk's CRC covers its type and data.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(d.data() + at + 4), static_cast<uInt>(len + 4)));
    if (crc != be32(at + 8 + len)) return "bad CRC in " + type;
    at += 12 + len;
  }
  std::string raw(static_cast<size_t>(width * 3 + 1) * height, '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK)
    return "bad data";
  std::string rgb;
  for (int y = 0; y < height; ++y) rgb += raw.substr(static_cast<size_t>(y) * (width * 3 + 1) + 1, width * 3);
  return rgb;
}

TEST(Vlmplay, RendersPngsAndNumberedFrames) {
  const fs::path movie = WriteMovie("png", R"(version 6
size 40x30
background #102030
shape 1 {
  fill #F0A030
  rect 0 0 20 10
}
place 1 char=1 x=10 y=10
showframe
showframe
showframe
)");
  const fs::path dir = fs::temp_directory_path() / ("vlmplay_png_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Outcome r = Vlmplay("--frames 3 --render " + (dir / "last.png").string() + " --render-every 2 " +
                      (dir / "frames").string() + " " + movie.string());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Vlmplay("--render " + (dir / "last.ppm").string() + " " + movie.string()).status, 0);
  int w = 0, h = 0;
  const std::string png = PngPixels(dir / "last.png", w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  std::ifstream ppmIn(dir / "last.ppm", std::ios::binary);
  std::string ppm((std::istreambuf_iterator<char>(ppmIn)), {});
  EXPECT_EQ(png, ppm.substr(ppm.size() - 40 * 30 * 3));  // the same picture as the PPM
  EXPECT_EQ(png.substr(0, 3), "\x10\x20\x30");      // the background
  EXPECT_EQ(png.substr((15 * 40 + 15) * 3, 3), "\xF0\xA0\x30");
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dir / "frames")) frames.push_back(e.path().filename().string());
  std::sort(frames.begin(), frames.end());
  EXPECT_EQ(frames, (std::vector<std::string>{"frame-00001.png", "frame-00003.png"}));
  fs::remove_all(dir);
  fs::remove(movie);
}

TEST(Vlmplay, TheActionBudgetEndsALoopAfterTheCountGiven) {
  const fs::path movie = WriteMovie("endless", "version 6\nactions {\nloop:\n  jump loop\n}\nshowframe\n");
  struct Case {
    std::string args;
    int status;
    std::string err;  // in standard error
  } cases[] = {
      {"", 0, "more than 4000000 actions in one frame"},
      {"--action-budget 1000", 0, "more than 1000 actions in one frame"},
      {"--action-budget -5", 2, "usage"},
      {"--action-budget 12x", 2, "usage"},
      {"--action-budget", 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = Vlmplay(c.args + " " + movie.string());
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  fs::remove(movie);
}

}  // namespace
