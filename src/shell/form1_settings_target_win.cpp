#include <windows.h>

#include "framework/text.h"
#include "shell/fade.h"
#include "shell/form1_adapters.h"
#include "shell/main_form.h"

void Form1SettingsTarget::SwitchToSixteenBitsIfThirtyTwo() {
  HDC dc = GetDC(GetActiveWindow());  // not released
  if (GetDeviceCaps(dc, BITSPIXEL) != 32) return;
  DEVMODEA mode;
  ZeroMemory(&mode, sizeof mode);
  mode.dmSize = 156;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = 16;
  mode.dmPelsWidth = GetSystemMetrics(SM_CXSCREEN);
  mode.dmPelsHeight = GetSystemMetrics(SM_CYSCREEN);
  ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
}

void Form1SettingsTarget::SetTransparentColorOn() { form_.SetTransparentColor(true); }

void Form1SettingsTarget::SetPlayerWMode(const std::string& mode) { form_.ShockwaveFlash1.SetWMode(vcl::Widen(mode)); }

void Form1SettingsTarget::SetBorderStyle(FrameStyle style) {
  using BS = vcl::TBorderStyle;
  static constexpr BS kStyles[] = {BS::bsSingle, BS::bsSizeable, BS::bsDialog,
                                   BS::bsToolWindow, BS::bsSizeToolWin, BS::bsNone};
  form_.SetBorderStyle(kStyles[static_cast<int>(style)]);
}

void Form1SettingsTarget::SetCaption(const std::string& text) { form_.SetCaption(text); }

void Form1SettingsTarget::SetExitCaption(const std::string& text) { form_.Exit1.Caption = text; }

void Form1SettingsTarget::SetApplicationTitle(const std::string& text) { vcl::Application->SetTitle(text); }

void Form1SettingsTarget::SetStayOnTop() { form_.SetFormStyle(vcl::TFormStyle::fsStayOnTop); }

void Form1SettingsTarget::SetClientWidth(int32_t width) { form_.SetClientWidth(width); }

void Form1SettingsTarget::SetClientHeight(int32_t height) { form_.SetClientHeight(height); }

void Form1SettingsTarget::SetLeft(int32_t left) { form_.SetLeft(left); }

void Form1SettingsTarget::EnableTimer2() { form_.Timer2.SetEnabled(true); }

void Form1SettingsTarget::SetHeight(int32_t height) { form_.SetHeight(height); }

void Form1SettingsTarget::SetWidth(int32_t width) { form_.SetWidth(width); }

void Form1SettingsTarget::SetPositionScreenCenter() { form_.Position = vcl::TPosition::poScreenCenter; }

void Form1SettingsTarget::SetPlayerQuality(const std::string& quality) {
  form_.ShockwaveFlash1.SetQuality2(vcl::Widen(quality));
}

void Form1SettingsTarget::SetPlayerMenu(bool on) { form_.ShockwaveFlash1.SetMenu(on); }

void Form1SettingsTarget::SetAlphaBlend(bool on, int32_t value) {
  form_.SetAlphaBlend(on);
  form_.SetAlphaBlendValue(OpacityByte(value));
}

void Form1SettingsTarget::SetPlayerBase(const std::string& base) { form_.ShockwaveFlash1.SetBase(vcl::Widen(base)); }

void Form1SettingsTarget::SetPlayerScaleMode(int32_t mode) { form_.ShockwaveFlash1.SetScaleMode(mode); }

void Form1SettingsTarget::SetPanelColor(uint32_t color) { form_.Panel2.SetColor(color); }

void Form1SettingsTarget::SetPlayerBGColor(const std::string& color) {
  form_.ShockwaveFlash1.SetBGColor(vcl::Widen(color));
}

void Form1SettingsTarget::SetTransparentColorValue(uint32_t color) { form_.SetTransparentColorValue(color); }

void Form1SettingsTarget::SetTrayIcon(bool visibleAndEnabled) {
  if (visibleAndEnabled) form_.CoolTrayIcon1.SetIcon(form_.Icon ? form_.Icon : vcl::Application->Icon());
  form_.CoolTrayIcon1.SetHint(vcl::Application->Title());
  form_.CoolTrayIcon1.SetIconVisible(visibleAndEnabled);
  form_.CoolTrayIcon1.Enabled = visibleAndEnabled;
}

void Form1SettingsTarget::RemoveTaskbarButton() {
  HWND app = vcl::Application->Handle();
  ShowWindow(app, SW_HIDE);
  SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  ShowWindow(app, SW_SHOW);
}

void Form1SettingsTarget::SetPlayerLoop(bool on) { form_.ShockwaveFlash1.SetLoop(on); }
