#include "shell/main_form.h"

#include <windows.h>

#include <exception>

#include "framework/errors.h"
#include "framework/text.h"
#include "shell/fade.h"
#include "shell/file_helpers.h"
#include "shell/form1_adapters.h"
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

}  // namespace

TForm1::TForm1() : vcl::TForm("TForm1") {}

void TForm1::LoadComponents() {
  SetCaption("Form1");
  SetBounds(0, 0, 565, 405);
  Position = vcl::TPosition::poDesktopCenter;
  SetBorderStyle(vcl::TBorderStyle::bsSizeable);
  Color = GetSysColor(COLOR_BTNFACE);
  StoredVisible = true;

  Panel2.SetBounds(0, 0, 555, 374);
  Panel2.SetColor(GetSysColor(COLOR_BTNFACE));
  ShockwaveFlash1.SetAlign(vcl::TAlign::alClient);
  Button1.Caption = "Button1";
  Button1.SetBounds(488, 8, 0, 0);
  Button1.OnClick = [this] { Button1Click(); };
  ShockwaveFlash1.OnFSCommand = [this](const std::wstring& command, const std::wstring& args) {
    ShockwaveFlash1FSCommand(command, args);
  };
  Timer1.SetInterval(1);
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timer1.SetEnabled(true);
  Timer2.SetInterval(100);
  Timer2.OnTimer = [this] { Timer2Timer(); };
  Panel1.SetBounds(0, 0, 248, 105);
  Panel1.SetColor(GetSysColor(COLOR_DESKTOP));
  Panel1.SetVisible(false);
  Exit1.Caption = "Exit";
  Exit1.OnClick = [this] { Exit1Click(); };
  messageFilter_ = vcl::Application->AddMessageFilter([this](MSG& msg) { return ApplicationEvents1Message(msg); });
  PopupMenu1.Items.push_back(&Exit1);
  CoolTrayIcon1.PopupMenu = &PopupMenu1;
}

void TForm1::AfterComponentsLoaded() { abfOneInstance1.Check(); }

void TForm1::HandleCreated() {
  Panel2.SetParentWindow(Handle());
  ShockwaveFlash1.SetParentWindow(Panel2.Handle());
  Panel1.SetParentWindow(Panel2.Handle());
  Button1.SetParentWindow(Handle());
}

void TForm1::CreateParams(vcl::TCreateParams& params) {
  TForm::CreateParams(params);
  // A record that cannot be read must not keep the window from existing (it
  // would leave a program running with nothing on screen): the creation
  // handler reports the failure, and the popup style keeps its value.
  try {
    if (std::optional<bool> popup = PopupStyleFromLines(LoadSettingsLines())) Settings.PopupStyle = *popup;
  } catch (const vcl::Exception&) {
  }
  if (Settings.PopupStyle) {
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
  MovieFileName = UniqueMovieFileName();
  const MovieFrameSize frame = ExtractMovie(MovieFileName);
  MovieWidth = frame.width;
  MovieHeight = frame.height;

  // 6: resets.
  FadeInDone = false;
  CloseByEscOrCommand = false;
  ResetSettingsState(Settings);

  // 7: the settings walk, each line in full before the next.
  Form1SettingsTarget target(*this);
  WalkSettings(LoadSettingsLines(), Settings, target, MovieWidth, MovieHeight);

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
  if (MovieFileHandle != NoFileHandle) CloseHandle(static_cast<HANDLE>(MovieFileHandle));
  MovieFileHandle = NoFileHandle;
  DeleteFileA(moviePath.c_str());

  if (loadError) std::rethrow_exception(loadError);
}

void TForm1::FormShow() {
  if (Settings.PlayerInputOff) ShockwaveFlash1.SetEnabled(false);
  ShockwaveFlash1.DoubleBuffered = false;
  DoubleBuffered = false;
  POINT pt{};
  GetCursorPos(&pt);
  ShowCursorX = pt.x;
  ShowCursorY = pt.y;
}

void TForm1::FormActivate() {
  if (Settings.StartMaximized) {
    SetWindowState(vcl::TWindowState::wsMaximized);
    Settings.StartMaximized = false;
  }
  if (Settings.UseCustomPosition) {
    SetTop(Settings.CustomTop);
    SetLeft(Settings.CustomLeft);
  }
  if (Settings.StartMinimized) SetLeft(Left() - 3000);
  // A "/c" among the arguments would hide this window for the About dialog,
  // but in the modes that create this window there is no About dialog: the
  // step is left out rather than leave a hidden window running.

  if (TryFocus(Button1)) Button1.Click();

  FadeSteps fade = FadeIn(Settings.AlphaBlendOn, Settings.FadeInOn, Settings.AlphaLevel, Settings.FadeInStep, FadeInDone);
  int32_t value = 0;
  while (fade.Next(value)) {
    vcl::Application->ProcessMessages();
    SetAlphaBlendValue(OpacityByte(value));
    FadeInDone = true;
  }
  if (Settings.AlphaBlendOn) {
    SetAlphaBlendValue(OpacityByte(Settings.AlphaLevel));
    SetAlphaBlend(true);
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
  if (Settings.MovieAtNativeSize) FitPlayerToMovie();
  TryFocus(ShockwaveFlash1);
}

void TForm1::FormResize() {
  if (PathExists(GetTempFolder() + MovieFileName) && Settings.MovieAtNativeSize) FitPlayerToMovie();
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
