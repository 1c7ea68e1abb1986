#include "framework/choosers.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

namespace vcl {

std::optional<std::string> ExecuteOpenDialog(HWND owner) {
  // Room for a long path; the dialog fails rather than truncates when a
  // chosen name does not fit.
  std::vector<char> file(32 * 1024, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!GetOpenFileNameA(&ofn)) return std::nullopt;
  return std::string(file.data());
}

std::optional<std::string> ExecuteBrowseFolder(HWND owner) {
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = display;
  info.lpszTitle = nullptr;
  info.ulFlags = 0;  // virtual folders may be picked; they give no path
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (!chosen) return std::nullopt;
  char path[MAX_PATH] = {};
  const bool hasPath = SHGetPathFromIDListA(chosen, path) != FALSE;
  CoTaskMemFree(chosen);
  if (!hasPath || path[0] == '\0') return std::nullopt;
  return std::string(path);
}

}  // namespace vcl
