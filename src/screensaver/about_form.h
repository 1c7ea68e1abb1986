#pragma once
// The screen saver's About dialog, main window in AboutMode: a picture, three
// lines of text and a Close button. A packed program may bring its own
// picture (ABOUT_BMP) and text (ABOUT_TXT); otherwise the runtime's own show.
#include "framework/controls.h"
#include "framework/forms.h"
#include "framework/image.h"
#include "framework/memo.h"
#include "framework/one_instance.h"

class TForm2 : public vcl::TForm {
 public:
  TForm2() : vcl::TForm("TForm2") {}

  vcl::TPanel Panel1;
  vcl::TImage32 Image321;
  vcl::TMemo Memo1;
  vcl::TButton Button1;
  vcl::TOneInstance abfOneInstance1;

  void Button1Click();

 protected:
  void LoadComponents() override;
  void AfterComponentsLoaded() override;
  void HandleCreated() override;
  void FormCreate() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

extern TForm2* Form2;
