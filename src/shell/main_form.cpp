#include "shell/main_form.h"

#include <windows.h>

#include <exception>

#include "framework/errors.h"
#include "framework/text.h"
#include "shell/fade.h"
#include "shell/file_helpers.h"
#include "shell/globals.h"
#include "shell/predefined_vars.h"

TForm1* Form1 = nullptr;

namespace {

// Making a control the active control ignores exactly the framework's
// "cannot focus" error; anything else goes on to the error box.
bool TryFocus(vcl::TWinControl& control) {
  try {
    control.SetFocus();
    return true;
  } catch (const vcl::EInvalidOperation&) {
    return false;
  }
}

SettingsState BoundSettings() {
  return SettingsState{.StartMaximized = StartMaximized,
                       .StartMinimized = StartMinimized,
                       .CustomSize = CustomSize,
                       .UseCustomPosition = UseCustomPosition,
                       .CustomTop = CustomTop,
                       .CustomLeft = CustomLeft,
                       .DragByLeftButton = DragByLeftButton,
                       .PlayerInputOff = PlayerInputOff,
                       .DragByRightButton = DragByRightButton,
                       .RightPressBlocked = RightPressBlocked,
                       .AlphaBlendOn = AlphaBlendOn,
                       .AlphaLevel = AlphaLevel,
                       .FadeInOn = FadeInOn,
                       .FadeInStep = FadeInStep,
                       .FadeOutOn = FadeOutOn,
                       .FadeOutStep = FadeOutStep,
                       .MovieAtNativeSize = MovieAtNativeSize,
                       .PopupStyle = PopupStyle};
}

}  // namespace

TForm1::TForm1() : vcl::TForm("TForm1") {}

void TForm1::LoadComponents() {
  TForm::SetCaption("Form1");
  SetBounds(0, 0, 565, 405);
  Position = vcl::TPosition::poDesktopCenter;
  TForm::SetBorderStyle(vcl::TBorderStyle::bsSizeable);
  Color = GetSysColor(COLOR_BTNFACE);
  StoredVisible = true;

  Panel2.SetBounds(0, 0, 555, 374);
  Panel2.SetColor(GetSysColor(COLOR_BTNFACE));
  ShockwaveFlash1.SetAlign(vcl::TAlign::alClient);
  Button1.Caption = "Button1";
  Button1.SetBounds(488, 8, 0, 0);
  Button1.OnClick = [this] { Button1Click(); };
  Timer1.SetInterval(1);
  Timer2.SetInterval(100);
  Exit1.Caption = "Exit";
  PopupMenu1.Items.push_back(&Exit1);
  CoolTrayIcon1.PopupMenu = &PopupMenu1;
}

void TForm1::AfterComponentsLoaded() { abfOneInstance1.Check(); }

void TForm1::HandleCreated() {
  Panel2.SetParentWindow(Handle());
  ShockwaveFlash1.SetParentWindow(Panel2.Handle());
  Button1.SetParentWindow(Handle());
}

void TForm1::CreateParams(vcl::TCreateParams& params) {
  TForm::CreateParams(params);
  // A record that cannot be read must not keep the window from existing (it
  // would leave a program running with nothing on screen): the creation
  // handler reports the failure, and the popup style keeps its value.
  try {
    if (std::optional<bool> popup = PopupStyleFromLines(LoadSettingsLines())) PopupStyle = *popup;
  } catch (const vcl::Exception&) {
  }
  if (PopupStyle) {
    params.style |= WS_POPUP;
    params.style &= ~static_cast<DWORD>(WS_DLGFRAME);
  }
}

void TForm1::FormCreate() {
  // 1-2: the executable's icon; buffered drawing while the window builds up.
  Icon = vcl::Application->Icon();
  if (HandleAllocated()) {
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
  }
  ShockwaveFlash1.DoubleBuffered = true;
  DoubleBuffered = true;

  // 3-5: the movie to a unique temporary file, and its frame size.
  ExtractMovie();

  // 6: resets.
  FadeInDone = false;
  CloseByEscOrCommand = false;
  SettingsState settings = BoundSettings();
  ResetSettingsState(settings);

  // 7: the settings walk, each line in full before the next.
  WalkSettings(LoadSettingsLines(), settings, *this, MovieWidth, MovieHeight);

  // 8: load the movie. A failure here is reported after step 9 has run.
  const std::string moviePath = GetTempFolder() + MovieFileName;
  std::exception_ptr loadError;
  try {
    ShockwaveFlash1.SetMovie(vcl::Widen(moviePath));
    Sleep(100);
    MovieFileHandle = CreateFileA(moviePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  } catch (...) {
    loadError = std::current_exception();
  }

  // 9: always.
  SetPredefinedVariables(ShockwaveFlash1);
  if (MovieFileHandle != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(MovieFileHandle));
  MovieFileHandle = INVALID_HANDLE_VALUE;
  DeleteFileA(moviePath.c_str());

  if (loadError) std::rethrow_exception(loadError);
}

void TForm1::FormShow() {
  if (PlayerInputOff) ShockwaveFlash1.SetEnabled(false);
  ShockwaveFlash1.DoubleBuffered = false;
  DoubleBuffered = false;
  POINT pt{};
  GetCursorPos(&pt);
  ShowCursorX = pt.x;
  ShowCursorY = pt.y;
}

void TForm1::FormActivate() {
  if (StartMaximized) {
    SetWindowState(vcl::TWindowState::wsMaximized);
    StartMaximized = false;
  }
  if (UseCustomPosition) {
    TForm::SetTop(CustomTop);
    TForm::SetLeft(CustomLeft);
  }
  if (StartMinimized) TForm::SetLeft(Left() - 3000);
  // A "/c" among the arguments would hide this window for the About dialog,
  // but in the modes that create this window there is no About dialog: the
  // step is left out rather than leave a hidden window running.

  if (TryFocus(Button1)) Button1.Click();

  FadeSteps fade = FadeIn(AlphaBlendOn, FadeInOn, AlphaLevel, FadeInStep, FadeInDone);
  int32_t value = 0;
  while (fade.Next(value)) {
    vcl::Application->ProcessMessages();
    SetAlphaBlendValue(OpacityByte(value));
    FadeInDone = true;
  }
  if (AlphaBlendOn) {
    SetAlphaBlendValue(OpacityByte(AlphaLevel));
    vcl::TForm::SetAlphaBlend(true);
  }
}

void TForm1::FitPlayerToMovie() {
  ShockwaveFlash1.SetAlign(vcl::TAlign::alNone);
  ShockwaveFlash1.SetWidth(MovieWidth);
  ShockwaveFlash1.SetHeight(MovieHeight);
  ShockwaveFlash1.SetTop((ClientHeight() - MovieHeight) / 2);
  ShockwaveFlash1.SetLeft((ClientWidth() - MovieWidth) / 2);
}

void TForm1::FormPaint() {
  if (MovieAtNativeSize) FitPlayerToMovie();
  TryFocus(ShockwaveFlash1);
}

void TForm1::FormResize() {
  if (PathExists(GetTempFolder() + MovieFileName) && MovieAtNativeSize) FitPlayerToMovie();
  TryFocus(Button1);
  Button1.Click();
}

void TForm1::Button1Click() {
  Panel2.SetClientHeight(ClientHeight());
  Panel2.SetClientWidth(ClientWidth());
  ShockwaveFlash1.SetClientHeight(Panel2.ClientHeight());
  ShockwaveFlash1.SetClientWidth(Panel2.ClientWidth());
  Repaint();
}

bool TForm1::HandleMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    // The window never erases its own background.
    result = 0;
    return true;
  }
  return false;
}

// --- settings effects ------------------------------------------------------

void TForm1::SwitchToSixteenBitsIfThirtyTwo() {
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

void TForm1::SetTransparentColorOn() { TForm::SetTransparentColor(true); }

void TForm1::SetPlayerWMode(const std::string& mode) { ShockwaveFlash1.SetWMode(vcl::Widen(mode)); }

void TForm1::SetBorderStyle(FrameStyle style) {
  using BS = vcl::TBorderStyle;
  static constexpr BS kStyles[] = {BS::bsSingle, BS::bsSizeable, BS::bsDialog,
                                   BS::bsToolWindow, BS::bsSizeToolWin, BS::bsNone};
  TForm::SetBorderStyle(kStyles[static_cast<int>(style)]);
}

void TForm1::SetCaption(const std::string& text) { TForm::SetCaption(text); }

void TForm1::SetExitCaption(const std::string& text) { Exit1.Caption = text; }

void TForm1::SetApplicationTitle(const std::string& text) { vcl::Application->SetTitle(text); }

void TForm1::SetStayOnTop() { TForm::SetFormStyle(vcl::TFormStyle::fsStayOnTop); }

void TForm1::SetClientWidth(int32_t width) { TForm::SetClientWidth(width); }

void TForm1::SetClientHeight(int32_t height) { TForm::SetClientHeight(height); }

void TForm1::SetLeft(int32_t left) { TForm::SetLeft(left); }

void TForm1::EnableTimer2() { Timer2.SetEnabled(true); }

void TForm1::SetHeight(int32_t height) { TForm::SetHeight(height); }

void TForm1::SetWidth(int32_t width) { TForm::SetWidth(width); }

void TForm1::SetPositionScreenCenter() { Position = vcl::TPosition::poScreenCenter; }

void TForm1::SetPlayerQuality(const std::string& quality) { ShockwaveFlash1.SetQuality2(vcl::Widen(quality)); }

void TForm1::SetPlayerMenu(bool on) { ShockwaveFlash1.SetMenu(on); }

void TForm1::SetAlphaBlend(bool on, int32_t value) {
  TForm::SetAlphaBlend(on);
  SetAlphaBlendValue(OpacityByte(value));
}

void TForm1::SetPlayerBase(const std::string& base) { ShockwaveFlash1.SetBase(vcl::Widen(base)); }

void TForm1::SetPlayerScaleMode(int32_t mode) { ShockwaveFlash1.SetScaleMode(mode); }

void TForm1::SetPanelColor(uint32_t color) { Panel2.SetColor(color); }

void TForm1::SetPlayerBGColor(const std::string& color) { ShockwaveFlash1.SetBGColor(vcl::Widen(color)); }

void TForm1::SetTransparentColorValue(uint32_t color) { TForm::SetTransparentColorValue(color); }

void TForm1::SetTrayIcon(bool visibleAndEnabled) {
  if (visibleAndEnabled) CoolTrayIcon1.SetIcon(Icon ? Icon : vcl::Application->Icon());
  CoolTrayIcon1.SetHint(vcl::Application->Title());
  CoolTrayIcon1.SetIconVisible(visibleAndEnabled);
  CoolTrayIcon1.Enabled = visibleAndEnabled;
}

void TForm1::RemoveTaskbarButton() {
  HWND app = vcl::Application->Handle();
  ShowWindow(app, SW_HIDE);
  SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  ShowWindow(app, SW_SHOW);
}

void TForm1::SetPlayerLoop(bool on) { ShockwaveFlash1.SetLoop(on); }
