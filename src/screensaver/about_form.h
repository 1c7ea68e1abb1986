#pragma once
// The screen saver's About dialog, main window in AboutMode.
#include "framework/forms.h"
#include "framework/one_instance.h"

class TForm2 : public vcl::TForm {
 public:
  TForm2() : vcl::TForm("TForm2") {}

  vcl::TOneInstance abfOneInstance1;

 protected:
  void LoadComponents() override;
  void AfterComponentsLoaded() override;
};

extern TForm2* Form2;
