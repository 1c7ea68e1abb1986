#pragma once
// A picture control: a child window that shows one bitmap stretched to its
// whole client area (class TImage32, so tools can find it by name).
#include <windows.h>

#include <string>

#include "framework/controls.h"

namespace vcl {

class TImage32 : public TWinControl {
 public:
  TImage32() : TWinControl("TImage32") {}
  ~TImage32() override;

  // Replaces the picture with a Windows bitmap file; raises
  // EInvalidGraphic ("Bitmap image is not valid") when the file holds none,
  // keeping the picture it had.
  void LoadFromFile(const std::string& path);
  // Replaces the picture with a BITMAP resource of the executable; raises
  // EResNotFound when there is none.
  void LoadFromResource(const char* name);
  HBITMAP Bitmap() const { return bitmap_; }

 protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void SetBitmap(HBITMAP bitmap);
  HBITMAP bitmap_ = nullptr;
};

}  // namespace vcl
