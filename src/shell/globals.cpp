#include "shell/globals.h"

TRunMode RunMode = TRunMode::None;
std::string MovieFileName;
int32_t MovieWidth = 0;
int32_t MovieHeight = 0;
