#pragma once
// State shared between the handlers of the main window and the parts that
// serve it. Touched on the user-interface thread only.
#include <cstdint>
#include <string>

#include "app/run_mode.h"

// How this instance runs; fixed before the main window is created.
extern TRunMode RunMode;

// The temporary movie file's name without folder (rf.swf, rf1.swf, ...); every
// use joins it to a fresh GetTempFolder().
extern std::string MovieFileName;
// The movie's frame size in pixels, set once by ExtractMovie.
extern int32_t MovieWidth;
extern int32_t MovieHeight;
