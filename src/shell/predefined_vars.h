#pragma once
// The 21 facts about the machine handed to the movie at start-up, and the
// player's Base pointing at the current folder.
#include "player/player.h"
#include "shell/version_names.h"

// The system's version record (extended where the system has one).
OsVersion ReadOsVersion();
bool IsWindows98();

// Sets vlm_appdir ... vlm_servicepack in order, then Base. An error from the
// player ends the step at that point.
void SetPredefinedVariables(MoviePlayer& player);
