#pragma once
// State shared between the handlers of the main window and the parts that
// serve it. Plain globals, touched on the user-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "app/run_mode.h"

// How this instance runs; fixed before the main window is created.
extern TRunMode RunMode;

// The temporary movie file's name without folder (rf.swf, rf1.swf, ...); every
// use joins it to a fresh GetTempFolder().
extern std::string MovieFileName;
// The movie's frame size in pixels, set once by ExtractMovie.
extern int32_t MovieWidth;
extern int32_t MovieHeight;

// Settings-derived state (see settings_record.h for what sets each).
extern bool StartMaximized, StartMinimized, CustomSize, UseCustomPosition;
extern int32_t CustomTop, CustomLeft;
extern bool DragByLeftButton, PlayerInputOff, DragByRightButton, RightPressBlocked;
extern bool AlphaBlendOn;
extern int32_t AlphaLevel;
extern bool FadeInOn;
extern int32_t FadeInStep;
extern bool FadeOutOn;
extern int32_t FadeOutStep;
extern bool MovieAtNativeSize, PopupStyle;

// Set once a fade-in (or fade-out) has run; no fade-in runs while it is set.
extern bool FadeInDone;
// The cursor's screen position when the main window was shown.
extern int32_t ShowCursorX, ShowCursorY;
// The temporary movie file held open without sharing during start-up
// (a Win32 HANDLE; void* keeps this header free of windows.h).
extern void* MovieFileHandle;

// Flags the movie's commands and the Escape key set for the message filter
// and the close query.
extern bool ExitByCommand, CloseByEscOrCommand, MouseMoveExits, KeyPressExits;

// The settings record, read afresh: resource INIRES written to
// GetTempFolder() + "runpack.ini", read back, split into lines, deleted.
// Errors propagate; the file stays behind when reading fails.
std::vector<std::string> LoadSettingsLines();
