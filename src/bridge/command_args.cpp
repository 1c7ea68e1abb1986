/*
 * Resolves the comma-separated arguments of bridge commands and dispatches commands by name.
 * DispatchCommand looks the name up in the command table, wraps the argument text and the movie's
 * variables in a CommandArgs, and runs the caller's handler. Items are taken by number through
 * Item, which records the current parameter number, and Read records the name of a variable whose
 * read throws. When the handler throws, those records shape the detail of an error text that the
 * host shows, and Terminate follows only if the host answers true.
 */
#include "bridge/command_args.h"

#include <cstddef>
#include <exception>
#include <vector>

namespace bridge {

// Items are numbered from 1; for "a,b,c", n = 2 closes "b" at the second comma, and n = 5 (or 0,
// which never matches) gives the last item, "c".
std::string NthItem(const std::string& text, char separator, int n) {
  // Where the n-th separator stands ends the item; with fewer separators the
  // text's end does, which gives the last item.
  size_t start = 0;
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != separator) continue;
    if (++count == n) return text.substr(start, i - start);
    start = i + 1;
  }
  return text.substr(start);
}

// A double quote anywhere in the item makes it literal, not just a quote at its ends.
bool IsLiteralItem(const std::string& item) { return item.find('"') != std::string::npos; }

// Matching folds ASCII capitals, so "a@AmP@b" becomes "a&b". Callers apply it after variables are
// joined in, so a marker inside a variable's value is replaced too.
std::string ReplaceAmpMarkers(const std::string& text) {
  static const char kMarker[] = "@amp@";
  const size_t len = sizeof kMarker - 1;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool match = i + len <= text.size();
    for (size_t k = 0; match && k < len; ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == kMarker[k];
    }
    if (match) {
      out += '&';
      i += len;
    } else {
      out += text[i++];
    }
  }
  return out;
}

namespace {

// Without the first and the last character, whatever they are.
std::string Inner(const std::string& s) { return s.size() <= 2 ? std::string() : s.substr(1, s.size() - 2); }

// Strips every byte up to 32 (controls and space) from both ends, so the name piece in "x& name
// &y" is read as "name".
std::string TrimControlAndBlank(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

// The number is recorded before the item is taken, so an error while resolving it reports this
// parameter.
std::string CommandArgs::Item(int n) {
  currentParam_ = n;
  return NthItem(args_, ',', n);
}

// The name is kept for CommandErrorDetail, and the same exception is rethrown to the handler's
// caller.
std::string CommandArgs::Read(const std::string& name) {
  try {
    return vars_.GetVariable(name);
  } catch (const std::exception&) {
    failedVariable_ = name;
    throw;
  }
}

// Traced: "\"Hello \"&name&\"! @amp@ more\"" with name = World splits into a quoted piece, a name
// and a quoted piece, giving "Hello World! & more".
std::string CommandArgs::EvaluateLiteral(const std::string& item) {
  std::string text;
  if (item.find('&') == std::string::npos) {
    text = Inner(item);
  } else {
    // Cut at every "&"; an empty piece (two "&" in a row, or one at either
    // end) names the variable with the empty name, like any unquoted piece.
    size_t start = 0;
    while (true) {
      const size_t amp = item.find('&', start);
      const std::string piece = item.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      if (!piece.empty() && piece.front() == '"' && piece.back() == '"')
        text += Inner(piece);
      else
        text += Read(TrimControlAndBlank(piece));
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
  return ReplaceAmpMarkers(text);
}

// An unquoted item is used as the variable name exactly as it stands, without trimming.
std::string CommandArgs::ResolveValueItem(int n) {
  const std::string item = Item(n);
  if (IsLiteralItem(item)) return EvaluateLiteral(item);
  return Read(item);
}

// An unquoted item is returned as its own text, and no variable is read.
std::string CommandArgs::ResolveNameItem(int n) {
  const std::string item = Item(n);
  return IsLiteralItem(item) ? EvaluateLiteral(item) : item;
}

namespace {

// Names are stored in lowercase, which FindCommand relies on after folding its input.
const struct {
  Command command;
  const char* name;
} kCommands[] = {
    {Command::Exit, "velmora.exit"},
    {Command::SaveToFile, "velmora.savetofile"},
    {Command::LoadFromFile, "velmora.loadfromfile"},
    {Command::Prompt, "velmora.prompt"},
    {Command::BrowseFile, "velmora.browsefile"},
    {Command::Exec, "velmora.exec"},
    {Command::Minimize, "velmora.minimize"},
    {Command::Maximize, "velmora.maximize"},
    {Command::Restore, "velmora.restore"},
    {Command::Size, "velmora.size"},
    {Command::Position, "velmora.position"},
    {Command::Shake, "velmora.shake"},
    {Command::PrintVar, "velmora.printvar"},
    {Command::MaskOn, "velmora.maskon"},
    {Command::MaskOff, "velmora.maskoff"},
    {Command::MaskAdd, "velmora.maskadd"},
    {Command::BrowseFolder, "velmora.browsefolder"},
    {Command::Extract, "velmora.extract"},
    {Command::ExtractAbs, "velmora.extract_abs"},
    {Command::MouseMoveExits, "velmora.mousemoveexits"},
    {Command::KeyPressExits, "velmora.keypressexits"},
};

}  // namespace

Command FindCommand(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& entry : kCommands)
    if (folded == entry.name) return entry.command;
  return Command::None;
}

// A command with no entry, such as None, gives the empty string.
const char* CommandName(Command command) {
  for (const auto& entry : kCommands)
    if (entry.command == command) return entry.name;
  return "";
}

// A failed variable read gets a message naming the variable; with no parameter taken yet the
// message gets a no-arguments note; any other message gets a general prefix.
std::string CommandErrorDetail(const std::string& message, const CommandArgs& args) {
  const int param = args.CurrentParamNumber();
  if (message == kUnspecifiedError) {
    // The player's failure to read a variable: name the variable. When the
    // failure came from elsewhere, the item being taken is the best guess.
    const std::string name = args.FailedVariable() ? *args.FailedVariable() : NthItem(args.Text(), ',', param);
    return "Variable `" + name + "` (parameter number: " + std::to_string(param) +
           ") does not exist in the movie, or is null and is required.";
  }
  if (param == NoParamNumber) return message + " (No arguments given.)";
  return "VLM has encountered the following error: " + message;
}

// Lines end in CR. The frame is shown one-based and widened first, so INT32_MAX + 1 cannot
// overflow.
std::string CommandErrorText(const std::string& command, const std::string& args, int32_t frameNum,
                             const std::string& detail) {
  const char cr = '\r';
  std::string text = "Velmora Error Handler";
  text += cr;
  text += cr;
  text += "FSCommand: " + command + cr;
  text += "Parameter(s): " + args + cr;
  text += "Frame Number: " + std::to_string(static_cast<int64_t>(frameNum) + 1) + cr;
  text += "VLM error: " + detail + cr;
  text += cr;
  text += "Press IGNORE to continue, or ABORT to end program.";
  return text;
}

// Unknown names return at once without calling run. Only exceptions derived from std::exception
// are caught.
void DispatchCommand(const std::string& command, const std::string& args, MovieVariables& vars,
                     CommandHost& host, const std::function<void(Command, CommandArgs&)>& run) {
  const Command which = FindCommand(command);
  if (which == Command::None) return;
  CommandArgs commandArgs(args, vars);
  std::string detail;
  try {
    run(which, commandArgs);
    return;
  } catch (const std::exception& e) {
    detail = CommandErrorDetail(e.what(), commandArgs);
  }
  // The box is shown outside the handler so that an error in showing it is
  // not taken for the command's own.
  if (host.AskAbortOrIgnore(CommandErrorText(command, args, host.FrameNum(), detail))) host.Terminate();
}

}  // namespace bridge
