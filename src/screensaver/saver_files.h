#pragma once
// The screen-saver windows' temporary files and resources on the real file
// system, and the taskbar-button removal both windows start with.
#include "screensaver/saver_steps.h"

class WinSaverFiles : public SaverFiles {
 public:
  std::string TempPath(const std::string& ext) override;
  void SaveResource(const std::string& name, const std::string& path) override;
  void RemoveFile(const std::string& path) override;
};

// Hides the application window, makes it a tool window and shows it again:
// from then on the application has no taskbar button.
void RemoveApplicationTaskbarButton();
