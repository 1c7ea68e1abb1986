// Text in and out of the engine is UTF-8 for movies of every version: a
// version 5 movie stores its text as Windows-1252 bytes (as the authoring
// tool wrote it), a version 6 movie as UTF-8, and the host sees the same
// characters from both, in trace lines, commands, variables, instance names,
// frame labels and text fields.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "support/recording_host.h"
#include "swf/text.h"

namespace {

const std::string kCafe = "caf\xC3\xA9";  // "café" in UTF-8

// {T} stands for "café" written the way the movie's version stores text.
std::string MovieSource(int version, const std::string& t) {
  std::string s = R"(
version {V}
tag 37 03 00 00 80 00 "v{T}" 00 "{T}" 00
sprite 2 {
  showframe
}
place 1 char=3
place 2 char=2 name="{T}"
actions {
  trace "{T}"
  fscommand "x", "{T}"
  push "from host: "
  get "host"
  add2
  trace
  push "same: "
  get "host"
  push "{T}"
  equals2
  add2
  trace
  push "clip: "
  get "{T}"
  typeof
  add2
  trace
  set "movie", "{T}"
  stop
  gotolabel "{T}"
}
showframe
showframe
label "{T}"
showframe
)";
  for (size_t at; (at = s.find("{V}")) != std::string::npos;) s.replace(at, 3, std::to_string(version));
  for (size_t at; (at = s.find("{T}")) != std::string::npos;) s.replace(at, 3, t);
  return s;
}

TEST(MovieText, HostSeesUtf8ForEveryVersion) {
  const struct {
    int version;
    const char* cafe;  // as swfasm source: the bytes the movie stores
  } cases[] = {{5, "caf\\xE9"}, {6, "caf\\xC3\\xA9"}, {8, "caf\\xC3\\xA9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const swfasm::Bytes bytes = swfasm::Assemble(MovieSource(c.version, c.cafe));
    vlm::test::RecordingHost host;
    vlm::engine::Engine engine(host);
    engine.Load(std::string(bytes.begin(), bytes.end()), /*runFirstFrame=*/false);
    engine.SetVariable("host", kCafe);
    engine.Tick();

    EXPECT_EQ(host.traces,
              (std::vector<std::string>{kCafe, "from host: " + kCafe, "same: true", "clip: movieclip"}));
    EXPECT_EQ(host.commands, (std::vector<std::pair<std::string, std::string>>{{"x", kCafe}}));
    EXPECT_EQ(engine.GetVariable("movie"), kCafe);
    EXPECT_EQ(engine.GetVariable("v" + kCafe), kCafe) << "text field variable and text";
    EXPECT_EQ(engine.CurrentFrame(), 2) << "frame label";
  }
}

TEST(MovieText, Cp1252BytesAsUtf8) {
  const struct {
    std::string raw, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\xE9\xFF", "\xC3\xA9\xC3\xBF"},            // Latin-1 range
      {"\x80\x99\x9F", "\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8"},  // euro, trade mark, Y diaeresis
      {"\x81\x9D", "\xC2\x81\xC2\x9D"},            // unassigned: the C1 control
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vlm::swf::MovieTextToUtf8(5, c.raw), c.utf8) << c.raw;
    EXPECT_EQ(vlm::swf::MovieTextToUtf8(6, c.utf8), c.utf8) << "kept from version 6";
  }
}

}  // namespace
