#pragma once
// The screen saver's preview window, main window in PreviewMode. Stored
// hidden: the message loop shows it.
#include "framework/forms.h"
#include "framework/one_instance.h"

class TForm3 : public vcl::TForm {
 public:
  TForm3() : vcl::TForm("TForm3") {}

  vcl::TOneInstance abfOneInstance1;

 protected:
  void LoadComponents() override;
  void AfterComponentsLoaded() override;
};

extern TForm3* Form3;
