// Runs vlmplay itself on sizes it must refuse or cap: a bad --size is a
// clear error (exit 2), and a stage larger than the render limit is drawn
// smaller instead of filling the disk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
