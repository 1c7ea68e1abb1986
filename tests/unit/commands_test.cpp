/*
 * Runs each bridge command through RunCommand against a Recorder that stands in for the window,
 * dialog and machine services. The Recorder appends one text line per effect, so each test can
 * compare the exact order of effects. Unknown variables throw "Unspecified error", and missing
 * files, bad paths and unknown resources throw the framework's exceptions. The Commands fixture
 * builds fresh CommandArgs from raw text for each call and returns the exception message, or "" on
 * success. The cases cover window moves and integer conversion, file round trips, dialogs and
 * folder restoring, printing and resource extraction.
 */
#include "bridge/commands.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "framework/errors.h"

namespace {

using bridge::Command;
using bridge::CommandArgs;

struct Vars : bridge::MovieVariables {
  std::map<std::string, std::string> values;
  std::string GetVariable(const std::string& name) override {
    auto it = values.find(name);
    if (it == values.end()) throw std::runtime_error("Unspecified error");
    return it->second;
  }
  void SetVariable(const std::string& name, const std::string& value) override { values[name] = value; }
};

// Records every effect as a line, in order.
struct Recorder : WindowOperations, Dialogs, MachineOperations {
  std::vector<std::string> log;
  // Start position; shake must come back here.
  int32_t left = 100, top = 50;
  // What MessageDlg returns; nullopt stands for a box closed without a button.
  std::optional<DialogButton> answer = DialogButton::Ok;
  // The path both browse dialogs return; nullopt stands for a cancelled dialog.
  std::optional<std::string> chosen;
  // Reads throw EFOpenError for an absent path, and writes throw EFCreateError for any path
  // containing "nofolder\\".
  std::map<std::string, std::string> files;  // path -> bytes
  // Looked up without regard to case, but the log shows the stored spelling, e.g. "extract
  // FLASHRES".
  std::map<std::string, std::string> resources{{"FLASHRES", "movie"}, {"INIRES", "settings"}};
  std::string folder = "C:\\work";
  // Makes SetCurrentFolder throw "I/O error 3", to test a failure while restoring the folder.
  bool folderFails = false;

  void Add(std::string line) { log.push_back(std::move(line)); }
  // WindowOperations
  void Minimize() override { Add("minimize"); }
  void Maximize() override { Add("maximize"); }
  void Restore() override { Add("restore"); }
  int32_t Left() override { return left; }
  int32_t Top() override { return top; }
  // Stores the new value before logging it, so a later Left() sees the move.
  void SetLeft(int32_t v) override { Add("left " + std::to_string(left = v)); }
  void SetTop(int32_t v) override { Add("top " + std::to_string(top = v)); }
  void SetWidth(int32_t v) override { Add("width " + std::to_string(v)); }
  void SetHeight(int32_t v) override { Add("height " + std::to_string(v)); }
  void Pause(int32_t ms) override { Add("pause " + std::to_string(ms)); }
  void MaskOn(const std::string& f) override { Add("maskon " + f); }
  void MaskOff() override { Add("maskoff"); }
  void MaskAdd(int32_t x, int32_t y, const std::string& f) override {
    Add("maskadd " + std::to_string(x) + "," + std::to_string(y) + " " + f);
  }
  void CloseByCommand() override { Add("close"); }
  void SetMouseMoveExits() override { Add("mousemoveexits"); }
  void SetKeyPressExits() override { Add("keypressexits"); }
  // Dialogs
  std::optional<DialogButton> MessageDlg(const std::string& text, DialogKind kind,
                                         const std::vector<DialogButton>& buttons,
                                         std::optional<DialogButton> def) override {
    // Every MessageDlg in these tests must be an information box with Ok and Cancel, Ok the
    // default.
    EXPECT_EQ(kind, DialogKind::Information);
    EXPECT_EQ(buttons, (std::vector<DialogButton>{DialogButton::Ok, DialogButton::Cancel}));
    EXPECT_EQ(def, DialogButton::Ok);
    Add("ask " + text);
    return answer;
  }
  void ShowMessage(const std::string& text) override { Add("message " + text); }
  std::optional<std::string> BrowseFile() override {
    Add("browsefile");
    // A file dialog changing the current folder, so the tests can check that the command restores
    // it.
    folder = "C:\\elsewhere";
    return chosen;
  }
  std::optional<std::string> BrowseFolder() override {
    Add("browsefolder");
    return chosen;
  }
  void ShowPrintDialog() override { Add("printdialog"); }
  void PrintLines(const std::vector<std::string>& lines) override {
    std::string joined;
    for (const auto& l : lines) joined += "[" + l + "]";
    Add("print " + std::to_string(lines.size()) + " " + joined);
  }
  // MachineOperations
  std::string ReadFileToString(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) throw vcl::EFOpenError(path);
    return it->second;
  }
  void WriteStringToFile(const std::string& path, const std::string& data) override {
    if (path.find("nofolder\\") != std::string::npos) throw vcl::EFCreateError(path);
    files[path] = data;
  }
  std::string CurrentFolder() override { return folder; }
  void SetCurrentFolder(const std::string& path) override {
    if (folderFails) throw vcl::Exception("I/O error 3");
    Add("cd " + path);
    folder = path;
  }
  std::string TempFolder() override { return "C:\\temp\\"; }
  // Only stored files exist.
  bool PathExists(const std::string& path) override { return files.count(path) > 0; }
  void DeleteFileQuietly(const std::string& path) override {
    Add("delete " + path);
    files.erase(path);
  }
  bool HasResource(const std::string& name) override {
    for (const auto& [n, _] : resources)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    return false;
  }
  void SaveResourceToFile(const std::string& name, const std::string& path) override {
    for (const auto& [n, bytes] : resources)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) {
        Add("extract " + n + " " + path);
        files[path] = bytes;
        return;
      }
    // The message reads "Resource NOPE not found" in the extract test.
    throw vcl::EResNotFound(name);
  }
  void ShellOpen(const std::string& what) override { Add("open " + what); }
};

struct Commands : ::testing::Test {
  Vars vars;
  Recorder rec;
  // Runs the command; the error it raised, or "" when it completed.
  std::string Run(const char* name, const std::string& args) {
    // The same Recorder serves all three roles, so all effects land in one log.
    bridge::CommandServices services{rec, rec, rec};
    CommandArgs a(args, vars);
    try {
      bridge::RunCommand(bridge::FindCommand(name), a, services);
    } catch (const std::exception& e) {
      // Errors are compared as exact what() texts.
      return e.what();
    }
    return "";
  }
};

using Log = std::vector<std::string>;

// Exit's first item is the mode, compared case-sensitively with "ask", and its second is the
// question. Size and position convert with the settings' rules: "$20" is hex 32, a leading blank
// is accepted and a trailing one refused. Each value is applied as soon as it converts, so a bad
// height leaves the width change logged. Shake "2" moves to +2 and -2 from the start, pausing 10
// ms each time, then returns to 100,50; "0" or a negative only returns.
TEST_F(Commands, WindowCommands) {
  const struct {
    const char* name;
    std::string args;
    Log effects;
    std::string error;
  } cases[] = {
      {"velmora.exit", "", {"close"}, ""},
      {"velmora.exit", "\"ask\",\"Quit now?\"", {"ask Quit now?", "close"}, ""},
      {"velmora.exit", "\"Ask\",\"Quit now?\"", {"close"}, ""},  // the mode is case-sensitive
      {"velmora.exit", "\"bye\"", {"close"}, ""},
      {"velmora.exit", "\"ask\"", {"ask ask", "close"}, ""},      // item 2 falls back to item 1
      {"velmora.exit", "bye", {}, "Unspecified error"},           // a missing mode variable closes nothing
      {"velmora.exit", "\"ask\",missing", {}, "Unspecified error"},
      {"velmora.minimize", "", {"minimize"}, ""},
      {"velmora.maximize", "", {"maximize"}, ""},
      {"velmora.restore", "", {"restore"}, ""},
      {"velmora.size", "\"800\",\"600\"", {"width 800", "height 600"}, ""},
      {"velmora.size", "\"500\"", {"width 500", "height 500"}, ""},
      {"velmora.size", "\"640\",\"1x\"", {"width 640"}, "'1x' is not a valid integer value"},
      {"velmora.size", "\"$20\",\" -3\"", {"width 32", "height -3"}, ""},
      // The settings' conversion: eight hex digits are a 32-bit pattern,
      // decimals outside the signed range are refused.
      {"velmora.size", "\"$FFFFFFFF\",\"2147483648\"", {"width -1"}, "'2147483648' is not a valid integer value"},
      {"velmora.position", "\"10\",\"20\"", {"left 10", "top 20"}, ""},
      {"velmora.position", "\"10 \",\"20\"", {}, "'10 ' is not a valid integer value"},
      {"velmora.shake", "\"2\"",
       {"left 102", "top 52", "pause 10", "left 98", "top 48", "pause 10", "left 102", "top 52", "pause 10", "left 98",
        "top 48", "pause 10", "left 100", "top 50"},
       ""},
      {"velmora.shake", "\"0\"", {"left 100", "top 50"}, ""},
      {"velmora.shake", "\"-4\"", {"left 100", "top 50"}, ""},
      {"velmora.maskon", "\"m.bmp\"", {"maskon m.bmp"}, ""},
      {"velmora.maskoff", "", {"maskoff"}, ""},
      {"velmora.maskadd", "\"5\",\"6\",\"m.bmp\"", {"maskadd 5,6 m.bmp"}, ""},
      {"velmora.mousemoveexits", "x", {"mousemoveexits"}, ""},
      {"velmora.keypressexits", "", {"keypressexits"}, ""},
  };
  for (const auto& c : cases) {
    // A fresh Recorder per case, so positions, answers and logs do not carry over.
    rec = Recorder{};
    EXPECT_EQ(Run(c.name, c.args), c.error) << c.name << " " << c.args;
    EXPECT_EQ(rec.log, c.effects) << c.name << " " << c.args;
  }
  rec = Recorder{};
  rec.answer = DialogButton::Cancel;
  // Cancel, like a box closed without a button, closes nothing and is no error.
  EXPECT_EQ(Run("velmora.exit", "\"ask\",\"Quit?\""), "");
  EXPECT_EQ(rec.log, (Log{"ask Quit?"}));
  rec = Recorder{};
  rec.answer = std::nullopt;  // the box closed otherwise
  EXPECT_EQ(Run("velmora.exit", "\"ask\",\"Quit?\""), "");
  EXPECT_EQ(rec.log, (Log{"ask Quit?"}));
}

// Bytes pass through unchanged both ways, CR, LF and non-ASCII bytes included. A failed load keeps
// the target's old value, and a failed variable read writes no file.
TEST_F(Commands, SaveAndLoadRoundTripBytes) {
  const std::string text = "line 1\r\nline 2\n\xE9t\xE9\r";
  vars.values["text"] = text;
  EXPECT_EQ(Run("velmora.savetofile", "\"notes.txt\",text"), "");
  EXPECT_EQ(rec.files["notes.txt"], text);
  EXPECT_EQ(Run("velmora.loadfromfile", "\"notes.txt\",back"), "");
  EXPECT_EQ(vars.values["back"], text);
  // The quoted item names the target variable "quoted" rather than reading it.
  EXPECT_EQ(Run("velmora.loadfromfile", "\"notes.txt\",\"quoted\""), "");  // a quoted name is the literal name
  EXPECT_EQ(vars.values["quoted"], text);

  vars.values["empty"] = "";
  EXPECT_EQ(Run("velmora.savetofile", "\"empty.txt\",empty"), "");
  EXPECT_EQ(rec.files.at("empty.txt"), "");

  vars.values["back"] = "old";
  // The framework's open error, with the path in its message.
  EXPECT_EQ(Run("velmora.loadfromfile", "\"missing.txt\",back"), "Cannot open file missing.txt");
  EXPECT_EQ(vars.values["back"], "old");
  EXPECT_EQ(Run("velmora.savetofile", "\"nofolder\\x.txt\",text"), "Cannot create file nofolder\\x.txt");
  EXPECT_EQ(Run("velmora.savetofile", "\"a.txt\",nothing"), "Unspecified error");
  EXPECT_EQ(rec.files.count("a.txt"), 0u);
}

// prompt shows the variable's text, and exec hands its whole text to ShellOpen.
TEST_F(Commands, DialogAndProcessCommands) {
  vars.values["msg"] = "Hello";
  EXPECT_EQ(Run("velmora.prompt", "msg"), "");
  EXPECT_EQ(Run("velmora.exec", "\"notepad.exe readme.txt\""), "");  // the whole text, not split
  EXPECT_EQ(rec.log, (Log{"message Hello", "open notepad.exe readme.txt"}));

  rec.log.clear();
  vars.values["picked"] = "old";
  // Cancelled: the variable is set to "", and "cd C:\\work" in the log below shows the folder put
  // back after BrowseFile moved it.
  EXPECT_EQ(Run("velmora.browsefile", "picked"), "");  // cancelled: empty text, folder put back
  EXPECT_EQ(vars.values["picked"], "");
  EXPECT_EQ(rec.folder, "C:\\work");
  rec.chosen = "C:\\elsewhere\\a.txt";
  EXPECT_EQ(Run("velmora.browsefile", "\"picked\""), "");
  EXPECT_EQ(vars.values["picked"], "C:\\elsewhere\\a.txt");
  rec.chosen = "D:\\music";
  EXPECT_EQ(Run("velmora.browsefolder", "dir"), "");
  EXPECT_EQ(vars.values["dir"], "D:\\music");
  // Each browse, folder browsing too, is followed by a restore to the folder it started in.
  EXPECT_EQ(rec.log, (Log{"browsefile", "cd C:\\work", "browsefile", "cd C:\\work", "browsefolder", "cd C:\\work"}));
  // A folder that cannot be put back is reported after the answer is written.
  rec.folderFails = true;
  rec.chosen = "C:\\x.txt";
  // The restore fails after the chosen path was stored, so the variable keeps it and the error
  // still surfaces.
  EXPECT_EQ(Run("velmora.browsefile", "late"), "I/O error 3");
  EXPECT_EQ(vars.values["late"], "C:\\x.txt");
}

// Only the exact text "true" shows the print dialog before printing; an empty text prints zero
// lines.
TEST_F(Commands, PrintVar) {
  const struct {
    std::string args;
    Log effects;
  } cases[] = {
      {"\"a\",\"false\"", {"print 1 [a]"}},
      {"\"a\",\"true\"", {"printdialog", "print 1 [a]"}},
      {"\"a\",\"TRUE\"", {"print 1 [a]"}},
      {"\"\",\"false\"", {"print 0 "}},  // an empty job still runs
  };
  for (const auto& c : cases) {
    rec = Recorder{};
    EXPECT_EQ(Run("velmora.printvar", c.args), "");
    EXPECT_EQ(rec.log, c.effects) << c.args;
  }
}

// CR, LF and CRLF each end a line; a final terminator adds no empty line. "a\n\rb" has LF then CR,
// two breaks rather than one CRLF, so an empty line lies between.
TEST_F(Commands, SplitPrintLines) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\r\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::SplitPrintLines(c.text), c.lines);
}

// Files go to TempFolder() plus the given name. The exact names INIRES and OCXRES are skipped
// without error, while "iniRes" is not reserved and is found by the case-free lookup.
TEST_F(Commands, ExtractCopiesResourcesExceptTheReservedOnes) {
  EXPECT_EQ(Run("velmora.extract", "\"FLASHRES\",\"copy.swf\""), "");
  EXPECT_EQ(rec.files["C:\\temp\\copy.swf"], "movie");
  EXPECT_EQ(Run("velmora.extract", "\"INIRES\",\"s.ini\""), "");  // reserved: nothing at all
  EXPECT_EQ(Run("velmora.extract", "\"OCXRES\",\"o.ocx\""), "");
  EXPECT_EQ(rec.files.count("C:\\temp\\s.ini"), 0u);
  EXPECT_EQ(Run("velmora.extract", "\"iniRes\",\"s.ini\""), "");  // reserved names are compared exactly
  EXPECT_EQ(rec.files["C:\\temp\\s.ini"], "settings");

  rec.log.clear();
  rec.files["D:\\out\\m.swf"] = "old";
  EXPECT_EQ(Run("velmora.extract_abs", "\"flashres\",\"D:\\out\\m.swf\""), "");
  // The existing target is deleted first, then the resource is written under the absolute path.
  EXPECT_EQ(rec.log, (Log{"delete D:\\out\\m.swf", "extract FLASHRES D:\\out\\m.swf"}));
  // A missing resource is reported and loses nothing.
  EXPECT_EQ(Run("velmora.extract_abs", "\"NOPE\",\"D:\\out\\m.swf\""), "Resource NOPE not found");
  // Still the bytes the last extract wrote, so the failed extract deleted nothing.
  EXPECT_EQ(rec.files["D:\\out\\m.swf"], "movie");
}

}  // namespace
