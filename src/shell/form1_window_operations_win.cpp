#include <windows.h>

#include "framework/errors.h"
#include "shell/file_helpers.h"
#include "shell/form1_adapters.h"
#include "shell/globals.h"
#include "shell/main_form.h"

void Form1WindowOperations::Minimize() { vcl::Application->Minimize(); }

void Form1WindowOperations::Maximize() { form_.SetWindowState(vcl::TWindowState::wsMaximized); }

void Form1WindowOperations::Restore() {
  form_.SetWindowState(vcl::TWindowState::wsNormal);
  if (IsIconic(vcl::Application->Handle())) vcl::Application->Restore();
}

int32_t Form1WindowOperations::Left() { return form_.Left(); }

int32_t Form1WindowOperations::Top() { return form_.Top(); }

void Form1WindowOperations::SetLeft(int32_t left) { form_.SetLeft(left); }

void Form1WindowOperations::SetTop(int32_t top) { form_.SetTop(top); }

void Form1WindowOperations::SetWidth(int32_t width) { form_.SetWidth(width); }

void Form1WindowOperations::SetHeight(int32_t height) { form_.SetHeight(height); }

void Form1WindowOperations::Pause(int32_t milliseconds) { Sleep(milliseconds > 0 ? milliseconds : 0); }

namespace {

// A Windows bitmap file as 32-bit pixels. A file that cannot be opened gives
// "Cannot open file %s", one that holds no bitmap "Bitmap image is not valid".
bridge::MaskPicture LoadBitmapFile(const std::string& path) {
  // Checked first, so a malformed or hostile file never reaches the loader.
  if (!bridge::ValidBitmapFile(ReadFileToString(path))) throw vcl::EInvalidGraphic("Bitmap image is not valid");
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) throw vcl::EInvalidGraphic("Bitmap image is not valid");
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  bridge::MaskPicture picture;
  picture.width = info.bmWidth;
  picture.height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = picture.width;
  bi.bmiHeader.biHeight = -picture.height;  // rows top to bottom
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  const int rows = picture.Empty() ? 0 : GetDIBits(dc, bitmap, 0, picture.height, picture.pixels.data(), &bi,
                                                   DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(bitmap);
  if (rows != picture.height || picture.Empty()) throw vcl::EInvalidGraphic("Bitmap image is not valid");
  for (uint32_t& p : picture.pixels) p &= 0xFFFFFF;
  return picture;
}

}  // namespace

void Form1WindowOperations::ApplyShape() {
  if (!form_.HandleAllocated()) return;
  HWND hwnd = form_.Handle();
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  if (!shaperEnabled_) {
    // The whole window again, with its caption and border.
    SetWindowRgn(hwnd, nullptr, TRUE);
    SetWindowLongA(hwnd, GWL_STYLE, style | WS_CAPTION);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return;
  }
  SetWindowLongA(hwnd, GWL_STYLE, style & ~WS_CAPTION);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The mask's pixel (0, 0) at the window's top-left corner.
  const std::vector<bridge::MaskRect> rects = bridge::MaskRegion(shaperMask_);
  std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
  rgn->rdh.dwSize = sizeof(RGNDATAHEADER);
  rgn->rdh.iType = RDH_RECTANGLES;
  rgn->rdh.nCount = static_cast<DWORD>(rects.size());
  rgn->rdh.rcBound = {0, 0, shaperMask_.width, shaperMask_.height};
  auto* out = reinterpret_cast<RECT*>(rgn->Buffer);
  for (size_t i = 0; i < rects.size(); ++i) out[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
  HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rgn);
  if (!region) region = CreateRectRgn(0, 0, 0, 0);
  SetWindowRgn(hwnd, region, TRUE);  // the window owns the region from here
}

void Form1WindowOperations::MaskOn(const std::string& bitmapPath) {
  const bridge::MaskPicture loaded = LoadBitmapFile(bitmapPath);
  image2_ = loaded;
  shaperMask_ = image2_;
  shaperEnabled_ = true;
  ApplyShape();
}

void Form1WindowOperations::MaskOff() {
  shaperEnabled_ = false;
  ApplyShape();
}

void Form1WindowOperations::MaskAdd(int32_t left, int32_t top, const std::string& bitmapPath) {
  const bridge::MaskPicture loaded = LoadBitmapFile(bitmapPath);
  if (image2_.Empty()) image2_ = bridge::BlankMask();
  bridge::CopyMaskSquare(loaded, image2_, left, top);
  shaperMask_ = image2_;
  if (shaperEnabled_) ApplyShape();
}

void Form1WindowOperations::CloseByCommand() {
  CloseByEscOrCommand = true;
  ExitByCommand = true;
  form_.Close();
}

void Form1WindowOperations::SetMouseMoveExits() { MouseMoveExits = true; }

void Form1WindowOperations::SetKeyPressExits() { KeyPressExits = true; }
