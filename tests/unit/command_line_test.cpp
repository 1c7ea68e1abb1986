#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByWindowsRules) {
  const struct {
    const char* line;
    Args expected;
  } cases[] = {
      {"movie.exe", {"movie.exe"}},
      {"movie.exe /s", {"movie.exe", "/s"}},
      {"movie.exe\t /p   2034  ", {"movie.exe", "/p", "2034"}},
      {" movie.exe x", {"", "movie.exe", "x"}},  // the name ends at the first blank
      {"\"C:\\Program Files\\m.scr\" /c:1234", {"C:\\Program Files\\m.scr", "/c:1234"}},
      // Backslashes in the program name are never special.
      {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
      {"m.exe \"a b\" c", {"m.exe", "a b", "c"}},
      {"m.exe a\"b c\"d", {"m.exe", "ab cd"}},
      {"m.exe \"\"", {"m.exe", ""}},
      {"m.exe a\\\\b", {"m.exe", "a\\\\b"}},          // backslashes not before a quote
      {"m.exe a\\\\\"b c\"", {"m.exe", "a\\b c"}},    // 2n: n backslashes, quote acts
      {"m.exe a\\\"b", {"m.exe", "a\"b"}},            // 2n+1: literal quote
      {"m.exe \"a\"\"b\"", {"m.exe", "a\"b"}},        // "" inside quotes
      {"m.exe C:\\dir\\", {"m.exe", "C:\\dir\\"}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(CommandLine, ArgumentsDropProgramName) {
  EXPECT_EQ(CommandLineArguments("\"x y.scr\" /p 12"), (Args{"/p", "12"}));
  EXPECT_TRUE(CommandLineArguments("x.exe").empty());
}

}  // namespace
