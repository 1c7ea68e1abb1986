// Drives the framework's message loops one after the other with real input
// from the scenario, and prints what the application's message filter and the
// windows (found through the window registry) receive, one line per event on
// stdout:
//   main    the main loop (Run)
//   process a loop of ProcessMessages, as fades run it
//   modal   ShowModal (RunModal), the loop of our own dialogs
//   system  the system's message box (ShowMessage), through the hook
// A key 'A' in the main loop starts the sequence; 'B' ends the process stage;
// closing the probe dialog ends the modal stage; the message box is closed
// with Return after Escape has been swallowed by the filter.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "framework/application.h"
#include "framework/dialogs.h"
#include "framework/forms.h"

namespace {

const char* stage = "main";
bool sawProcessKey = false;
constexpr UINT kRunStages = WM_APP + 1;

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

class TProbeDialog : public vcl::TForm {
 public:
  TProbeDialog() : vcl::TForm("TProbeDialog") {}

 protected:
  void LoadComponents() override {
    SetCaption("Probe dialog");
    SetBounds(120, 120, 300, 200);
    StoredVisible = false;
  }
};

class TProbeForm : public vcl::TForm {
 public:
  TProbeForm() : vcl::TForm("TProbeForm") {}

 protected:
  void LoadComponents() override {
    SetCaption("Probe");
    SetBounds(60, 60, 320, 240);
    StoredVisible = true;
  }

  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (msg == WM_KEYDOWN) {
      Say("form %s keydown 0x%02X", stage, static_cast<unsigned>(wParam));
      if (wParam == 'A' && stage[0] == 'm') PostMessageA(Handle(), kRunStages, 0, 0);
    }
    if (msg == kRunStages) {
      RunStages();
      result = 0;
      return true;
    }
    return false;
  }

 private:
  void RunStages() {
    stage = "process";
    Say("stage process");
    while (!sawProcessKey && !vcl::Application->Terminated()) {
      vcl::Application->ProcessMessages();
      Sleep(10);
    }

    stage = "modal";
    auto* dialog = new TProbeDialog();
    dialog->Construct();
    Say("stage modal");
    dialog->ShowModal();
    Say("modal done, main form %s", IsWindowEnabled(Handle()) ? "enabled" : "disabled");
    delete dialog;

    stage = "system";
    Say("stage system");
    vcl::ShowMessage("Probe message");
    Say("system done");
    Close();
  }
};

TProbeForm* ProbeForm = nullptr;

}  // namespace

int main() {
  vcl::TApplication app;
  app.Initialize();
  app.AddMessageFilter([](MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    const bool swallow = stage[0] == 's' && msg.wParam == VK_ESCAPE;
    Say("filter %s keydown 0x%02X %s%s", stage, static_cast<unsigned>(msg.wParam), ClassOf(msg.hwnd).c_str(),
        swallow ? " handled" : "");
    if (stage[0] == 'p' && msg.wParam == 'B') sawProcessKey = true;
    return swallow;
  });
  // A filter taken out again never runs.
  const int removed = app.AddMessageFilter([](MSG&) {
    Say("removed filter ran");
    return false;
  });
  app.RemoveMessageFilter(removed);

  app.CreateForm(ProbeForm);
  Say("stage main");
  app.Run();
  app.DestroyForms();
  Say("exit");
  return 0;
}
