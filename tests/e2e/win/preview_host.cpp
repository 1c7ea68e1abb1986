// Stands in for the Display control panel's little screen: a top-level window
// with a client area of the given size (152 x 112 unless told otherwise) that
// another program may put its windows into. Prints the window's handle in
// decimal, as Windows passes it after /p, then "closed" once the window is
// gone (WM_CLOSE destroys it).
//   preview_host [WIDTH HEIGHT]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 152;
  const int height = argc > 2 ? std::atoi(argv[2]) : 112;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = "PreviewHost";
  RegisterClassA(&wc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, style, FALSE);
  HWND hwnd = CreateWindowExA(0, "PreviewHost", "preview host", style, 40, 40, r.right - r.left, r.bottom - r.top,
                              nullptr, nullptr, instance, nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  std::printf("closed\n");
  std::fflush(stdout);
  return 0;
}
