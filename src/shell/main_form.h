#pragma once
// The movie window, main window in PlayerMode and ScreenSaverMode.
#include "framework/forms.h"
#include "framework/one_instance.h"

class TForm1 : public vcl::TForm {
 public:
  TForm1() : vcl::TForm("TForm1") {}

  vcl::TOneInstance abfOneInstance1;

 protected:
  void LoadComponents() override;
  void AfterComponentsLoaded() override;
  void FormCreate() override;
};

extern TForm1* Form1;
