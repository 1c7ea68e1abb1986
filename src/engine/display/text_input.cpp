// Text input: focus by click and Tab, the caret and selection, typing and
// editing keys in input fields, with the events scripts see (onSetFocus,
// onKillFocus, onChanged) and the bound variable following the text.
#include <algorithm>
#include <functional>

#include "display/clip_props.h"
#include "display/player.h"
#include "text/text_field.h"

namespace vlm::display {

namespace {

// Windows virtual-key codes, the kind engine.h says keyCode holds; TextKeyDown looks up Shift as
// code 16 in keysDown.
constexpr int kBackspace = 8, kTab = 9, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46;

// Every text field on stage in display order (lowest depth first).
void CollectFields(DisplayObject* o, std::vector<TextObject*>& out) {
  // A removed or invisible object is skipped along with everything under it, so hidden fields can
  // neither take a click nor be reached by Tab.
  if (!o || o->removed || !o->visible) return;
  if (o->kind() == avm1::Object::Kind::Text) out.push_back(static_cast<TextObject*>(o));
  if (MovieClip* c = o->AsClip())
    for (auto& [depth, child] : c->children) CollectFields(child, out);
}

// The object's own handler gets arg (the other field or null for focus events), while listeners
// get the field itself; a null or removed target hears nothing.
void Notify(avm1::Runtime& rt, DisplayObject* target, const char* event, const avm1::Value& arg) {
  if (!target || target->removed) return;
  const avm1::Value self(static_cast<avm1::Object*>(target));
  if (rt.Has(target, event)) rt.CallMethod(self, event, {arg});
  // Fields broadcast their events to their listeners too.
  if (rt.Has(target, "_listeners") && rt.Has(target, "broadcastMessage"))
    rt.CallMethod(self, "broadcastMessage", {avm1::Value(event), self});
}

}  // namespace

// Focus changes only when the field differs, so refocusing the same field fires no events. The old
// field hears onKillFocus before the new one hears onSetFocus, and a newly focused field has all
// its text selected with the caret at the end.
void Player::FocusText(TextObject* t) {
  if (t == focusText) return;
  TextObject* old = focusText;
  // focusText is set before either event fires, so handlers that ask for the focus already see the
  // new field.
  focusText = t;
  const avm1::Value none(static_cast<avm1::Object*>(nullptr));
  if (old) Notify(*rt_, old, "onKillFocus", t ? avm1::Value(static_cast<avm1::Object*>(t)) : none);
  if (t) {
    caret = selectionEnd = t->Field().Text().size();
    selectionBegin = 0;
    Notify(*rt_, t, "onSetFocus", old ? avm1::Value(static_cast<avm1::Object*>(old)) : none);
  }
}

void Player::TextMouseDown(double x, double y) {
  std::vector<TextObject*> fields;
  CollectFields(root_, fields);
  // Walking the list backwards tests the topmost field first, so where fields overlap the one
  // drawn on top takes the click.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    TextObject* t = *it;
    text::TextField& f = t->Field();
    if (!f.input && !f.selectable) continue;
    render::Matrix inv;
    // A world matrix that cannot be inverted, such as one scaled to zero, gives no local point, so
    // that field cannot be hit.
    if (!t->WorldMatrix().Invert(inv)) continue;
    double lx = 0, ly = 0;
    inv.Apply(x, y, lx, ly);
    if (lx < f.xmin || lx > f.xmax || ly < f.ymin || ly > f.ymax) continue;
    FocusText(t);
    const text::Layout& layout = f.GetLayout(Fonts());
    // scroll counts lines from 1 and is clamped to the line count, so a scroll of 0 or past the
    // end still picks a real line whose top is used.
    const double top = layout.lines.empty() ? 0 : layout.lines[std::clamp(f.scroll, 1, static_cast<int>(layout.lines.size())) - 1].top;
    // Local twips are divided by 20 to give pixels, then the scroll offsets are added; a click 100
    // twips right of xmin with hscroll 3 asks for x = 5 + 3 = 8.
    caret = layout.PositionAt((lx - f.xmin) / 20 + f.hscroll, (ly - f.ymin) / 20 - 2 + top);
    // The click collapses the select-all that FocusText just made into an empty selection at the
    // caret.
    selectionBegin = selectionEnd = caret;
    RunQueue();
    return;
  }
  if (focusText) FocusText(nullptr);
}

bool Player::TextKeyDown(int keyCode) {
  TextObject* t = focusText;
  if (keyCode == kTab) {
    // Tab moves to the next input field in display order, Shift+Tab back.
    std::vector<TextObject*> fields;
    CollectFields(root_, fields);
    fields.erase(std::remove_if(fields.begin(), fields.end(), [](TextObject* f) { return !f->Field().input; }),
                 fields.end());
    if (fields.empty()) return false;
    auto at = std::find(fields.begin(), fields.end(), t);
    const bool back = keysDown.count(16) > 0;
    // With no focused input field, Tab starts at the first field and Shift+Tab at the last;
    // otherwise adding size - 1 modulo size steps back, e.g. 3 fields, index 0, Shift+Tab gives (0
    // + 2) % 3 = 2.
    size_t i = at == fields.end() ? (back ? fields.size() - 1 : 0)
                                   : (at - fields.begin() + (back ? fields.size() - 1 : 1)) % fields.size();
    FocusText(fields[i]);
    RunQueue();
    return true;
  }
  if (!t || t->removed) return false;
  text::TextField& f = t->Field();
  const size_t len = f.Text().size();
  // The text may have changed since the caret was placed, so every position is clamped to the
  // current length first.
  caret = std::min(caret, len);
  selectionBegin = std::min(selectionBegin, len);
  selectionEnd = std::min(selectionEnd, len);
  auto place = [&](size_t at) { caret = selectionBegin = selectionEnd = at; };
  switch (keyCode) {
    // Movement keys work in selectable fields too and return at once, firing no onChanged. With a
    // selection, Left and Right collapse it to its start or end instead of moving.
    case kLeft: place(selectionBegin < selectionEnd ? selectionBegin : caret > 0 ? caret - 1 : 0); return true;
    case kRight: place(selectionBegin < selectionEnd ? selectionEnd : std::min(caret + 1, len)); return true;
    case kHome: place(0); return true;
    case kEnd: place(len); return true;
    case kBackspace:
    case kDelete: {
      if (!f.input) return false;
      size_t b = selectionBegin, e = selectionEnd;
      // With no selection, Backspace removes the character before the caret and Delete the one
      // after; at the matching edge nothing is removed but the key still counts as handled.
      if (b == e) {
        if (keyCode == kBackspace && caret > 0) b = caret - 1, e = caret;
        else if (keyCode == kDelete && caret < len) b = caret, e = caret + 1;
        else return true;
      }
      f.Replace(b, e, U"", f.GetFormat(b, b));
      place(b);
      break;
    }
    default:
      return false;
  }
  // The script-visible text and the bound variable are updated before onChanged, so the handler
  // sees both.
  t->text = text::ToUtf8(f.Text());
  StoreBoundVariable(*rt_, t);
  Notify(*rt_, t, "onChanged", avm1::Value(static_cast<avm1::Object*>(t)));
  RunQueue();
  return true;
}

void Player::TextChar(char32_t ch) {
  TextObject* t = focusText;
  if (!rt_ || !t || t->removed) return;
  text::TextField& f = t->Field();
  // Only input fields take characters; DEL and control characters are dropped, except a carriage
  // return in a multiline field.
  if (!f.input || ch == 0x7F || (ch < 0x20 && !(ch == U'\r' && f.multiline))) return;
  rt_->ResetBudget();
  // When Allowed gives back no characters the keystroke is ignored below.
  std::u32string typed = f.Allowed(std::u32string(1, ch));
  const size_t len = f.Text().size();
  size_t b = std::min(selectionBegin, len), e = std::min(selectionEnd, len);
  if (b == e) b = e = std::min(caret, len);
  // The limit is checked on the length after the selection is replaced, and an over-long entry is
  // dropped whole: maxChars 5, length 5, one typed over two selected gives 4 and is kept; with
  // nothing selected it gives 6 and is dropped.
  if (f.maxChars > 0 && len - (e - b) + typed.size() > static_cast<size_t>(f.maxChars)) typed.clear();
  if (typed.empty()) return;
  // Typed text takes the format of the text before the caret, or the field's
  // new-text format when there is none.
  const text::Format fmt = b > 0 ? f.GetFormat(b - 1, b - 1) : len ? f.GetFormat(0, 0) : f.NewFormat();
  f.Replace(b, e, typed, fmt);
  // The caret lands just after the inserted text with nothing selected.
  caret = selectionBegin = selectionEnd = b + typed.size();
  t->text = text::ToUtf8(f.Text());
  StoreBoundVariable(*rt_, t);
  Notify(*rt_, t, "onChanged", avm1::Value(static_cast<avm1::Object*>(t)));
  RunQueue();
}

}  // namespace vlm::display
