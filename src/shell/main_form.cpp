#include "shell/main_form.h"

#include <windows.h>

#include "shell/file_helpers.h"
#include "shell/globals.h"

TForm1* Form1 = nullptr;

void TForm1::LoadComponents() {
  SetCaption("Form1");
  SetBounds(0, 0, 565, 405);
  Position = vcl::TPosition::poDesktopCenter;
  BorderStyle = vcl::TBorderStyle::bsSizeable;
  Color = GetSysColor(COLOR_BTNFACE);
  StoredVisible = true;
}

void TForm1::AfterComponentsLoaded() { abfOneInstance1.Check(); }

void TForm1::FormCreate() {
  // The window shows the executable's main icon.
  Icon = vcl::Application->Icon();
  // Take the movie out of the executable and read its frame size; the
  // temporary copy is removed again once the movie has been handed over.
  ExtractMovie();
  DeleteFileA((GetTempFolder() + MovieFileName).c_str());
}
