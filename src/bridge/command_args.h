#pragma once
// The receiving end of the movie's commands, without any window: the command
// table, the argument items and their literal expressions, and the text of the
// error dialog. The Win32 side hands over 8-bit text and the movie's
// variables through MovieVariables, so all of this runs in native tests.
//
// An argument string is a list of items cut at every ",", numbered from 1,
// never trimmed, with no quoting of the separator. A value item that contains
// a double quote is a literal expression (pieces joined by "&": a piece in
// double quotes is text, any other piece names a variable); otherwise it names
// a movie variable whose value is the text. A name item is a literal
// expression when it contains a double quote, otherwise its own text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace bridge {

// The parameter counter's value before any item has been taken.
constexpr int NoParamNumber = 10000;

// The message of the player's failure to read a variable (missing, or null).
inline constexpr const char* kUnspecifiedError = "Unspecified error";

// The movie's variables as 8-bit text. GetVariable throws an error whose
// message is "Unspecified error" when the movie does not hold the variable or
// holds it as undefined or null.
class MovieVariables {
 public:
  virtual ~MovieVariables() = default;
  virtual std::string GetVariable(const std::string& name) = 0;
  virtual void SetVariable(const std::string& name, const std::string& value) = 0;
};

// Item n (from 1) of text cut at separator. An empty text gives an empty item;
// past the last item, the last item is given again ("640" item 2 is "640").
std::string NthItem(const std::string& text, char separator, int n);

// True when the item contains a double quote: it is a literal expression.
bool IsLiteralItem(const std::string& item);

// "@amp@" in any letter case replaced by "&".
std::string ReplaceAmpMarkers(const std::string& text);

// The arguments of one command as it runs. Each command gets its own, so a
// command arriving while another one's dialog is open cannot disturb the
// counter the first one reports.
class CommandArgs {
 public:
  CommandArgs(std::string args, MovieVariables& vars) : args_(std::move(args)), vars_(vars) {}

  const std::string& Text() const { return args_; }
  bool Empty() const { return args_.empty(); }

  // Takes item n out of the argument string and counts it.
  std::string Item(int n);
  std::string ResolveValueItem(int n);
  std::string ResolveNameItem(int n);
  std::string EvaluateLiteral(const std::string& item);

  // Writes a command's result into the movie.
  void SetVariable(const std::string& name, const std::string& value) { vars_.SetVariable(name, value); }

  // The number of the item most recently taken, NoParamNumber before any.
  int CurrentParamNumber() const { return currentParam_; }
  // The variable name whose read failed last (none when no read failed).
  const std::optional<std::string>& FailedVariable() const { return failedVariable_; }

 private:
  std::string Read(const std::string& name);

  std::string args_;
  MovieVariables& vars_;
  int currentParam_ = NoParamNumber;
  std::optional<std::string> failedVariable_;
};

// The 21 commands, in the order of the table the names are looked up in.
enum class Command {
  None,
  Exit,
  SaveToFile,
  LoadFromFile,
  Prompt,
  BrowseFile,
  Exec,
  Minimize,
  Maximize,
  Restore,
  Size,
  Position,
  Shake,
  PrintVar,
  MaskOn,
  MaskOff,
  MaskAdd,
  BrowseFolder,
  Extract,
  ExtractAbs,
  MouseMoveExits,
  KeyPressExits,
};

// The command's name folded to lower case in the ASCII letters only; nothing
// is trimmed, so a blank around the name matches no command.
Command FindCommand(const std::string& name);
const char* CommandName(Command command);

// The "VLM error" line of the error dialog for an error with this message,
// raised while args ran (its counter and failed variable say where).
std::string CommandErrorDetail(const std::string& message, const CommandArgs& args);

// The whole text of the error dialog (lines joined by a bare CR).
// frameNum counts from 0; the dialog counts from 1.
std::string CommandErrorText(const std::string& command, const std::string& args, int32_t frameNum,
                             const std::string& detail);

// What dispatching needs of the program around it.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  // The player's current frame, from 0.
  virtual int32_t FrameNum() = 0;
  // The modal error box with Abort and Ignore; true when Abort was chosen.
  virtual bool AskAbortOrIgnore(const std::string& text) = 0;
  // Ends the program at once, without the close query.
  virtual void Terminate() = 0;
};

// One FSCommand event: finds the command and runs it through run; a name
// outside the table does nothing. Any error a command raises is reported in
// the error box and never leaves this function; Abort ends the program.
void DispatchCommand(const std::string& command, const std::string& args, MovieVariables& vars,
                     CommandHost& host, const std::function<void(Command, CommandArgs&)>& run);

}  // namespace bridge
