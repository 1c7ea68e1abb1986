// Loading movies: header fields, compressed movies, unsupported kinds, and
// damaged files that must fail cleanly or play what they can.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::Engine;
using vlm::engine::MovieError;

using Host = vlm::test::RecordingHost;

std::string Assemble(const std::string& source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

// A movie with a little of everything the reader decodes: shapes, a sprite
// with its own frames and script, a button, clip actions, labels, exports.
const char kRichMovie[] = R"(
version 8
size 320x240
rate 12.5
background #102030
shape 1 {
  fill #FF0000
  rect 0 0 20 20
}
sprite 2 {
  actions {
    trace "child"
  }
  place 1 char=1
  showframe
  showframe
}
button 3 {
  state up,over,down,hit char=1 depth=1
  on release {
    trace "released"
  }
}
tag 56 01 00 02 00 "Clip" 00
actions {
  trace "root"
  function f(a) {
    push r:1
    return
  }
}
place 1 char=2 name="clip" {
  onclip load {
    trace "load"
  }
}
place 2 char=3 x=100
label first
showframe
actions {
  trace "two"
}
showframe
)";

TEST(EngineMovie, HeaderFields) {
  Host host;
  Engine engine(host);
  EXPECT_FALSE(engine.Loaded());
  engine.Load(Assemble(kRichMovie));
  EXPECT_TRUE(engine.Loaded());
  EXPECT_EQ(engine.Version(), 8);
  EXPECT_DOUBLE_EQ(engine.FrameRate(), 12.5);
  EXPECT_EQ(engine.FrameCount(), 2);
  EXPECT_EQ(engine.StageWidthTwips(), 6400);
  EXPECT_EQ(engine.StageHeightTwips(), 4800);
  EXPECT_EQ(engine.BackgroundColor(), (vlm::render::Rgba{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(host.traces, (std::vector<std::string>{"root", "load", "child"}));
}

// The ActionScript 3 flag without any ActionScript 3 code: the timeline
// plays (sprites animate, buttons and clips are placed) and the ActionScript
// 1/2 the file holds (frame, init, clip and button actions) stays silent.
TEST(EngineMovie, As3FlaggedMovieWithoutCodePlaysItsTimelineOnly) {
  Host host;
  Engine engine(host);
  engine.Load(Assemble(std::string("fileattributes as3=true\n") + kRichMovie));
  EXPECT_EQ(engine.FrameCount(), 2);
  EXPECT_EQ(engine.BackgroundColor(), (vlm::render::Rgba{0x10, 0x20, 0x30, 255}));
  engine.Tick();
  EXPECT_EQ(engine.CurrentFrame(), 1);
  EXPECT_TRUE(host.traces.empty()) << host.traces.front();
}

TEST(EngineMovie, CompressedMoviesPlayLikeUncompressedOnes) {
  Host plain, packed;
  Engine a(plain), b(packed);
  a.Load(Assemble(kRichMovie));
  b.Load(Assemble(std::string(kRichMovie) + "compress zlib\n"));
  a.Tick();
  b.Tick();
  EXPECT_EQ(plain.traces, packed.traces);
  EXPECT_EQ(b.CurrentFrame(), 1);
}

TEST(EngineMovie, UnsupportedAndBrokenFilesAreRefusedWithAReason) {
  const struct {
    std::string file;
    const char* message;
  } cases[] = {
      {Assemble("signature ZWS\nshowframe\n"), "LZMA-compressed movies (ZWS) are not supported"},
      {Assemble("tag 69 08 00 00 00\ntag 82 00 00 00 00 00 10 00 2E 00\nshowframe\n"),
       "ActionScript 3 movies are not supported"},
      {Assemble("tag 72 10 00 2E 00\nshowframe\n"), "ActionScript 3 movies are not supported"},
      {Assemble("signature GIF\nshowframe\n"), "not a SWF movie"},
      {"FWS", "shorter than its header"},
      {Assemble("compress zlib\nfile-length 0xFFFFFFF0\nshowframe\n"), "more than the engine accepts"},
      {Assemble("size 550x400\nshowframe\ntruncate 12\n"), "header is incomplete"},
  };
  for (const auto& c : cases) {
    Host host;
    Engine engine(host);
    try {
      engine.Load(c.file);
      ADD_FAILURE() << "loaded: " << c.message;
    } catch (const MovieError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(engine.Loaded());
  }
}

// Every prefix of a movie either loads (and then plays without trouble) or
// is refused with MovieError; nothing crashes or hangs.
void CheckEveryPrefix(const std::string& movie) {
  int loaded = 0;
  for (size_t len = 0; len <= movie.size(); ++len) {
    Host host;
    Engine engine(host);
    try {
      engine.Load(movie.substr(0, len));
    } catch (const MovieError&) {
      continue;
    }
    ++loaded;
    for (int i = 0; i < 3; ++i) engine.Tick();
    engine.MouseMove(2000, 100);
    engine.MouseDown(2000, 100, vlm::engine::MouseButton::Left);
    engine.MouseUp(2000, 100, vlm::engine::MouseButton::Left);
    vlm::render::Canvas canvas;
    canvas.Resize(32, 24);
    engine.Render(canvas, vlm::engine::ViewMatrix(vlm::engine::ScaleMode::ShowAll, 6400, 4800, 32, 24), true,
                  std::nullopt, false);
  }
  // The whole movie and the prefixes that still hold a header load.
  EXPECT_GT(loaded, static_cast<int>(movie.size()) / 2);
}

TEST(EngineMovie, TruncatedMoviesLoadWhatTheyCanOrFailCleanly) {
  CheckEveryPrefix(Assemble(kRichMovie));
}

TEST(EngineMovie, TruncatedCompressedMoviesLoadWhatTheyCanOrFailCleanly) {
  CheckEveryPrefix(Assemble(std::string(kRichMovie) + "compress zlib\n"));
}

TEST(EngineMovie, CorruptTagsAreSkippedWithAWarning) {
  // A PlaceObject2 that claims a character id its 3 bytes do not hold, then
  // a good frame script.
  Host host;
  Engine engine(host);
  engine.Load(Assemble("tag 26 02 01 00\nactions {\n  trace \"still here\"\n}\nshowframe\n"));
  EXPECT_EQ(host.traces, std::vector<std::string>{"still here"});
  EXPECT_FALSE(host.warnings.empty());
}

TEST(EngineMovie, AMovieCutInsideATagPlaysTheFramesBeforeIt) {
  Host host;
  Engine engine(host);
  const std::string full = Assemble(
      "actions {\n  trace \"one\"\n}\nshowframe\nactions {\n  trace \"two\"\n}\nshowframe\n");
  // Cut inside the second DoAction: the first frame still plays.
  engine.Load(full.substr(0, full.size() - 8));
  engine.Tick();
  EXPECT_EQ(host.traces, std::vector<std::string>{"one"});
  EXPECT_FALSE(host.warnings.empty());
}

}  // namespace
