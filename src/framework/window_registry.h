#pragma once
// One table from window handle to the object that handles the window's
// messages, for every window of ours: the application window, forms,
// controls and the tray icon's message window. An object enters the table in
// the window's first message (WM_NCCREATE, from the creation parameter that
// CreateObjectWindow passes), or right after creation for a window of a
// system class that we subclass (buttons). It leaves the table when its
// window is destroyed, or when the object goes first (its destructor calls
// ForgetWindow before DestroyWindow), so no message ever reaches an object
// that no longer exists.
//
// Never delete a window object from inside one of its own handlers: the
// handler's caller still uses the object after the handler returns.
#include <windows.h>

namespace vcl {

class TWindowObject {
 public:
  // The window's messages, after the table has found the object. The result
  // is the window procedure's.
  virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // Called once the handle is known, before any other message reaches
  // WindowProc (for WM_NCCREATE, before CreateWindowEx has returned).
  virtual void AttachWindow(HWND) {}

 protected:
  ~TWindowObject() = default;
};

// The window procedure of every window class we register.
LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// CreateWindowExA with `object` as the creation parameter: from WM_NCCREATE on
// the window's messages go to object->WindowProc. The class must use
// ObjectWindowProc.
HWND CreateObjectWindow(TWindowObject* object, DWORD exStyle, const char* className, const char* title,
                        DWORD style, int x, int y, int width, int height, HWND parent);

// For a window that exists already (a system class): enters it in the table
// and points its window procedure at ObjectWindowProc. Returns the class's
// own procedure, which the object's default handling calls.
WNDPROC SubclassWindow(HWND hwnd, TWindowObject* object);

// The object of one of our windows, or null.
TWindowObject* FindWindowObject(HWND hwnd);
// Takes the window out of the table; its messages go to DefWindowProc (or,
// for a subclassed window, to its class's own procedure) from then on.
void ForgetWindow(HWND hwnd);

}  // namespace vcl
