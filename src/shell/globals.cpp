#include "shell/globals.h"

#include <windows.h>

#include "shell/file_helpers.h"
#include "shell/settings_record.h"

TRunMode RunMode = TRunMode::None;
std::string MovieFileName;
int32_t MovieWidth = 0;
int32_t MovieHeight = 0;

bool StartMaximized = false, StartMinimized = false, CustomSize = false, UseCustomPosition = false;
int32_t CustomTop = 0, CustomLeft = 0;
bool DragByLeftButton = false, PlayerInputOff = false, DragByRightButton = false, RightPressBlocked = false;
bool AlphaBlendOn = false;
int32_t AlphaLevel = 0;
bool FadeInOn = false;
int32_t FadeInStep = 0;
bool FadeOutOn = false;
int32_t FadeOutStep = 0;
bool MovieAtNativeSize = false, PopupStyle = false;

bool FadeInDone = false;
int32_t ShowCursorX = 0, ShowCursorY = 0;
void* MovieFileHandle = INVALID_HANDLE_VALUE;

bool ExitByCommand = false, CloseByEscOrCommand = false, MouseMoveExits = false, KeyPressExits = false;

std::vector<std::string> LoadSettingsLines() {
  const std::string path = GetTempFolder() + "runpack.ini";
  SaveResourceToFile("INIRES", path);
  const std::string text = ReadFileToString(path);
  std::vector<std::string> lines = SplitSettingsLines(text);
  DeleteFileA(path.c_str());
  return lines;
}
