#pragma once
// The screen saver's preview window, main window in PreviewMode. Stored
// hidden: the message loop shows it. The window itself shrinks to nothing;
// its player moves into the window whose handle follows /P and plays there
// until that window goes, which ends the program.
#include "framework/forms.h"
#include "framework/one_instance.h"
#include "framework/window_hook.h"
#include "player/flash_control.h"

class TForm3 : public vcl::TForm {
 public:
  TForm3() : vcl::TForm("TForm3") {}

  TShockwaveFlash ShockwaveFlash1;
  // Declared after the player: it lets go of the player's window first.
  vcl::TWindowHook JvWindowHook1;
  vcl::TOneInstance abfOneInstance1;

  void JvWindowHook1BeforeMessage(vcl::THookMessage& msg, bool& handled);

 protected:
  void LoadComponents() override;
  void AfterComponentsLoaded() override;
  void HandleCreated() override;
  void FormCreate() override;
  void FormActivate() override;
};

extern TForm3* Form3;
