#pragma once
// The modal dialogs and the printer the movie's commands use, as the command
// bridge sees them. Every dialog keeps processing messages while it is open
// (the movie plays on and may send further commands, which run nested).
// Texts are 8-bit ANSI.
#include <optional>
#include <string>
#include <vector>

enum class DialogKind { Information, Error };
enum class DialogButton { Ok, Cancel, Abort, Ignore };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box centred on the screen, captioned after its kind
  // ("Information", "Error") with the kind's icon, offering `buttons` in the
  // given order. `defaultButton` is answered by Return (none when empty); a
  // Cancel button answers to Escape. Returns the button pressed, or nothing
  // when the box was closed otherwise.
  virtual std::optional<DialogButton> MessageDlg(const std::string& text, DialogKind kind,
                                                 const std::vector<DialogButton>& buttons,
                                                 std::optional<DialogButton> defaultButton) = 0;
  // velmora.prompt: OK only, no icon, the application's title as caption.
  virtual void ShowMessage(const std::string& text) = 0;
  // velmora.browsefile: the standard open-file dialog, empty at every use;
  // the chosen file's full path, or nothing when cancelled.
  virtual std::optional<std::string> BrowseFile() = 0;
  // velmora.browsefolder: the folder chooser rooted at the desktop, owned by
  // the main window; the chosen folder's file-system path, or nothing when
  // cancelled or when the folder has no path.
  virtual std::optional<std::string> BrowseFolder() = 0;
  // velmora.printvar with "true": the print dialog; its answer is not used.
  virtual void ShowPrintDialog() = 0;
  // velmora.printvar: the lines as one print job on the current printer,
  // one under the other at the left edge, with page breaks.
  virtual void PrintLines(const std::vector<std::string>& lines) = 0;
};
