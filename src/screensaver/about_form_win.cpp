#include "screensaver/about_form.h"

#include "framework/application.h"
#include "framework/errors.h"
#include "screensaver/saver_files.h"
#include "shell/file_helpers.h"
#include "shell/settings_record.h"

TForm2* Form2 = nullptr;

namespace {

// The runtime's own About picture (300 x 210, drawn at build time) and text.
constexpr const char* kStoredPicture = "ABOUT_PICTURE";
const std::vector<std::string> kStoredText = {
    "velmora movie runtime",
    "Plays one movie as a program",
    "or as a screen saver.",
};

class Form2Content : public AboutContent {
 public:
  explicit Form2Content(TForm2& form) : form_(form) {}
  void LoadPicture(const std::string& bmpPath) override { form_.Image321.LoadFromFile(bmpPath); }
  // One line of the box per line of the file (CR, LF or CR LF).
  void LoadText(const std::string& txtPath) override {
    form_.Memo1.SetLines(SplitSettingsLines(ReadFileToString(txtPath)));
  }

 private:
  TForm2& form_;
};

}  // namespace

void TForm2::LoadComponents() {
  SetCaption("About");
  Position = vcl::TPosition::poDesktopCenter;
  SetBorderStyle(vcl::TBorderStyle::bsDialog);
  StoredVisible = true;

  Panel1.SetBounds(8, 10, 300, 210);
  Panel1.SetColor(RGB(0, 0, 0));
  Image321.SetBounds(1, 1, 298, 208);
  // A missing picture resource would be a broken build; the box stays empty.
  try {
    Image321.LoadFromResource(kStoredPicture);
  } catch (const vcl::Exception&) {
  }
  Memo1.SetBounds(8, 232, 225, 49);
  Memo1.Border = false;
  Memo1.Color = GetSysColor(COLOR_BTNFACE);
  Memo1.SetLines(kStoredText);
  Button1.Caption = "Close";
  Button1.SetBounds(243, 259, 66, 25);
  Button1.OnClick = [this] { Button1Click(); };
}

void TForm2::AfterComponentsLoaded() { abfOneInstance1.Check(); }

void TForm2::HandleCreated() {
  SetClientSize(315, 290);
  Panel1.SetParentWindow(Handle());
  Image321.SetParentWindow(Panel1.Handle());
  Memo1.SetParentWindow(Handle());
  Button1.SetParentWindow(Handle());
  SendMessageA(Button1.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void TForm2::FormCreate() {
  RemoveApplicationTaskbarButton();
  WinSaverFiles files;
  Form2Content content(*this);
  LoadAboutResources(files, content);
}

void TForm2::Button1Click() { vcl::Application->Terminate(); }

bool TForm2::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The read-only text box asks its parent for its colours.
  if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == Memo1.Handle()) {
    SetBkColor(reinterpret_cast<HDC>(wParam), Memo1.Color);
    result = reinterpret_cast<LRESULT>(Memo1.BackgroundBrush());
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && reinterpret_cast<HWND>(lParam) == Button1.Handle() &&
      Button1.Handle()) {
    vcl::GuardHandler([&] { Button1.Click(); });
    result = 0;
    return true;
  }
  return false;
}
