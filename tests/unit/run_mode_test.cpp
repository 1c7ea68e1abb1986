#include "core/run_mode.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::vector<std::string> args;
  std::string exe;
  TRunMode expected;
};

TEST(RunMode, DecidesFromFirstArgumentThenExtension) {
  const std::string exe = "C:\\Apps\\movie.exe";
  const std::string scr = "C:\\WINDOWS\\movie.SCR";
  const Case cases[] = {
      {{"/s"}, exe, TRunMode::ScreenSaverMode},
      {{"/S"}, scr, TRunMode::ScreenSaverMode},
      // "/S" compares the whole argument: these fall through to the extension.
      {{"/S:"}, exe, TRunMode::PlayerMode},
      {{"/S:"}, scr, TRunMode::AboutMode},
      {{"/SAVE"}, exe, TRunMode::PlayerMode},
      {{"/SAVE"}, scr, TRunMode::AboutMode},
      // The configure forms, whatever the extension; the handle is ignored.
      {{"/c:2034"}, exe, TRunMode::AboutMode},
      {{"/c"}, exe, TRunMode::AboutMode},
      {{"-c"}, exe, TRunMode::AboutMode},
      {{"/Config"}, exe, TRunMode::AboutMode},
      {{"/C"}, scr, TRunMode::AboutMode},
      {{"/p", "2034"}, exe, TRunMode::PreviewMode},
      {{"/P"}, scr, TRunMode::PreviewMode},
      {{"/P"}, "C:\\x\\noext", TRunMode::PreviewMode},
      // No argument, or one that is not recognised.
      {{}, scr, TRunMode::AboutMode},
      {{}, exe, TRunMode::PlayerMode},
      {{"C:\\movies\\file.swf"}, scr, TRunMode::AboutMode},
      {{"C:\\movies\\file.swf"}, exe, TRunMode::PlayerMode},
      // Only the first argument counts.
      {{"foo", "/S"}, scr, TRunMode::AboutMode},
      {{"foo", "/S"}, exe, TRunMode::PlayerMode},
      // Short or empty first arguments are compared whole.
      {{"/"}, exe, TRunMode::PlayerMode},
      {{""}, scr, TRunMode::AboutMode},
      // The extension test looks at the last three characters only.
      {{}, "C:\\tools\\runexe", TRunMode::PlayerMode},
      {{}, "C:\\tools\\screensaver.Scr", TRunMode::AboutMode},
      {{}, "C:\\tools\\movie.com", TRunMode::None},
      {{"/x"}, "C:\\tools\\movie.dll", TRunMode::None},
      {{}, "xe", TRunMode::None},
      {{}, "", TRunMode::None},
  };
  for (const Case& c : cases) {
    std::string label = c.exe;
    for (const auto& a : c.args) label += " [" + a + "]";
    EXPECT_EQ(RunModeName(DecideRunMode(c.args, c.exe)), std::string(RunModeName(c.expected))) << label;
  }
}

TEST(RunMode, CaseFoldingIsAsciiOnly) {
  // A non-ASCII byte must not be folded into a letter that matches.
  EXPECT_EQ(AsciiUpper("/s\xe9x"), "/S\xe9X");
  EXPECT_EQ(AsciiLower("/C\xc9"), "/c\xc9");
  EXPECT_EQ(DecideRunMode({"/\xf3"}, "a.exe"), TRunMode::PlayerMode);
}

}  // namespace
