#include "shell/globals.h"

TRunMode RunMode = TRunMode::None;
std::string MovieFileName;
int32_t MovieWidth = 0;
int32_t MovieHeight = 0;

SettingsValues Settings;

bool FadeInDone = false;
int32_t ShowCursorX = 0, ShowCursorY = 0;
// INVALID_HANDLE_VALUE is the all-ones pointer.
void* const NoFileHandle = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
void* MovieFileHandle = NoFileHandle;

bool ExitByCommand = false, CloseByEscOrCommand = false, MouseMoveExits = false, KeyPressExits = false;
