/*
 * TImage32 owns at most one GDI bitmap. Both loaders hand a new bitmap to SetBitmap, which frees
 * the old one, and the paint handler stretches it over the client area or fills it with the
 * button-face colour when there is none.
 */
#include "framework/image.h"

#include "framework/errors.h"

namespace vcl {

TImage32::~TImage32() {
  if (bitmap_) DeleteObject(bitmap_);
}

// Invalidates without erasing, since the paint covers every pixel.
void TImage32::SetBitmap(HBITMAP bitmap) {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TImage32::LoadFromFile(const std::string& path) {
  auto* bitmap = static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  // Raising before SetBitmap keeps the old picture when loading fails.
  if (!bitmap) throw EInvalidGraphic("Bitmap image is not valid");
  SetBitmap(bitmap);
}

void TImage32::LoadFromResource(const char* name) {
  auto* bitmap = static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) throw EResNotFound(name);
  SetBitmap(bitmap);
}

bool TImage32::HandleMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    result = 1;  // the paint covers the whole client area
    return true;
  }
  if (msg != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  RECT client;
  GetClientRect(handle_, &client);
  if (bitmap_) {
    BITMAP info{};
    GetObjectA(bitmap_, sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
  EndPaint(handle_, &ps);
  result = 0;
  return true;
}

}  // namespace vcl
