#pragma once
// The movie window, main window in PlayerMode and ScreenSaverMode: takes the
// movie out of the executable, applies the settings record, loads the movie,
// hands it its predefined variables and keeps it fitted. What the settings
// walk and the movie's commands do to it goes through the adapters of
// shell/form1_adapters.h.
#include "framework/controls.h"
#include "framework/forms.h"
#include "framework/one_instance.h"
#include "framework/tray_icon.h"
#include "player/flash_control.h"

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TOneInstance abfOneInstance1;
  vcl::TPanel Panel2;
  TShockwaveFlash ShockwaveFlash1;
  vcl::TButton Button1;
  vcl::TTimer Timer1;
  vcl::TTimer Timer2;
  vcl::TCoolTrayIcon CoolTrayIcon1;
  vcl::TPopupMenu PopupMenu1;
  vcl::TMenuItem Exit1;

  void Button1Click();

 protected:
  void LoadComponents() override;
  void AfterComponentsLoaded() override;
  void HandleCreated() override;
  void CreateParams(vcl::TCreateParams& params) override;
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormPaint() override;
  void FormResize() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void FitPlayerToMovie();
};

extern TForm1* Form1;
