#include "screensaver/saver_files.h"

#include <windows.h>

#include "framework/application.h"
#include "shell/file_helpers.h"

std::string WinSaverFiles::TempPath(const std::string& ext) {
  const std::string folder = GetTempFolder();
  return folder + SaverTempFileName(folder, ext, [](const std::string& p) { return PathExists(p); });
}

void WinSaverFiles::SaveResource(const std::string& name, const std::string& path) { SaveResourceToFile(name, path); }

void WinSaverFiles::RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void RemoveApplicationTaskbarButton() {
  HWND app = vcl::Application->Handle();
  ShowWindow(app, SW_HIDE);
  SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  ShowWindow(app, SW_SHOW);
}
