#include "screensaver/preview_form.h"

#include <windows.h>

#include "core/command_line.h"
#include "framework/text.h"
#include "screensaver/saver_files.h"
#include "shell/predefined_vars.h"

TForm3* Form3 = nullptr;

void TForm3::LoadComponents() {
  SetCaption("Form3");
  SetBounds(0, 0, 152, 112);
  Position = vcl::TPosition::poDesigned;
  SetBorderStyle(vcl::TBorderStyle::bsNone);
  StoredVisible = false;
  ShockwaveFlash1.SetBounds(0, 0, 152, 112);
  JvWindowHook1.BeforeMessage = [this](vcl::THookMessage& msg, bool& handled) {
    JvWindowHook1BeforeMessage(msg, handled);
  };
}

void TForm3::AfterComponentsLoaded() { abfOneInstance1.Check(); }

void TForm3::HandleCreated() {
  ShockwaveFlash1.SetParentWindow(Handle());
  JvWindowHook1.SetControl(ShockwaveFlash1.Handle());
}

void TForm3::FormCreate() {
  RemoveApplicationTaskbarButton();
  SetWidth(0);
  SetHeight(0);
  SetTop(0);
  SetLeft(0);
}

void TForm3::FormActivate() {
  const HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(
      PreviewParentHandle(CommandLineArguments(GetCommandLineA()))));
  SetParent(ShockwaveFlash1.Handle(), parent);
  RECT client{};
  GetClientRect(parent, &client);
  if (auto bounds = PreviewPlayerBounds(IsWindows98(), client.left, client.top, client.right, client.bottom)) {
    ShockwaveFlash1.SetTop(bounds->top);
    ShockwaveFlash1.SetLeft(bounds->left);
    ShockwaveFlash1.SetWidth(bounds->width);
    ShockwaveFlash1.SetHeight(bounds->height);
  }
  WinSaverFiles files;
  LoadPreviewMovie(files, [this](const std::string& path) { ShockwaveFlash1.SetMovie(vcl::Widen(path)); });
}

void TForm3::JvWindowHook1BeforeMessage(vcl::THookMessage& msg, bool&) {
  // The player's window goes with the window it was put into: the preview
  // is over.
  if (msg.Msg == WM_DESTROY) Form3->Close();
}
