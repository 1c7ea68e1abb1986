#include "screensaver/about_form.h"

TForm2* Form2 = nullptr;

void TForm2::LoadComponents() {
  SetCaption("Form2");
  SetBounds(0, 0, 400, 300);
  Position = vcl::TPosition::poScreenCenter;
  SetBorderStyle(vcl::TBorderStyle::bsDialog);
  StoredVisible = true;
}

void TForm2::AfterComponentsLoaded() { abfOneInstance1.Check(); }
