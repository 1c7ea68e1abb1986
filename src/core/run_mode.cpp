/*
 * Decides the run mode from the first argument, falling back to the executable name, and gives
 * ASCII-only case folding for those tests.
 */
#include "core/run_mode.h"

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

TRunMode DecideRunMode(const std::vector<std::string>& args, const std::string& exePath) {
  if (!args.empty()) {
    const std::string first = AsciiUpper(args[0]);
    // "/S:123" is not "/S", so it falls through to the executable-name test.
    if (first == "/S") return TRunMode::ScreenSaverMode;
    // A one-character argument stays whole here, so "/" matches no mode.
    const std::string head = first.substr(0, 2);
    if (head == "/C" || head == "-C") return TRunMode::AboutMode;
    if (head == "/P") return TRunMode::PreviewMode;
  }
  // A path shorter than three characters is compared whole.
  const std::string tail =
      AsciiUpper(exePath.size() >= 3 ? exePath.substr(exePath.size() - 3) : exePath);
  if (tail == "EXE") return TRunMode::PlayerMode;
  if (tail == "SCR") return TRunMode::AboutMode;
  return TRunMode::None;
}

const char* RunModeName(TRunMode mode) {
  switch (mode) {
    case TRunMode::PlayerMode: return "PlayerMode";
    case TRunMode::ScreenSaverMode: return "ScreenSaverMode";
    case TRunMode::AboutMode: return "AboutMode";
    case TRunMode::PreviewMode: return "PreviewMode";
    case TRunMode::None: break;
  }
  // None and any value outside the enumerators both give "None".
  return "None";
}
