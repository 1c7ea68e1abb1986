#include "screensaver/preview_form.h"

TForm3* Form3 = nullptr;

void TForm3::LoadComponents() {
  SetCaption("Form3");
  SetBounds(0, 0, 152, 112);
  Position = vcl::TPosition::poDesigned;
  SetBorderStyle(vcl::TBorderStyle::bsNone);
  StoredVisible = false;
}

void TForm3::AfterComponentsLoaded() { abfOneInstance1.Check(); }
