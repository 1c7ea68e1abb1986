#pragma once
// The system's file and folder choosers. Both are modal: their loops keep
// processing messages and are seen by the application's message filters
// through the message-filter hook (see application.h).
#include <windows.h>

#include <optional>
#include <string>

namespace vcl {

// The standard open-file dialog owned by `owner`: no file name, no filter,
// no title, no initial folder, read-only box hidden, sizable. The chosen
// file's full path, or nothing when the user cancels. The dialog may change
// the process's current folder; callers that care put it back.
std::optional<std::string> ExecuteOpenDialog(HWND owner);

// The shell's folder chooser owned by `owner`, rooted at the desktop, with
// nothing preselected and no title. The chosen folder's file-system path as
// the shell gives it (no separator added), or nothing when the user cancels
// or picks a virtual folder that has no path. Needs COM on the calling
// thread.
std::optional<std::string> ExecuteBrowseFolder(HWND owner);

}  // namespace vcl
