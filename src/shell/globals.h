#pragma once
// State shared between the handlers of the main window and the parts that
// serve it. Plain data, touched on the user-interface thread only; this unit
// only holds it (no file or window work here), so it is portable.
#include <cstdint>
#include <string>

#include "core/run_mode.h"
#include "shell/settings_record.h"

// How this instance runs; fixed before the main window is created.
extern TRunMode RunMode;

// The temporary movie file's name without folder (rf.swf, rf1.swf, ...); every
// use joins it to a fresh GetTempFolder().
extern std::string MovieFileName;
// The movie's frame size in pixels, taken from the extracted movie.
extern int32_t MovieWidth;
extern int32_t MovieHeight;

// The settings-derived state (StartMaximized, ..., PopupStyle): one object,
// written by the creation handler's settings walk and by the creation
// parameters (PopupStyle), read and cleared by the handlers.
extern SettingsValues Settings;

// Set once a fade-in (or fade-out) has run; no fade-in runs while it is set.
extern bool FadeInDone;
// The cursor's screen position when the main window was shown.
extern int32_t ShowCursorX, ShowCursorY;
// The temporary movie file held open without sharing during start-up
// (a Win32 HANDLE; void* keeps this header free of windows.h).
extern void* MovieFileHandle;
// The value MovieFileHandle has while no file is held (INVALID_HANDLE_VALUE).
extern void* const NoFileHandle;

// Flags the movie's commands and the Escape key set for the message filter
// and the close query.
extern bool ExitByCommand, CloseByEscOrCommand, MouseMoveExits, KeyPressExits;
