// Program entry: decide the run mode, create the one window it calls for, and
// run the message loop until the application ends.
#include <ole2.h>
#include <windows.h>

#include "core/command_line.h"
#include "core/run_mode.h"
#include "framework/application.h"
#include "screensaver/about_form.h"
#include "screensaver/preview_form.h"
#include "shell/globals.h"
#include "shell/main_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The movie player is a COM-style control; the main thread is an OLE
  // apartment for the life of the program.
  const bool ole = SUCCEEDED(OleInitialize(nullptr));

  vcl::TApplication app;
  app.Initialize();

  RunMode = DecideRunMode(CommandLineArguments(GetCommandLineA()), app.ExeName());
  switch (RunMode) {
    case TRunMode::PlayerMode:
    case TRunMode::ScreenSaverMode: app.CreateForm(Form1); break;
    case TRunMode::AboutMode: app.CreateForm(Form2); break;
    case TRunMode::PreviewMode: app.CreateForm(Form3); break;
    case TRunMode::None: break;
  }
  app.Run();
  app.DestroyForms();

  if (ole) OleUninitialize();
  return 0;
}
