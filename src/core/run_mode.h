#pragma once
// How this instance runs, decided once from the command line and the
// executable's own name before the main window is created.
#include <string>
#include <vector>

enum class TRunMode {
  None,             // no rule applies: no window, exit code 0
  PlayerMode,       // Form1, the movie window
  ScreenSaverMode,  // Form1 full screen, ended by key press or mouse move
  AboutMode,        // Form2, the screen saver's About/configure dialog
  PreviewMode,      // Form3, the preview inside the Display control panel
};

// args: the command-line arguments without the program name.
// exePath: the executable's full path.
// Only the first argument counts. "/S" is compared whole; "/C", "-C" and
// "/P" by the first two characters (an argument shorter than two characters is
// compared whole). Otherwise the last three characters of the path decide,
// without looking for a dot: "EXE" plays, "SCR" shows the About dialog.
TRunMode DecideRunMode(const std::vector<std::string>& args, const std::string& exePath);

const char* RunModeName(TRunMode mode);

// ASCII-only upper and lower case: the letters outside A-Z/a-z are left alone,
// whatever the code page.
std::string AsciiUpper(std::string s);
std::string AsciiLower(std::string s);
