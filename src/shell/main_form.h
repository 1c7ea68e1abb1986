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
#include "shell/form1_adapters.h"

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TOneInstance abfOneInstance1;
  vcl::TPanel Panel2;
  // The drag marker: visible while the window is dragged with a mouse
  // button; its position is where the grab began.
  vcl::TPanel Panel1;
  TShockwaveFlash ShockwaveFlash1;
  vcl::TButton Button1;
  vcl::TTimer Timer1;
  vcl::TTimer Timer2;
  vcl::TCoolTrayIcon CoolTrayIcon1;
  vcl::TPopupMenu PopupMenu1;
  vcl::TMenuItem Exit1;

  ~TForm1() override;
  void Button1Click();
  void Exit1Click();
  void Timer1Timer();
  void Timer2Timer();
  void ApplicationEvents1Activate();
  // The application-wide message filter; true when the message is handled.
  bool ApplicationEvents1Message(MSG& msg);
  // The movie's commands: the player's FSCommand event.
  void ShockwaveFlash1FSCommand(const std::wstring& command, const std::wstring& args);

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
  bool FormCloseQuery() override;
  void FormClose(vcl::TCloseAction& action) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void FitPlayerToMovie();

  Form1WindowOperations windowOperations_{*this};
  Form1Dialogs dialogs_{*this};
  Form1MachineOperations machineOperations_;
  Form1MovieVariables movieVariables_{*this};
  Form1CommandHost commandHost_{*this};
  int messageFilter_ = 0;
};

extern TForm1* Form1;
