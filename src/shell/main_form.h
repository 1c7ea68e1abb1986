#pragma once
// The movie window, main window in PlayerMode and ScreenSaverMode: takes the
// movie out of the executable, applies the settings record, loads the movie,
// hands it its predefined variables and keeps it fitted.
#include "framework/controls.h"
#include "framework/forms.h"
#include "framework/one_instance.h"
#include "framework/tray_icon.h"
#include "player/flash_control.h"
#include "shell/settings_record.h"

class TForm1 : public vcl::TForm, public SettingsTarget {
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

  // SettingsTarget: what the settings walk does to the window, player and tray.
  void SwitchToSixteenBitsIfThirtyTwo() override;
  void SetTransparentColorOn() override;
  void SetPlayerWMode(const std::string& mode) override;
  void SetBorderStyle(FrameStyle style) override;
  void SetCaption(const std::string& text) override;
  void SetExitCaption(const std::string& text) override;
  void SetApplicationTitle(const std::string& text) override;
  void SetStayOnTop() override;
  void SetClientWidth(int32_t width) override;
  void SetClientHeight(int32_t height) override;
  void SetLeft(int32_t left) override;
  void EnableTimer2() override;
  void SetHeight(int32_t height) override;
  void SetWidth(int32_t width) override;
  void SetPositionScreenCenter() override;
  void SetPlayerQuality(const std::string& quality) override;
  void SetPlayerMenu(bool on) override;
  void SetAlphaBlend(bool on, int32_t value) override;
  void SetPlayerBase(const std::string& base) override;
  void SetPlayerScaleMode(int32_t mode) override;
  void SetPanelColor(uint32_t color) override;
  void SetPlayerBGColor(const std::string& color) override;
  void SetTransparentColorValue(uint32_t color) override;
  void SetTrayIcon(bool visibleAndEnabled) override;
  void RemoveTaskbarButton() override;
  void SetPlayerLoop(bool on) override;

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
