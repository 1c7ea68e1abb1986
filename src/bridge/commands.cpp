/*
 * RunCommand sends each Command to a handler that resolves its items from CommandArgs in item
 * order, then asks the window, dialogs or machine in CommandServices for its effects. Each handler
 * reads all its items before its first effect, so a variable read that throws ends the command
 * with nothing changed, and the counter still names the failing item for DispatchCommand's error
 * dialog. SplitPrintLines is the one helper here that also works on its own.
 */
#include "bridge/commands.h"

#include "shell/settings_record.h"

namespace bridge {

namespace {

// velmora.exit: without arguments the window closes at once; otherwise both
// items are read first (a missing one is reported and nothing closes), and
// the mode "ask" (exactly) asks the question before closing.
void Exit(CommandArgs& a, CommandServices& s) {
  // With no argument text there is nothing to resolve, so no variable read can fail before the
  // close.
  if (a.Empty()) {
    s.window.CloseByCommand();
    return;
  }
  const std::string mode = a.ResolveValueItem(1);
  const std::string question = a.ResolveValueItem(2);
  // MessageDlg gives nothing when the box is closed without a button; that is not Ok, so it counts
  // as a refusal and the window stays open.
  if (mode == "ask" && s.dialogs.MessageDlg(question, DialogKind::Information, {DialogButton::Ok, DialogButton::Cancel},
                                            DialogButton::Ok) != DialogButton::Ok)
    return;
  s.window.CloseByCommand();
}

void Size(CommandArgs& a, CommandServices& s) {
  // Width and height are both read before either setter runs, so a failed height read leaves the
  // width as it was.
  const std::string width = a.ResolveValueItem(1);
  const std::string height = a.ResolveValueItem(2);
  s.window.SetWidth(StrToInt(width));
  s.window.SetHeight(StrToInt(height));
}

void Position(CommandArgs& a, CommandServices& s) {
  const std::string left = a.ResolveValueItem(1);
  const std::string top = a.ResolveValueItem(2);
  s.window.SetLeft(StrToInt(left));
  s.window.SetTop(StrToInt(top));
}

void Shake(CommandArgs& a, CommandServices& s) {
  const std::string count = a.ResolveValueItem(1);
  // The start position is taken once and every step is offset from it, not from the current place:
  // left 100 goes 102, 98, 102, 98 and so on.
  const int32_t left = s.window.Left(), top = s.window.Top();
  const int32_t n = StrToInt(count);
  for (int32_t i = 0; i < n; ++i) {
    s.window.SetLeft(left + kShakeOffset);
    s.window.SetTop(top + kShakeOffset);
    s.window.Pause(kShakePauseMs);
    s.window.SetLeft(left - kShakeOffset);
    s.window.SetTop(top - kShakeOffset);
    s.window.Pause(kShakePauseMs);
  }
  // This runs even when the count is zero or negative and the loop moved nothing.
  s.window.SetLeft(left);
  s.window.SetTop(top);
}

void MaskAdd(CommandArgs& a, CommandServices& s) {
  const std::string x = a.ResolveValueItem(1);
  const std::string y = a.ResolveValueItem(2);
  const std::string file = a.ResolveValueItem(3);
  s.window.MaskAdd(StrToInt(x), StrToInt(y), file);
}

void LoadFromFile(CommandArgs& a, CommandServices& s) {
  const std::string path = a.ResolveValueItem(1);
  // The target comes from a name item, so it is plain text or a literal expression, not a variable
  // read; a failed file read throws before anything is written.
  const std::string target = a.ResolveNameItem(2);
  a.SetVariable(target, s.machine.ReadFileToString(path));
}

// The browse commands put the current folder back whatever the dialog did to
// it; the answer (or empty text) is written first.
template <class Browse>
void BrowseInto(CommandArgs& a, CommandServices& s, Browse browse) {
  // The target is resolved before the dialog opens, so a bad name item fails with no dialog shown.
  const std::string target = a.ResolveNameItem(1);
  const std::string folder = s.machine.CurrentFolder();
  const std::optional<std::string> chosen = browse();
  // A cancelled dialog still writes, giving the target empty text.
  a.SetVariable(target, chosen.value_or(""));
  s.machine.SetCurrentFolder(folder);
}

void PrintVar(CommandArgs& a, CommandServices& s) {
  const std::string text = a.ResolveValueItem(1);
  const std::string dialog = a.ResolveValueItem(2);
  // Only the exact text "true" opens the print dialog; "TRUE" or "1" go straight to printing.
  if (dialog == "true") s.dialogs.ShowPrintDialog();
  s.dialogs.PrintLines(SplitPrintLines(text));
}

// velmora.extract and velmora.extract_abs. The settings and the player
// control are never handed out. The resource is looked up before an existing
// destination is deleted, so a missing resource loses nothing.
void Extract(CommandArgs& a, CommandServices& s, bool absolute) {
  const std::string name = a.ResolveValueItem(1);
  const std::string where = a.ResolveValueItem(2);
  if (name == "INIRES" || name == "OCXRES") return;
  // TempFolder ends with a backslash, so a relative "data\a.bin" joins directly after it.
  const std::string destination = absolute ? where : s.machine.TempFolder() + where;
  // When the resource is missing, the destination is left alone and SaveResourceToFile is left to
  // report it.
  if (s.machine.HasResource(name) && s.machine.PathExists(destination)) s.machine.DeleteFileQuietly(destination);
  s.machine.SaveResourceToFile(name, destination);
}

}  // namespace

std::vector<std::string> SplitPrintLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF counts as one break, but LF CR is two: "a\n\rb" gives "a", "", "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // Example "a\r\nb\n": "a" is pushed at the CR, the LF is skipped, start moves to 3; "b" is
      // pushed at the final LF.
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text after the last break becomes the last line; a final break leaves start at the end and
  // adds nothing.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void RunCommand(Command command, CommandArgs& a, CommandServices& s) {
  // Each enumerator has its own case, and None returns at once.
  switch (command) {
    case Command::None:
      return;
    case Command::Exit:
      return Exit(a, s);
    case Command::SaveToFile: {
      const std::string path = a.ResolveValueItem(1);
      const std::string text = a.ResolveValueItem(2);
      return s.machine.WriteStringToFile(path, text);
    }
    case Command::LoadFromFile:
      return LoadFromFile(a, s);
    case Command::Prompt:
      return s.dialogs.ShowMessage(a.ResolveValueItem(1));
    case Command::BrowseFile:
      // The lambda takes s by reference, so the dialog runs through the same services the command
      // was given.
      return BrowseInto(a, s, [&] { return s.dialogs.BrowseFile(); });
    case Command::BrowseFolder:
      return BrowseInto(a, s, [&] { return s.dialogs.BrowseFolder(); });
    case Command::Exec:
      return s.machine.ShellOpen(a.ResolveValueItem(1));
    case Command::Minimize:
      return s.window.Minimize();
    case Command::Maximize:
      return s.window.Maximize();
    case Command::Restore:
      return s.window.Restore();
    case Command::Size:
      return Size(a, s);
    case Command::Position:
      return Position(a, s);
    case Command::Shake:
      return Shake(a, s);
    case Command::PrintVar:
      return PrintVar(a, s);
    case Command::MaskOn:
      return s.window.MaskOn(a.ResolveValueItem(1));
    case Command::MaskOff:
      return s.window.MaskOff();
    case Command::MaskAdd:
      return MaskAdd(a, s);
    case Command::Extract:
      return Extract(a, s, false);
    case Command::ExtractAbs:
      return Extract(a, s, true);
    case Command::MouseMoveExits:
      return s.window.SetMouseMoveExits();
    case Command::KeyPressExits:
      return s.window.SetKeyPressExits();
  }
}

}  // namespace bridge
