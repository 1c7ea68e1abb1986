/*
 * Tests how the bridge turns a command's name and argument text into work. Names are matched to
 * commands, comma items are split, and value and name items are resolved against the movie's
 * variables. It also checks the error dialog's text and that dispatch obeys the abort-or-ignore
 * answer. The fake variable store throws the player's "Unspecified error" for any unknown name,
 * and the error tests rely on that to check which variable and parameter number the detail line
 * names. Dispatch tests use a fake host that records every dialog text and counts terminations.
 */
#include "bridge/command_args.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace {

using bridge::Command;
using bridge::CommandArgs;

// The movie's variables; a missing one fails as the player does.
struct Vars : bridge::MovieVariables {
  std::map<std::string, std::string> values;
  // Every name asked for, in order, failed reads included; NameItems uses it to show that bare
  // name items are never read.
  std::vector<std::string> reads;
  std::string GetVariable(const std::string& name) override {
    reads.push_back(name);
    auto it = values.find(name);
    // The message is the text later given to CommandErrorDetail, which picks the variable-named
    // detail line for it.
    if (it == values.end()) throw std::runtime_error("Unspecified error");
    return it->second;
  }
  void SetVariable(const std::string& name, const std::string& value) override { values[name] = value; }
};

// Only A-Z fold to lower case and the whole text must match, so a leading or trailing blank or an
// accented letter gives Command::None.
TEST(CommandArgs, CommandNamesFoldAsciiOnlyAndMatchWhole) {
  const struct {
    const char* name;
    Command expected;
  } cases[] = {
      {"velmora.exit", Command::Exit},
      {"VELMORA.Exit", Command::Exit},
      {"velmora.EXIT", Command::Exit},
      {" velmora.exit", Command::None},
      {"velmora.exit ", Command::None},
      {"velmora.close", Command::None},
      {"VELMORA.EXTRACT_ABS", Command::ExtractAbs},
      {"velmora.extract", Command::Extract},
      {"Velmora.KeyPressExits", Command::KeyPressExits},
      {"velmora.\xC9xit", Command::None},  // only A-Z fold
      {"", Command::None},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::FindCommand(c.name), c.expected) << c.name;
  // Every command's name finds that command again.
  for (int i = static_cast<int>(Command::Exit); i <= static_cast<int>(Command::KeyPressExits); ++i)
    EXPECT_EQ(bridge::FindCommand(bridge::CommandName(static_cast<Command>(i))), static_cast<Command>(i));
}

// Items count from 1; when n passes the last item the last one is returned, so "a,b" #5 is "b",
// but "a,b," has an empty third item, so #3 and #7 are "". Quotes and blanks are not special: item
// 2 of "\"a,b\"" is `b"`.
TEST(CommandArgs, NthItemFallsBackToTheLastItem) {
  const struct {
    const char* text;
    int n;
    const char* expected;
  } cases[] = {
      {"", 1, ""},       {"", 3, ""},        {"640", 1, "640"}, {"640", 2, "640"},  {"a,b,", 2, "b"},
      {"a,b,", 3, ""},   {"a,b,", 7, ""},    {"a,,b", 2, ""},   {"a,b,c", 3, "c"},  {"a,b", 5, "b"},
      {",", 1, ""},      {" a , b", 2, " b"}, {"\"a,b\"", 2, "b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::NthItem(c.text, ',', c.n), c.expected) << c.text << " #" << c.n;
}

// Trace of the joined case: `"Hi "&who&"!"` cuts at & into three pieces, the quoted ones lose
// their first and last characters and the bare one is read, giving "Hi " + "Bob" + "!". Item 1 of
// "\"a,b\"" is `"a`, which loses both characters and becomes "".
TEST(CommandArgs, ValueItems) {
  const struct {
    const char* args;
    int n;
    const char* expected;
  } cases[] = {
      {"\"hello\"", 1, "hello"},
      {"msg", 1, "Hi"},                                // a bare name reads the variable
      {"\"Hi \"&who&\"!\"", 1, "Hi Bob!"},              // pieces joined by &
      {"\"x\"& who \t", 1, "xBob"},                     // variable pieces are trimmed
      {"\"A @amp@ B\"", 1, "A & B"},
      {"\"A @AmP@ B\"", 1, "A & B"},                    // the marker in any letter case
      {"\"x\"&amp", 1, "x1&2"},                         // markers from variables too, in a literal
      {"amp", 1, "1@amp@2"},                            // but not in a bare variable's value
      {"\"a,b\"", 1, ""},                               // a comma always separates
      {"\"a,b\"", 2, ""},
      {"ab\"cd", 1, "b\"c"},                            // first and last characters go, whatever they are
      {"\"a\", \"b\"", 2, "\"b"},                       // the blank belongs to item 2
      {"\"", 1, ""},
      {"\"&\"", 1, ""},                                 // two pieces, each a lone quote
      {"\"a\"&&\"b\"", 1, "a-b"},                       // an empty piece names the empty variable
      {"\"640\"", 2, "640"},
  };
  for (const auto& c : cases) {
    Vars v;
    // A fresh store per case; the "" key lets the empty piece between && read as "-".
    v.values = {{"msg", "Hi"}, {"who", "Bob"}, {"amp", "1@amp@2"}, {"", "-"}};
    CommandArgs args(c.args, v);
    EXPECT_EQ(args.ResolveValueItem(c.n), c.expected) << c.args << " #" << c.n;
    // The number asked for is kept even when the item fell back, so "\"640\"" #2 reports 2.
    EXPECT_EQ(args.CurrentParamNumber(), c.n);
  }
}

TEST(CommandArgs, NameItems) {
  Vars v;
  v.values = {{"base", "out"}};
  // Three name items: a bare name, a bare name with a leading blank, and a quoted literal joined
  // with a variable and the marker.
  CommandArgs args("result, spaced,\"lit\"&base&\"@amp@\"", v);
  EXPECT_EQ(args.ResolveNameItem(1), "result");
  EXPECT_EQ(args.ResolveNameItem(2), " spaced");  // never trimmed
  // "lit" + "out" + "&": the quoted pieces and the marker are resolved like a value.
  EXPECT_EQ(args.ResolveNameItem(3), "litout&");
  // Only the variable piece inside item 3 was read; the bare items 1 and 2 are taken as names.
  EXPECT_EQ(v.reads, (std::vector<std::string>{"base"}));
}

TEST(CommandArgs, AmpersandInsideQuotesCutsThePieces) {
  Vars v;
  // The & cuts "\"A & B\"" into `"A ` and ` B"`, so the first piece, trimmed to `"A`, is read as a
  // variable and fails.
  CommandArgs args("\"A & B\"", v);
  EXPECT_THROW(args.ResolveValueItem(1), std::runtime_error);
  ASSERT_TRUE(args.FailedVariable());
  EXPECT_EQ(*args.FailedVariable(), "\"A");
}

// The detail line of the error dialog.
TEST(CommandArgs, ErrorDetails) {
  const std::string tail = ") does not exist in the movie, or is null and is required.";
  {  // a missing variable as a value item
    Vars v;
    CommandArgs args("\"f.txt\",missing", v);
    // Item 1 resolves first so that the failure, and the number in the detail, belong to item 2.
    args.ResolveValueItem(1);
    EXPECT_THROW(args.ResolveValueItem(2), std::runtime_error);
    EXPECT_EQ(bridge::CommandErrorDetail("Unspecified error", args),
              "Variable `missing` (parameter number: 2" + tail);
  }
  {  // a missing variable piece of a literal: the trimmed piece is named
    Vars v;
    CommandArgs args("\"Hi \"& who ", v);
    EXPECT_THROW(args.ResolveValueItem(1), std::runtime_error);
    EXPECT_EQ(bridge::CommandErrorDetail("Unspecified error", args), "Variable `who` (parameter number: 1" + tail);
  }
  {  // the player failing elsewhere: the item being taken is named
    Vars v;
    CommandArgs args("a,b", v);
    // Only taken, not resolved: the detail still names the current item "b" and number 2 for an
    // "Unspecified error" raised elsewhere.
    args.Item(2);
    EXPECT_EQ(bridge::CommandErrorDetail("Unspecified error", args), "Variable `b` (parameter number: 2" + tail);
  }
  {
    Vars v;
    CommandArgs args("", v);
    // With no arguments the message is kept and "(No arguments given.)" is added.
    EXPECT_EQ(bridge::CommandErrorDetail("Cannot open file x", args), "Cannot open file x (No arguments given.)");
  }
  {
    Vars v;
    CommandArgs args("\"12a\"", v);
    args.ResolveValueItem(1);
    // Any other message is kept whole behind a fixed prefix, with no variable or parameter named.
    EXPECT_EQ(bridge::CommandErrorDetail("'12a' is not a valid integer value", args),
              "VLM has encountered the following error: '12a' is not a valid integer value");
  }
}

TEST(CommandArgs, ErrorTextJoinsLinesWithBareCarriageReturns) {
  // Frame 0 is shown as 1, and every line, blank ones included, ends with a lone "\r".
  EXPECT_EQ(bridge::CommandErrorText("VELMORA.Size", "w,h", 0, "D"),
            "Velmora Error Handler\r\rFSCommand: VELMORA.Size\rParameter(s): w,h\rFrame Number: 1\r"
            "VLM error: D\r\rPress IGNORE to continue, or ABORT to end program.");
}

// Fake host: the frame is 4, so dialogs show 5; `abort` is the answer for every box, `boxes` keeps
// each text and `terminated` counts Terminate calls.
struct Host : bridge::CommandHost {
  int frame = 4;
  bool abort = false;
  std::vector<std::string> boxes;
  int terminated = 0;
  int32_t FrameNum() override { return frame; }
  bool AskAbortOrIgnore(const std::string& text) override {
    boxes.push_back(text);
    return abort;
  }
  void Terminate() override { ++terminated; }
};

TEST(CommandDispatch, RunsKnownCommandsAndReportsFailures) {
  Vars v;
  Host host;
  std::vector<Command> ran;
  // Records each command run; for SaveToFile it resolves both items so that the missing "text"
  // variable throws.
  auto run = [&](Command c, CommandArgs& a) {
    ran.push_back(c);
    if (c == Command::SaveToFile) {
      a.ResolveValueItem(1);
      a.ResolveValueItem(2);
    }
  };
  bridge::DispatchCommand("velmora.close", "x", v, host, run);
  bridge::DispatchCommand(" velmora.exit", "", v, host, run);
  // Unknown names and names with a leading blank never reach the callback and show no dialog.
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(host.boxes.empty());

  bridge::DispatchCommand("VELMORA.Minimize", "", v, host, run);
  EXPECT_EQ(ran, (std::vector<Command>{Command::Minimize}));

  // "text" is not in the store, so item 2 fails and one dialog shows the raw argument text and the
  // variable-named detail.
  bridge::DispatchCommand("velmora.SaveToFile", "\"f.txt\",text", v, host, run);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0],
            "Velmora Error Handler\r\rFSCommand: velmora.SaveToFile\rParameter(s): \"f.txt\",text\r"
            "Frame Number: 5\rVLM error: Variable `text` (parameter number: 2) does not exist in the movie, "
            "or is null and is required.\r\rPress IGNORE to continue, or ABORT to end program.");
  EXPECT_EQ(host.terminated, 0);  // Ignore

  host.abort = true;
  // The lower-case spelling matches the same command; answering abort calls Terminate once.
  bridge::DispatchCommand("velmora.savetofile", "\"f.txt\",text", v, host, run);
  EXPECT_EQ(host.terminated, 1);
}

// Checks that an inner dispatch run while the outer command is mid-way, here after taking item 2,
// does not alter the outer command's report.
TEST(CommandDispatch, NestedCommandKeepsTheOuterCounter) {
  Vars v;
  Host host;
  auto run = [&](Command c, CommandArgs& a) {
    if (c != Command::Size) {
      a.ResolveValueItem(1);
      return;
    }
    a.ResolveValueItem(1);
    a.Item(2);
    // A command arriving while this one waits in a dialog.
    bridge::DispatchCommand("velmora.prompt", "\"hi\"", v, host, [&](Command, CommandArgs& inner) {
      // The inner command succeeds, so the single box expected below comes from the outer throw
      // only.
      inner.ResolveValueItem(1);
    });
    // Not "Unspecified error", so the outer detail line is the prefixed message.
    throw std::runtime_error("'x' is not a valid integer value");
  };
  bridge::DispatchCommand("velmora.size", "\"1\",\"x\"", v, host, run);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].find("VLM error: VLM has encountered the following error: 'x' is not a valid integer value"),
            std::string::npos);
}

}  // namespace
