/*
 * TMemo keeps its text as lines_ and joins them with CRLF for the EDIT control, both when the
 * window is created and on each SetLines. BackgroundBrush caches one brush for Color, which the
 * memo owns and frees.
 */
#include "framework/memo.h"

#include "framework/errors.h"

namespace vcl {

TMemo::~TMemo() {
  if (brush_) DeleteObject(brush_);
}

// Joins the lines with CRLF, the break a multi-line EDIT shows: {"a", "b"} gives "a\r\nb", and no
// lines give "".
std::string TMemo::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  lines_ = lines;
  if (handle_) SetWindowTextA(handle_, Text().c_str());
}

// The brush is remade only when Color changed since it was made; callers must not delete it.
HBRUSH TMemo::BackgroundBrush() {
  if (!brush_ || brushColor_ != Color) {
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(Color);
    brushColor_ = Color;
  }
  return brush_;
}

// RegisterClassOnce is empty because EDIT is a system class. The subclassing result is kept in
// baseProc_, and DEFAULT_GUI_FONT replaces the control's default font.
void TMemo::CreateWindowHandle() {
  DWORD style = Style() | (Visible() ? WS_VISIBLE : 0) | (Enabled() ? 0 : WS_DISABLED);
  handle_ = CreateWindowExA(0, "EDIT", Text().c_str(), style, Left(), Top(), Width(), Height(), parent_, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (!handle_) throw Exception("Error creating text box");
  baseProc_ = SubclassWindow(handle_, this);
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

}  // namespace vcl
