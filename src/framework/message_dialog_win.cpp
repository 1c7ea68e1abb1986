/*
 * MessageDlg measures the text, sizes and centres a popup, and fills it with an icon, a label and
 * one button per answer, each button's control ID being its TModalResult value. A DialogState on
 * MessageDlg's stack reaches DialogProc through the creation parameter and GWLP_USERDATA;
 * DialogProc turns commands into an answer and sets done. The modal loop runs until done, then the
 * box is destroyed, the earlier focus is restored and the answer returned.
 */
#include "framework/message_dialog.h"

#include <windows.h>

#include <algorithm>

#include "framework/application.h"

namespace vcl {

namespace {

constexpr char kClassName[] = "TMessageForm";
// Layout sizes in pixels.
constexpr int kMargin = 12, kGap = 8, kIconSize = 32, kButtonWidth = 75, kButtonHeight = 25;

const char* Caption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtInformation:
      return "Information";
    case TMsgDlgType::mtConfirmation:
      return "Confirm";
  }
  return "";
}

LPCSTR IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return IDI_WARNING;
    case TMsgDlgType::mtError:
      return IDI_ERROR;
    case TMsgDlgType::mtInformation:
      return IDI_INFORMATION;
    case TMsgDlgType::mtConfirmation:
      return IDI_QUESTION;
  }
  return IDI_APPLICATION;
}

// An ampersand makes the next letter an Alt shortcut; OK and Cancel have none, since Return and
// Escape reach them.
const char* ButtonCaption(TModalResult r) {
  switch (r) {
    case mrOk:
      return "OK";
    case mrCancel:
      return "Cancel";
    case mrAbort:
      return "&Abort";
    case mrRetry:
      return "&Retry";
    case mrIgnore:
      return "&Ignore";
    case mrYes:
      return "&Yes";
    case mrNo:
      return "&No";
    case mrNone:
      break;
  }
  return "";
}

// Shared between MessageDlg and DialogProc; done ends the modal loop and result stays mrNone
// unless a button answered.
struct DialogState {
  std::vector<TModalResult> buttons;
  TModalResult defaultButton = mrNone;
  TModalResult result = mrNone;
  bool done = false;
};

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_NCCREATE stores the pointer, so every use below checks it.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      break;
    case WM_COMMAND: {
      // Only code 0 passes: button clicks and the IDOK and IDCANCEL commands that dialog
      // navigation sends for Return and Escape.
      if (!state || HIWORD(wParam) > BN_CLICKED) break;
      const int id = LOWORD(wParam);
      const bool hasCancel = std::count(state->buttons.begin(), state->buttons.end(), mrCancel) > 0;
      if (id == IDCANCEL && !hasCancel) {
        // Escape without a Cancel button closes the box with no answer.
        state->done = true;
        return 0;
      }
      if (id == IDOK && state->defaultButton == mrNone &&
          std::count(state->buttons.begin(), state->buttons.end(), mrOk) == 0)
        return 0;  // Return without a default button does nothing
      // The IDs share one numbering: IDOK is 1 = mrOk, IDCANCEL 2 = mrCancel, up to IDNO 7 = mrNo.
      // Return with a default is read as that default: with buttons {mrYes, mrNo} and default
      // mrNo, Return gives 7, mrNo.
      const int answer = id == IDOK && state->defaultButton != mrNone ? state->defaultButton : id;
      // An ID with no matching button, such as Escape's 2 when Cancel is missing, gives no answer.
      if (std::count(state->buttons.begin(), state->buttons.end(), static_cast<TModalResult>(answer))) {
        state->result = static_cast<TModalResult>(answer);
        state->done = true;
      }
      return 0;
    }
    // The close box ends the loop with no answer; MessageDlg destroys the window afterwards.
    case WM_CLOSE:
      if (state) state->done = true;
      return 0;
    // Tells dialog navigation which ID Return stands for.
    case DM_GETDEFID:
      if (state && state->defaultButton != mrNone) return MAKELRESULT(state->defaultButton, DC_HASDEFID);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Registers the class once per process; the static flag is set after the first attempt.
void RegisterClassOnce() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
  registered = true;
}

}  // namespace

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TModalResult>& buttons,
                        TModalResult defaultButton) {
  RegisterClassOnce();
  DialogState state{buttons, defaultButton};

  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // The system's message font, deleted on every exit.
  HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);

  // The text's size at no more than half the screen's width.
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // The wrap width is half the work area but at least 200, e.g. 683 on a 1366-wide area;
  // DT_CALCRECT then sets the height and may narrow the width to the longest line.
  RECT textRect{0, 0, std::max<LONG>(200, (work.right - work.left) / 2), 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);

  const int textLeft = kMargin + kIconSize + kMargin;
  const int textHeight = std::max<int>(textRect.bottom, kIconSize);
  // Three buttons give 3 * 83 - 8 = 241; the client width takes the wider of text and button row.
  const int rowWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kGap) - kGap;
  const int clientWidth = std::max<int>(textLeft + textRect.right + kMargin, rowWidth + 2 * kMargin);
  const int clientHeight = kMargin + textHeight + kMargin + kButtonHeight + kMargin;

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  RECT outer{0, 0, clientWidth, clientHeight};
  // Turns the client size into the outer window size for this frame.
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const int x = work.left + ((work.right - work.left) - width) / 2;
  const int y = work.top + ((work.bottom - work.top) - height) / 2;

  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND owner = Application ? Application->DialogOwner() : nullptr;
  // The control that has the keyboard now gets it back when the box goes
  // (the movie player, typically, which would otherwise lose its keys).
  HWND previousFocus = GetFocus();
  // The address of state becomes the creation parameter that WM_NCCREATE stores.
  HWND box = CreateWindowExA(exStyle, kClassName, Caption(type), style, x, y, width, height, owner, nullptr, instance,
                             &state);
  if (!box) {
    DeleteObject(font);
    return mrNone;
  }
  HWND icon = CreateWindowExA(0, "STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, kMargin, kMargin, kIconSize,
                              kIconSize, box, nullptr, instance, nullptr);
  SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IconOf(type))), 0);
  HWND label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                               kMargin, textRect.right, textRect.bottom, box, nullptr, instance, nullptr);
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Starts the row so that the buttons are centred.
  int bx = (clientWidth - rowWidth) / 2;
  HWND first = nullptr, focus = nullptr;
  for (TModalResult b : buttons) {
    const DWORD bstyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = CreateWindowExA(0, "BUTTON", ButtonCaption(b), bstyle, bx, clientHeight - kMargin - kButtonHeight,
                                  kButtonWidth, kButtonHeight, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(b)),
                                  instance, nullptr);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!first) first = button;
    if (b == defaultButton) focus = button;
    bx += kButtonWidth + kGap;
  }
  ShowWindow(box, SW_SHOWNORMAL);
  SetForegroundWindow(box);
  // The keyboard goes to the default button, else to the first one.
  if (focus || first) SetFocus(focus ? focus : first);

  if (Application)
    Application->RunModal(box, [&] { return state.done; });
  else
    while (IsWindow(box) && !state.done) {
      MSG msg;
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
      if (!IsDialogMessageA(box, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  if (IsWindow(box)) DestroyWindow(box);
  // The earlier focus returns only to a window that still exists and accepts input.
  if (previousFocus && IsWindow(previousFocus) && IsWindowEnabled(previousFocus)) SetFocus(previousFocus);
  DeleteObject(font);
  return state.result;
}

}  // namespace vcl
