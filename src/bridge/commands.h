#pragma once
// The 21 movie commands, each as the items it reads and the effects it asks
// of the window, the dialogs and the machine. DispatchCommand (command_args.h)
// finds the command and reports any error it raises.
#include <string>
#include <vector>

#include "bridge/command_args.h"
#include "bridge/dialogs.h"
#include "bridge/machine_operations.h"
#include "bridge/window_operations.h"

namespace bridge {

struct CommandServices {
  WindowOperations& window;
  Dialogs& dialogs;
  MachineOperations& machine;
};

void RunCommand(Command command, CommandArgs& args, CommandServices& services);

// The text cut into lines at each CR, LF or CR LF, as the printer takes them:
// an empty text gives no line, and a break at the end adds none.
std::vector<std::string> SplitPrintLines(const std::string& text);

// The shake's side length and pause.
constexpr int32_t kShakeOffset = 2;
constexpr int32_t kShakePauseMs = 10;

}  // namespace bridge
